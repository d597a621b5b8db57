#pragma once

#include <QDialog>

class AppState;
class QLineEdit;

// Asks the customer's name and phone before a driving diagnosis, so that the
// shop can call back. CONTINUE stores both (trimmed, empty accepted) in the
// settings and accepts; CANCEL rejects and stores nothing. Opened window-modal
// without a nested event loop; it deletes itself once closed.
class ContactDialog : public QDialog {
    Q_OBJECT
public:
    ContactDialog(AppState& app, QWidget* parent);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }

private:
    void storeAndContinue();

    AppState& m_app;
    QLineEdit* m_name;
    QLineEdit* m_phone;
};
