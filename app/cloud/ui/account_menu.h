#pragma once

#include "ui/menus.h"

#include <QPushButton>
#include <QStringList>

class AccountSession;
class AppState;
class QAction;
class QLabel;
class QMenu;
class QWidgetAction;

// The account button of the top bar, shown when the backend is configured.
// A visitor sees "SE CONNECTER", which brings the sign-in screen back; a
// signed-in user gets a menu with the name and e-mail, the languages and
// "Se déconnecter".
class AccountMenu : public QPushButton {
    Q_OBJECT
public:
    AccountMenu(const AccountSession& session, AppState& app, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    // Chooses the look, texts and ticks again from the account.
    void refresh();
    // The press: the menu for an account, the sign-in screen for a visitor.
    void activate();

private:
    void openMenu();
    void signInAgain();

    const AccountSession& m_session;
    AppState& m_app;
    QMenu* m_menu;
    // Name and e-mail on two lines: a menu entry's own text keeps to one.
    QWidgetAction* m_header;
    QLabel* m_headerLabel;
    LanguageActions m_languages;
    QAction* m_signOut;
    bool m_signedIn = false;
    // What the button was last made from: account, name, e-mail, language.
    QStringList m_shown;
};
