#pragma once

#include <QDialog>

class QPlainTextEdit;

// Asks a signed-in customer to describe the problem before a log goes to the
// shop. SEND accepts, CANCEL (or closing) rejects. Opened window-modal without
// a nested event loop; it deletes itself once closed.
class SendReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit SendReportDialog(QWidget* parent);

    // What the customer wrote, trimmed.
    QString message() const;
    QPlainTextEdit* messageField() const { return m_message; }

private:
    QPlainTextEdit* m_message;
};
