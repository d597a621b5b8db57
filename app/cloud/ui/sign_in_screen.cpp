#include "sign_in_screen.h"

#include "cloud/account_session.h"
#include "cloud/telemetry.h"
#include "core/app_error.h"
#include "core/app_state.h"
#include "core/change_notifier.h"
#include "core/detached.h"
#include "core/json.h"
#include "core/texts.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 480;
constexpr int kMinimumPassword = 6;

QString fieldStyle() {
    return QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                          "padding:9px 12px;selection-background-color:%4;}"
                          "QLineEdit:focus{border-color:%4;}QLineEdit:disabled{color:%5;}")
        .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
             theme::faded(Qt::white, 0.14).name(QColor::HexArgb), theme::accent.name(), theme::muted.name());
}

QString segmentStyle() {
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:8px;"
                          "padding:8px 12px;}QPushButton:checked{background:%2;color:%3;}"
                          "QPushButton:disabled{color:%4;}")
        .arg(theme::muted.name(), theme::accent.name(), theme::background.name(), theme::dim.name());
}

QLabel* fieldLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(theme::bodyFont(11, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));
    return label;
}

QLineEdit* field(const char* name, Qt::InputMethodHints hints) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFont(theme::bodyFont(13, QFont::Medium));
    edit->setStyleSheet(fieldStyle());
    edit->setInputMethodHints(hints);
    return edit;
}

QLabel* message(const char* name, const QColor& colour) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setFont(theme::bodyFont(12, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SignInScreen::SignInScreen(AccountSession& session, Telemetry& telemetry, AppState& app,
                           ChangeNotifier& changes, QWidget* parent)
    : QWidget(parent), m_session(session), m_telemetry(telemetry), m_app(app), m_changes(changes),
      m_french(buttons::flat(QStringLiteral("Français"))),
      m_english(buttons::flat(QStringLiteral("English"))), m_signInMode(new QPushButton),
      m_createModeButton(new QPushButton), m_nameLabel(fieldLabel("nameLabel")),
      m_name(field("nameField", Qt::ImhNoPredictiveText)), m_phoneLabel(fieldLabel("phoneLabel")),
      m_phone(field("phoneField", Qt::ImhDialableCharactersOnly)), m_emailLabel(fieldLabel("emailLabel")),
      m_email(field("emailField", Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase)),
      m_codeLabel(fieldLabel("codeLabel")), m_code(field("codeField", Qt::ImhDigitsOnly)),
      m_passwordLabel(fieldLabel("passwordLabel")),
      m_password(field("passwordField", Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText)),
      m_eye(new QPushButton), m_consentBox(new QCheckBox), m_consentText(new QLabel),
      m_errorText(message("errorText", theme::error)), m_infoText(message("infoText", theme::live)),
      m_mainButton(buttons::filled(QString())), m_progress(new BusyIndicator(28)),
      m_forgot(buttons::flat(QString())), m_demo(buttons::flat(QString(), Icon::play, theme::accent)) {
    setObjectName(QStringLiteral("signInScreen"));
    m_french->setObjectName(QStringLiteral("frenchButton"));
    m_english->setObjectName(QStringLiteral("englishButton"));
    m_signInMode->setObjectName(QStringLiteral("signInModeButton"));
    m_createModeButton->setObjectName(QStringLiteral("createModeButton"));
    m_eye->setObjectName(QStringLiteral("showPasswordButton"));
    m_consentBox->setObjectName(QStringLiteral("consentBox"));
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_progress->setObjectName(QStringLiteral("progressRing"));
    m_forgot->setObjectName(QStringLiteral("forgotButton"));
    m_demo->setObjectName(QStringLiteral("demoButton"));

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("signInCard"));
    card->setMaximumWidth(kCardWidth);
    card->setStyleSheet(
        QStringLiteral("QFrame#signInCard{background:%1;border:1px solid %2;border-radius:18px;}")
            .arg(theme::panel.name(), theme::faded(Qt::white, 0.08).name(QColor::HexArgb)));
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(32, 28, 32, 28);
    form->setSpacing(8);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("signInLogo"));
    logo->setPixmap(icons::logo(Logo::qemCalibration, 46, devicePixelRatioF()));
    auto* caption = new QLabel(QStringLiteral("DIAG · Z85 OVEV"));
    QFont captionFont = theme::titleFont(7.5, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.6);
    caption->setFont(captionFont);
    caption->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));
    form->addWidget(logo, 0, Qt::AlignHCenter);
    form->addWidget(caption, 0, Qt::AlignHCenter);

    auto* languages = new QHBoxLayout;
    languages->addStretch(1);
    languages->addWidget(m_french);
    languages->addWidget(m_english);
    languages->addStretch(1);
    form->addLayout(languages);

    auto* selector = new QFrame;
    selector->setObjectName(QStringLiteral("modeSelector"));
    selector->setStyleSheet(QStringLiteral("QFrame#modeSelector{background:%1;border-radius:10px;}")
                                .arg(theme::faded(Qt::white, 0.05).name(QColor::HexArgb)));
    auto* segments = new QHBoxLayout(selector);
    segments->setContentsMargins(3, 3, 3, 3);
    segments->setSpacing(3);
    QFont segmentFont = theme::titleFont(8.5, QFont::Bold);
    segmentFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    for (QPushButton* segment : {m_signInMode, m_createModeButton}) {
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFont(segmentFont);
        segment->setStyleSheet(segmentStyle());
        segments->addWidget(segment, 1);
    }
    form->addSpacing(6);
    form->addWidget(selector);
    form->addSpacing(6);

    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_nameLabel, m_name, m_phoneLabel, m_phone, m_emailLabel, m_email,
                                         m_codeLabel, m_code, m_passwordLabel})
        form->addWidget(widget);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(6);
    passwordRow->addWidget(m_password, 1);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setFixedSize(40, 40);
    m_eye->setIconSize({20, 20});
    m_eye->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:8px;}"
                                        "QPushButton:hover{background:%1;}")
                             .arg(theme::faded(Qt::white, 0.06).name(QColor::HexArgb)));
    passwordRow->addWidget(m_eye);
    form->addLayout(passwordRow);

    // A check box does not wrap its text: the text is a label beside it,
    // which ticks the box when pressed.
    m_consentRow = new QWidget;
    auto* consentRow = new QHBoxLayout(m_consentRow);
    consentRow->setContentsMargins(0, 4, 0, 0);
    consentRow->setSpacing(8);
    m_consentText->setObjectName(QStringLiteral("consentText"));
    m_consentText->setWordWrap(true);
    m_consentText->setFont(theme::bodyFont(11, QFont::Medium));
    m_consentText->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));
    m_consentText->setCursor(Qt::PointingHandCursor);
    m_consentText->installEventFilter(this);
    // The platform's box is black on black here: drawn in the theme instead.
    m_consentBox->setStyleSheet(
        QStringLiteral("QCheckBox::indicator{width:16px;height:16px;border:1.5px solid %1;border-radius:4px;"
                       "background:transparent;}QCheckBox::indicator:checked{background:%2;border-color:%2;}")
            .arg(theme::muted.name(), theme::accent.name()));
    consentRow->addWidget(m_consentBox, 0, Qt::AlignTop);
    consentRow->addWidget(m_consentText, 1);
    form->addWidget(m_consentRow);
    form->addWidget(m_errorText);
    form->addWidget(m_infoText);
    form->addSpacing(6);
    form->addWidget(m_mainButton);
    form->addWidget(m_progress, 0, Qt::AlignHCenter);
    auto* links = new QHBoxLayout;
    links->addWidget(m_forgot);
    links->addStretch(1);
    links->addWidget(m_demo);
    form->addLayout(links);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("signInPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 32, 24, 32);
    pageLayout->addStretch(1);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(card, 100);
    centred->addStretch(1);
    pageLayout->addLayout(centred);
    pageLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea,QWidget#signInPage{background:%1;}").arg(theme::background.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_french, &QPushButton::clicked, this, [this] { m_app.setLanguage(QStringLiteral("fr")); });
    connect(m_english, &QPushButton::clicked, this, [this] { m_app.setLanguage(QStringLiteral("en")); });
    connect(m_signInMode, &QPushButton::clicked, this, [this] { setCreateMode(false); });
    connect(m_createModeButton, &QPushButton::clicked, this, [this] { setCreateMode(true); });
    connect(m_eye, &QPushButton::clicked, this, [this] { setShowPassword(!m_showPassword); });
    connect(m_consentBox, &QCheckBox::toggled, this, [this](bool on) { m_consent = on; });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_mainButton, &QPushButton::clicked, this, &SignInScreen::submit);
    connect(m_forgot, &QPushButton::clicked, this, &SignInScreen::forgotPassword);
    connect(m_demo, &QPushButton::clicked, this, &SignInScreen::tryDemo);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this, &SignInScreen::refresh);
    // A session that ended by itself says so where the user signs in again.
    m_error = session.endedNotice();
    refresh();
}

SignInScreen::~SignInScreen() = default;

bool SignInScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_consentText && event->type() == QEvent::MouseButtonRelease && m_consentBox->isEnabled())
        m_consentBox->toggle();
    return QWidget::eventFilter(watched, event);
}

void SignInScreen::setCreateMode(bool on) {
    if (m_busy)
        return;
    m_createMode = on;
    m_recovery = false;
    refresh();
}

void SignInScreen::setShowPassword(bool on) {
    m_showPassword = on;
    refresh();
}

void SignInScreen::refresh() {
    const bool english = currentLanguage() == AppLang::en;
    const auto languageStyle = [](bool current) {
        return QStringLiteral("QPushButton{background:transparent;border:none;padding:4px 8px;color:%1;"
                              "font-weight:%2;}")
            .arg(current ? theme::accent.name() : theme::muted.name(),
                 current ? QStringLiteral("bold") : QStringLiteral("normal"));
    };
    m_french->setStyleSheet(languageStyle(!english));
    m_english->setStyleSheet(languageStyle(english));

    m_signInMode->setText(::tr(QStringLiteral("Se connecter"), QStringLiteral("Sign in")));
    m_createModeButton->setText(::tr(QStringLiteral("Créer un compte"), QStringLiteral("Create an account")));
    m_signInMode->setChecked(!m_createMode);
    m_createModeButton->setChecked(m_createMode);
    m_signInMode->setEnabled(!m_busy);
    m_createModeButton->setEnabled(!m_busy);

    m_nameLabel->setText(::tr(QStringLiteral("Nom et prénom"), QStringLiteral("Full name")));
    m_phoneLabel->setText(::tr(QStringLiteral("Téléphone (facultatif)"), QStringLiteral("Phone (optional)")));
    m_emailLabel->setText(QStringLiteral("E-mail"));
    m_codeLabel->setText(
        ::tr(QStringLiteral("Code reçu par mail"), QStringLiteral("Code received by e-mail")));
    m_passwordLabel->setText(
        m_recovery ? ::tr(QStringLiteral("Nouveau mot de passe"), QStringLiteral("New password"))
                   : ::tr(QStringLiteral("Mot de passe"), QStringLiteral("Password")));
    for (QWidget* widget :
         {static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_name),
          static_cast<QWidget*>(m_phoneLabel), static_cast<QWidget*>(m_phone), m_consentRow})
        widget->setVisible(m_createMode);
    m_codeLabel->setVisible(m_recovery);
    m_code->setVisible(m_recovery);
    for (QLineEdit* edit : {m_name, m_phone, m_email, m_code, m_password})
        edit->setEnabled(!m_busy);
    m_consentBox->setEnabled(!m_busy);

    m_password->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // An open eye while the password is masked: pressing it shows the password.
    m_eye->setIcon(icons::icon(m_showPassword ? Icon::eyeOff : Icon::eye, theme::muted, 20));
    m_eye->setToolTip(
        m_showPassword
            ? ::tr(QStringLiteral("Masquer le mot de passe"), QStringLiteral("Hide the password"))
            : ::tr(QStringLiteral("Afficher le mot de passe"), QStringLiteral("Show the password")));

    m_consentText->setText(
        ::tr(QStringLiteral(
                 "J'accepte que QEM Zezidevevav reçoive les données de diagnostic de mes véhicules (VIN, "
                 "codes défaut, numéros de carto, adaptateur, journaux techniques) pour l'assistance et "
                 "l'amélioration de l'appli. Données hébergées dans l'UE, jamais revendues, supprimables "
                 "sur simple demande."),
             QStringLiteral(
                 "I agree that QEM Zezidevevav receives the diagnostic data of my vehicles (VIN, trouble "
                 "codes, calibration numbers, adapter, technical logs) for support and to improve the "
                 "app. Data hosted in the EU, never sold, deleted on request.")));

    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    m_infoText->setText(m_info.value_or(QString()));
    m_infoText->setVisible(m_info.has_value());

    m_mainButton->setText(
        m_recovery     ? ::tr(QStringLiteral("CHANGER LE MOT DE PASSE"), QStringLiteral("CHANGE PASSWORD"))
        : m_createMode ? ::tr(QStringLiteral("CRÉER MON COMPTE"), QStringLiteral("CREATE MY ACCOUNT"))
                       : ::tr(QStringLiteral("SE CONNECTER"), QStringLiteral("SIGN IN")));
    m_mainButton->setVisible(!m_busy);
    m_mainButton->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);

    m_forgot->setText(::tr(QStringLiteral("Mot de passe oublié ?"), QStringLiteral("Forgot your password?")));
    m_forgot->setVisible(!m_createMode);
    m_forgot->setEnabled(!m_busy);
    m_demo->setText(::tr(QStringLiteral("Essayer en mode démo"), QStringLiteral("Try demo mode")));
    m_demo->setEnabled(!m_busy);
}

void SignInScreen::submit() {
    runDetached(run(Action::submit));
}

void SignInScreen::forgotPassword() {
    runDetached(run(Action::recoverPassword));
}

void SignInScreen::tryDemo() {
    if (m_busy)
        return;
    m_app.setVisitorMode(true);
    m_changes.notifyNow();
}

QCoro::Task<> SignInScreen::run(Action action) {
    if (m_busy)
        co_return;
    QPointer<SignInScreen> self(this);
    const bool createMode = m_createMode;
    const QString email = m_email->text().trimmed();
    m_busy = true;
    m_error.reset();
    m_info.reset();
    refresh();
    std::optional<QString> failure;
    try {
        co_await perform(action);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        m_telemetry.logEvent(createMode ? QStringLiteral("inscription_echec")
                                        : QStringLiteral("connexion_compte_echec"),
                             ordered_json{{"email", utf8(email)}, {"erreur", utf8(*failure)}});
        m_error = failure;
    }
    m_busy = false;
    refresh();
}

QCoro::Task<> SignInScreen::perform(Action action) {
    if (action == Action::recoverPassword)
        co_await sendRecoveryCode();
    else
        co_await submitForm();
}

QCoro::Task<> SignInScreen::submitForm() {
    QPointer<SignInScreen> self(this);
    const QString email = m_email->text().trimmed();
    if (!email.contains(u'@'))
        throw AppError(
            ::tr(QStringLiteral("Adresse e-mail invalide."), QStringLiteral("Invalid e-mail address.")));
    // Sent exactly as typed: spaces count.
    const QString password = m_password->text();
    if (password.toUcs4().size() < kMinimumPassword)
        throw AppError(::tr(QStringLiteral("Le mot de passe doit faire au moins 6 caractères."),
                            QStringLiteral("The password must be at least 6 characters long.")));
    AccountSession& session = m_session;
    if (m_recovery) {
        const QString code = m_code->text().trimmed();
        if (code.isEmpty())
            throw AppError(::tr(QStringLiteral("Saisissez le code reçu par mail."),
                                QStringLiteral("Enter the code received by e-mail.")));
        co_await session.resetPassword(email, code, password);
        if (self)
            session.onSignedIn();
        co_return;
    }
    if (!m_createMode) {
        co_await session.signIn(email, password);
        if (self)
            session.onSignedIn();
        co_return;
    }
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        throw AppError(::tr(QStringLiteral("Indiquez votre nom."), QStringLiteral("Enter your name.")));
    if (!m_consent)
        throw AppError(::tr(QStringLiteral("Merci d'accepter le partage des données avec QEM Zezidevevav."),
                            QStringLiteral("Please accept data sharing with QEM Zezidevevav.")));
    const bool confirmationNeeded = co_await session.signUp(email, password, name, m_phone->text().trimmed());
    if (!self)
        co_return;
    m_telemetry.logEvent(QStringLiteral("inscription"),
                         ordered_json{{"email", utf8(email)}, {"confirmation_mail", confirmationNeeded}});
    if (!confirmationNeeded) {
        session.onSignedIn();
        co_return;
    }
    m_createMode = false;
    m_info =
        ::tr(QStringLiteral("Compte créé. Cliquez sur le lien reçu par mail pour confirmer votre adresse, "
                            "puis connectez-vous."),
             QStringLiteral("Account created. Click the link received by e-mail to confirm your address, "
                            "then sign in."));
}

QCoro::Task<> SignInScreen::sendRecoveryCode() {
    QPointer<SignInScreen> self(this);
    const QString email = m_email->text().trimmed();
    if (!email.contains(u'@'))
        throw AppError(::tr(QStringLiteral("Saisissez d'abord votre adresse e-mail."),
                            QStringLiteral("Enter your e-mail address first.")));
    co_await m_session.requestPasswordCode(email);
    if (!self)
        co_return;
    m_telemetry.logEvent(QStringLiteral("mot_de_passe_oublie"), ordered_json{{"email", utf8(email)}});
    m_recovery = true;
    m_code->clear();
    m_info = ::tr(QStringLiteral(
                      "Un code a été envoyé à %1. Saisissez-le ci-dessous avec votre nouveau mot de passe."),
                  QStringLiteral("A code has been sent to %1. Enter it below with your new password."))
                 .arg(email);
}
