#include "help_menu.h"

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "core/texts.h"
#include "shell/app_controller.h"
#include "shell/ui/about_dialog.h"
#include "ui/desktop_open.h"
#include "ui/icons.h"
#include "ui/menus.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QMenu>

namespace {

constexpr int kButtonSize = 34;

} // namespace

HelpMenuButton::HelpMenuButton(AppController& controller, ShellActions& shell, QWidget* parent)
    : QPushButton(parent), m_controller(controller), m_shell(shell), m_menu(new QMenu(this)),
      m_languages(makeLanguageActions(
          m_menu, [this](const QString& language) { m_controller.setLanguage(language); })),
      m_folder(new QAction(m_menu)), m_aboutAction(new QAction(m_menu)) {
    setObjectName(QStringLiteral("helpMenuButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kButtonSize, kButtonSize);
    setIcon(icons::icon(Icon::more, theme::muted, 18));
    setIconSize({18, 18});
    setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:9px;}"
                                 "QPushButton:hover{border-color:%3;}")
                      .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb),
                           theme::faded(Qt::white, 0.08).name(QColor::HexArgb),
                           theme::faded(Qt::white, 0.22).name(QColor::HexArgb)));

    m_menu->setObjectName(QStringLiteral("helpMenu"));
    m_menu->setFont(theme::bodyFont(12, QFont::DemiBold));
    m_menu->setStyleSheet(menuStyle());
    m_languages.french->setObjectName(QStringLiteral("frenchAction"));
    m_languages.english->setObjectName(QStringLiteral("englishAction"));
    m_folder->setObjectName(QStringLiteral("dataFolderAction"));
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    m_folder->setIcon(icons::icon(Icon::folder, theme::muted, 18));
    m_aboutAction->setIcon(icons::icon(Icon::help, theme::muted, 18));
    m_menu->addAction(m_languages.french);
    m_menu->addAction(m_languages.english);
    m_languagesEnd = m_menu->addSeparator();
    m_menu->addAction(m_folder);
    m_menu->addAction(m_aboutAction);

    connect(m_folder, &QAction::triggered, this, &HelpMenuButton::openFolder);
    connect(m_aboutAction, &QAction::triggered, this, &HelpMenuButton::openAbout);
    // popup(), not exec(): the menu never runs an event loop of its own.
    connect(this, &QPushButton::clicked, this, &HelpMenuButton::openMenu);
    // Signing in or out moves the languages, and the tooltip names what is here.
    connect(&m_controller.session(), &AccountSession::changed, this, &HelpMenuButton::refresh);
    refresh();
}

bool HelpMenuButton::languagesInAccountMenu() const {
    // A signed-in user finds the languages in the account menu.
    return m_controller.backend().isConfigured() && m_controller.session().isSignedIn();
}

void HelpMenuButton::refresh() {
    setToolTip(languagesInAccountMenu() ? ::tr(QStringLiteral("Dossier de données, à propos"),
                                               QStringLiteral("Data folder, about"))
                                        : ::tr(QStringLiteral("Langue, dossier de données, à propos"),
                                               QStringLiteral("Language, data folder, about")));
}

void HelpMenuButton::refreshMenu() {
    const bool inAccountMenu = languagesInAccountMenu();
    for (QAction* action : {m_languages.french, m_languages.english, m_languagesEnd})
        action->setVisible(!inAccountMenu);
    const bool english = currentLanguage() == AppLang::en;
    checkLanguage(m_languages, english);
    m_folder->setText(
        ::tr(QStringLiteral("Ouvrir le dossier de données"), QStringLiteral("Open data folder")));
    m_aboutAction->setText(::tr(QStringLiteral("À propos"), QStringLiteral("About")));
}

void HelpMenuButton::openMenu() {
    refreshMenu();
    m_menu->adjustSize();
    // Right-aligned under the button: it sits at the right edge of the window.
    const QPoint corner = mapToGlobal(QPoint(width(), height() + 4));
    m_menu->popup(corner - QPoint(m_menu->sizeHint().width(), 0));
}

void HelpMenuButton::openFolder() {
    if (const auto failure = openDataFolder())
        m_shell.showNotice(*failure);
}

void HelpMenuButton::openAbout() {
    if (m_about)
        return;
    m_about = new AboutDialog(window());
    m_about->open();
}
