#include "gate_screens.h"

#include "core/program_info.h"
#include "core/texts.h"
#include "core/web_address.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/desktop_open.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLogoHeight = 40;
constexpr int kIconSize = 88;

// The shared frame of the two screens: a centred column at most `width` wide
// with the logo, a large icon and the title; the caller adds the rest.
QVBoxLayout* centredColumn(QWidget* screen, int width, Icon icon, const QColor& colour, QLabel*& title) {
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, theme::background);
    screen->setPalette(palette);

    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("gateColumn"));
    column->setFixedWidth(width);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const qreal dpr = screen->devicePixelRatioF();
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("gateLogo"));
    logo->setPixmap(icons::logo(Logo::qemCalibration, kLogoHeight, dpr));
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("gateIcon"));
    picture->setPixmap(icons::pixmap(icon, colour, kIconSize, dpr));
    title = new QLabel;
    title->setObjectName(QStringLiteral("gateTitle"));
    QFont titleFont = theme::titleFont(17);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    return layout;
}

QLabel* bodyText(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setFont(theme::bodyFont(11.5));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(theme::secondaryText.name()));
    return label;
}

// Sets a wrapped text and keeps room for all of its lines: the centred column
// would otherwise size the label from its one-line hint and clip the rest.
void setWrappedText(QLabel* label, const QString& text) {
    label->setText(text);
    const int width = label->parentWidget() ? label->parentWidget()->width() : label->width();
    label->setMinimumHeight(label->heightForWidth(width));
}

} // namespace

InternetRequiredScreen::InternetRequiredScreen(QWidget* parent)
    : QWidget(parent), m_explanation(bodyText("internetExplanation")), m_offlineNote(bodyText("offlineNote")),
      m_retry(buttons::filled(QString(), Icon::refresh)),
      m_offline(buttons::outlined(QString(), theme::accent, Icon::play)), m_progress(new BusyIndicator(20)) {
    setObjectName(QStringLiteral("internetRequiredScreen"));
    QVBoxLayout* layout = centredColumn(this, 520, Icon::wifiOff, theme::warning, m_title);
    layout->addWidget(m_explanation);
    layout->addSpacing(8);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_progress->setObjectName(QStringLiteral("retryProgress"));
    m_progress->hide();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(m_progress);
    row->addWidget(m_retry);
    row->addWidget(m_offline);
    row->addStretch(1);
    layout->addLayout(row);
    m_offline->setObjectName(QStringLiteral("continueOfflineButton"));
    m_offline->hide();
    m_offlineNote->hide();
    layout->addWidget(m_offlineNote);
    connect(m_retry, &QPushButton::clicked, this, &InternetRequiredScreen::retryRequested);
    connect(m_offline, &QPushButton::clicked, this, &InternetRequiredScreen::continueOfflineRequested);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &InternetRequiredScreen::refresh);
    refresh();
}

void InternetRequiredScreen::setChecking(bool checking) {
    if (checking == m_checking)
        return;
    m_checking = checking;
    refresh();
}

void InternetRequiredScreen::setOfflineAvailable(bool available) {
    if (available == m_offlineAvailable)
        return;
    m_offlineAvailable = available;
    refresh();
}

void InternetRequiredScreen::refresh() {
    m_title->setText(::tr(QStringLiteral("CONNEXION INTERNET OBLIGATOIRE"),
                          QStringLiteral("INTERNET CONNECTION REQUIRED")));
    setWrappedText(
        m_explanation,
        ::tr(
            QStringLiteral("QEM Zoro a besoin d'Internet pour joindre votre compte et envoyer vos rapports à "
                           "QEM Zezidevevav.\n\nConnectez le PC (Wi-Fi, câble ou partage de connexion du "
                           "téléphone) : l'appli repart toute seule."),
            QStringLiteral(
                "QEM Zoro needs the Internet to reach your account and to send your reports to "
                "QEM Zezidevevav.\n\nConnect the PC (Wi-Fi, cable or phone hotspot): the app restarts "
                "by itself.")));
    m_retry->setText(m_checking ? ::tr(QStringLiteral("VÉRIFICATION…"), QStringLiteral("CHECKING…"))
                                : ::tr(QStringLiteral("RÉESSAYER"), QStringLiteral("RETRY")));
    m_retry->setIcon(m_checking ? QIcon() : icons::icon(Icon::refresh, Qt::white, 18));
    m_retry->setEnabled(!m_checking);
    m_progress->setVisible(m_checking);
    m_offline->setText(::tr(QStringLiteral("CONTINUER HORS LIGNE"), QStringLiteral("CONTINUE OFFLINE")));
    m_offline->setVisible(m_offlineAvailable);
    m_offlineNote->setVisible(m_offlineAvailable);
    if (m_offlineAvailable)
        setWrappedText(
            m_offlineNote,
            ::tr(QStringLiteral("Hors ligne, votre compte enregistré reste ouvert : lecture des codes, "
                                "éthanol et enregistrements fonctionnent avec l'adaptateur seul. Les "
                                "envois partent quand Internet revient."),
                 QStringLiteral("Offline, your saved account stays open: reading codes, ethanol and "
                                "recordings work with the adapter alone. Sending resumes when the "
                                "Internet comes back.")));
}

UpdateRequiredScreen::UpdateRequiredScreen(AppVersionInfo info, QWidget* parent)
    : QWidget(parent), m_info(std::move(info)), m_explanation(bodyText("updateExplanation")),
      m_download(buttons::filled(QString(), Icon::download)), m_refusal(bodyText("updateRefusal")) {
    setObjectName(QStringLiteral("updateRequiredScreen"));
    QVBoxLayout* layout = centredColumn(this, 540, Icon::systemUpdate, theme::accent, m_title);
    layout->addWidget(m_explanation);
    layout->addSpacing(8);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setVisible(m_info.url && !m_info.url->isEmpty());
    layout->addWidget(m_download, 0, Qt::AlignHCenter);
    m_refusal->setStyleSheet(QStringLiteral("color:%1;").arg(theme::error.name()));
    m_refusal->hide();
    layout->addWidget(m_refusal);
    connect(m_download, &QPushButton::clicked, this, &UpdateRequiredScreen::download);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &UpdateRequiredScreen::refresh);
    refresh();
}

QString UpdateRequiredScreen::explanation(const AppVersionInfo& info) {
    QString text =
        ::tr(QStringLiteral("Votre version de QEM Zoro (%1) est obsolète. Une version plus récente (%2) "
                            "est en place : veuillez mettre à jour votre appli."),
             QStringLiteral("Your version of QEM Zoro (%1) is out of date. A newer version (%2) is "
                            "available: please update your app."))
            .arg(QString::fromLatin1(kProgramVersion), info.latest);
    if (info.message && !info.message->isEmpty())
        text += QStringLiteral("\n\n") + *info.message;
    if (!info.url || info.url->isEmpty())
        text += ::tr(QStringLiteral("\n\nContactez QEM Zezidevevav pour recevoir la nouvelle version."),
                     QStringLiteral("\n\nContact QEM Zezidevevav to get the new version."));
    return text;
}

void UpdateRequiredScreen::refresh() {
    m_title->setText(::tr(QStringLiteral("MISE À JOUR NÉCESSAIRE"), QStringLiteral("UPDATE REQUIRED")));
    setWrappedText(m_explanation, explanation(m_info));
    m_download->setText(
        ::tr(QStringLiteral("TÉLÉCHARGER LA MISE À JOUR"), QStringLiteral("DOWNLOAD THE UPDATE")));
    showRefusal();
}

void UpdateRequiredScreen::download() {
    if (!m_info.url)
        return;
    m_refusalKind = Refusal::none;
    if (openWebAddress(*m_info.url))
        m_refusalKind = isWebAddress(*m_info.url) ? Refusal::browser : Refusal::invalid;
    showRefusal();
}

void UpdateRequiredScreen::showRefusal() {
    m_refusal->setVisible(m_refusalKind != Refusal::none);
    if (m_refusalKind == Refusal::invalid)
        setWrappedText(
            m_refusal,
            ::tr(QStringLiteral("Adresse de téléchargement invalide : seules les adresses http ou "
                                "https sont ouvertes."),
                 QStringLiteral("Invalid download address: only http or https addresses are opened.")));
    else if (m_refusalKind == Refusal::browser)
        setWrappedText(m_refusal,
                       ::tr(QStringLiteral("Le navigateur n'a pas pu ouvrir l'adresse de téléchargement."),
                            QStringLiteral("The browser could not open the download address.")));
}
