#pragma once

#include "shell/ui/about_dialog.h"
#include "ui/menus.h"

#include <QPointer>
#include <QPushButton>

class AppController;
class QAction;
class QMenu;
class ShellActions;

// The small button at the right end of the top bar: the interface language,
// the data folder and the about box, reachable with or without an account.
class HelpMenuButton : public QPushButton {
    Q_OBJECT
public:
    HelpMenuButton(AppController& controller, ShellActions& shell, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    AboutDialog* aboutDialog() const { return m_about; }

    // Chooses the tooltip again in the current language.
    void refresh();
    // Opens the menu under the button, its texts chosen now.
    void openMenu();
    void openAbout();

private:
    bool languagesInAccountMenu() const;
    void refreshMenu();
    void openFolder();

    AppController& m_controller;
    ShellActions& m_shell;
    QMenu* m_menu;
    LanguageActions m_languages;
    QAction* m_languagesEnd;
    QAction* m_folder;
    QAction* m_aboutAction;
    QPointer<AboutDialog> m_about;
};
