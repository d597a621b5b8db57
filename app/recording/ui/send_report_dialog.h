#pragma once

#include "ui/overlay.h"

class QPlainTextEdit;

// Asks a signed-in customer to describe the problem before a log goes to the
// shop. SEND accepts, CANCEL (Escape, a click beside it) rejects. A panel
// over the dimmed `host`, without a nested event loop; it deletes itself once
// closed.
class SendReportDialog : public Overlay {
    Q_OBJECT
public:
    explicit SendReportDialog(QWidget* host);

    // What the customer wrote, trimmed.
    QString message() const;
    QPlainTextEdit* messageField() const { return m_message; }

private:
    QPlainTextEdit* m_message;
};
