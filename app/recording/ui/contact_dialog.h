#pragma once

#include "ui/overlay.h"

class AppState;
class QLineEdit;

// Asks the customer's name and phone before a driving diagnosis, so that the
// shop can call back. CONTINUE stores both (trimmed, empty accepted) in the
// settings and accepts; CANCEL (Escape, a click beside it) rejects and stores
// nothing. A panel over the dimmed window that holds `parent`, without a
// nested event loop; it deletes itself once closed.
class ContactDialog : public Overlay {
    Q_OBJECT
public:
    ContactDialog(AppState& app, QWidget* parent);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }

private:
    void store();

    AppState& m_app;
    QLineEdit* m_name;
    QLineEdit* m_phone;
};
