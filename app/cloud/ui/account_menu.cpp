#include "account_menu.h"

#include "cloud/account_session.h"
#include "connection/vehicle_connection.h"
#include "core/app_state.h"
#include "core/detached.h"
#include "core/texts.h"
#include "ui/icons.h"
#include "ui/menus.h"
#include "ui/theme.h"

#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

AccountMenu::AccountMenu(const AccountSession& session, AppState& app, QWidget* parent)
    : QPushButton(parent), m_session(session), m_app(app), m_menu(new QMenu(this)),
      m_header(new QWidgetAction(m_menu)), m_headerLabel(new QLabel),
      m_languages(
          makeLanguageActions(m_menu, [this](const QString& language) { m_app.setLanguage(language); })),
      m_signOut(new QAction(m_menu)) {
    setObjectName(QStringLiteral("accountMenu"));
    setCursor(Qt::PointingHandCursor);
    m_menu->setObjectName(QStringLiteral("accountMenuList"));
    m_menu->setFont(theme::bodyFont(12, QFont::DemiBold));
    m_menu->setStyleSheet(menuStyle());
    m_header->setObjectName(QStringLiteral("accountHeader"));
    m_header->setEnabled(false);
    m_headerLabel->setObjectName(QStringLiteral("accountHeaderLabel"));
    m_headerLabel->setTextFormat(Qt::RichText);
    m_headerLabel->setContentsMargins(14, 8, 14, 8);
    m_header->setDefaultWidget(m_headerLabel);
    m_languages.french->setObjectName(QStringLiteral("accountFrenchAction"));
    m_languages.english->setObjectName(QStringLiteral("accountEnglishAction"));
    m_signOut->setObjectName(QStringLiteral("signOutAction"));
    m_menu->addAction(m_header);
    m_menu->addSeparator();
    m_menu->addAction(m_languages.french);
    m_menu->addAction(m_languages.english);
    m_menu->addSeparator();
    m_menu->addAction(m_signOut);
    connect(m_signOut, &QAction::triggered, this, [this] { runDetached(m_app.signOut()); });
    connect(this, &QPushButton::clicked, this, &AccountMenu::activate);
    refresh();
}

void AccountMenu::refresh() {
    const std::optional<AccountInfo>& account = m_session.account();
    // Called at every notification: a new style sheet polishes the button again.
    const QStringList shown{account ? QStringLiteral("1") : QString(), account ? account->name : QString(),
                            account ? account->email : QString(), languageCode()};
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_signedIn = account.has_value();
    QFont font = theme::titleFont(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    setFont(font);
    if (!account) {
        setText(::tr(QStringLiteral("SE CONNECTER"), QStringLiteral("SIGN IN")));
        setIcon(icons::icon(Icon::login, theme::accent, 16));
        setIconSize({16, 16});
        setToolTip(QString());
        setFixedSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        setMinimumSize(0, 0);
        setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:9px;"
                           "padding:6px 12px;}QPushButton:hover{background:%4;}")
                .arg(theme::faded(theme::accent, 0.10).name(QColor::HexArgb), theme::accent.name(),
                     theme::faded(theme::accent, 0.45).name(QColor::HexArgb),
                     theme::faded(theme::accent, 0.18).name(QColor::HexArgb)));
        return;
    }
    setText(QString());
    setIcon(icons::icon(Icon::account, theme::text, 20));
    setIconSize({20, 20});
    setFixedSize(34, 34);
    setToolTip(account->email);
    setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:9px;}"
                                 "QPushButton:hover{border-color:%3;}")
                      .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb),
                           theme::faded(Qt::white, 0.08).name(QColor::HexArgb),
                           theme::faded(Qt::white, 0.22).name(QColor::HexArgb)));
    m_header->setText(account->name.isEmpty() ? account->email : account->name + u'\n' + account->email);
    const QString email = QStringLiteral("<span style=\"color:%1;font-weight:normal;\">%2</span>")
                              .arg(theme::secondaryText.name(), account->email.toHtmlEscaped());
    m_headerLabel->setText(account->name.isEmpty()
                               ? email
                               : QStringLiteral("<span style=\"color:%1;\">%2</span><br>%3")
                                     .arg(theme::text.name(), account->name.toHtmlEscaped(), email));
    const bool english = currentLanguage() == AppLang::en;
    checkLanguage(m_languages, english);
    m_signOut->setText(::tr(QStringLiteral("Se déconnecter"), QStringLiteral("Sign out")));
}

void AccountMenu::activate() {
    if (m_signedIn)
        openMenu();
    else
        signInAgain();
}

void AccountMenu::openMenu() {
    refresh();
    m_menu->adjustSize();
    const QPoint corner = mapToGlobal(QPoint(width(), height() + 4));
    m_menu->popup(corner - QPoint(m_menu->sizeHint().width(), 0));
}

void AccountMenu::signInAgain() {
    runDetached(m_app.leaveVisitorMode());
}
