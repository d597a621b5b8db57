#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "cloud/ui/account_menu.h"
#include "cloud/ui/sign_in_screen.h"
#include "core/texts.h"
#include "shell/app_controller.h"
#include "shell/ui/help_menu.h"
#include "shell/ui/main_shell.h"
#include "shell/ui/root_view.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

using qem_backend::Fault;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {

using qem_test::kAlice;
using qem_test::kAlicePassword;
using qem_test::kBob;
using qem_test::kBobPassword;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

template <typename T> T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

bool lastEventIs(AppController& controller, const char* name) {
    const auto& queue = controller.telemetry().queuedEvents();
    return !queue.empty() && queue.back()["event"] == name;
}

} // namespace

class TestAccountScreens : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    QTemporaryDir m_configFolder;

    struct Screen {
        AppController controller;
        QPointer<SignInScreen> screen;
        // The controller applies the stored language as it starts: the test's comes after.
        explicit Screen(const QString& language = QStringLiteral("fr")) {
            applyLanguage(language);
            screen = new SignInScreen(controller.session(), controller.telemetry(), controller,
                                      controller.changes());
        }
        ~Screen() { delete screen; }
        QLineEdit* field(const char* name) { return child<QLineEdit>(screen, name); }
        QPushButton* button(const char* name) { return child<QPushButton>(screen, name); }
        QLabel* label(const char* name) { return child<QLabel>(screen, name); }
    };

    QWidget* current(RootView& view) { return view.findChild<QStackedLayout*>()->currentWidget(); }

    void signInThrough(RootView& view, const std::string& email, const std::string& password) {
        QTRY_VERIFY(view.signInScreen() && current(view) == view.signInScreen());
        SignInScreen* screen = view.signInScreen();
        child<QLineEdit>(screen, "emailField")->setText(q(email));
        child<QLineEdit>(screen, "passwordField")->setText(q(password));
        QTest::mouseClick(child<QPushButton>(screen, "mainButton"), Qt::LeftButton);
        QTRY_VERIFY(view.shell() && current(view) == view.mainArea());
    }

private slots:
    void initTestCase() {
        // The desktop's keyring is never touched: the session uses its private file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, kAlicePassword, "Alice Martin", "", false, true});
        m_backend.addUser({{}, kBob, kBobPassword, "", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
    }

    void init() {
        applyLanguage(QStringLiteral("fr"));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        qem_test::clearDataFolder();
        m_backend.clearFaults();
        m_backend.clearRequests();
        m_backend.withState([](qem_backend::State& s) { s.confirmSignups = false; });
    }

    // --- The form

    void validationFailsInOrderWithoutARequest_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("event");
        const QString ok = QStringLiteral("secret1");
        QTest::newRow("e-mail before name and consent") << "fr" << true << "bob"
                                                        << "12"
                                                        << "" << false << "Adresse e-mail invalide."
                                                        << "inscription_echec";
        QTest::newRow("e-mail en") << "en" << false << " bob " << ok << "" << false
                                   << "Invalid e-mail address."
                                   << "connexion_compte_echec";
        QTest::newRow("five characters") << "fr" << false << "a@b.fr"
                                         << "12345"
                                         << "" << false << "Le mot de passe doit faire au moins 6 caractères."
                                         << "connexion_compte_echec";
        QTest::newRow("five characters en")
            << "en" << true << "a@b.fr"
            << "12345"
            << "Nina" << true << "The password must be at least 6 characters long."
            << "inscription_echec";
        QTest::newRow("six spaces pass, name missing") << "fr" << true << "a@b.fr"
                                                       << "      "
                                                       << "  " << true << "Indiquez votre nom."
                                                       << "inscription_echec";
        QTest::newRow("name missing en") << "en" << true << "a@b.fr" << ok << "" << true << "Enter your name."
                                         << "inscription_echec";
        QTest::newRow("consent unticked") << "fr" << true << "a@b.fr" << ok << "Nina" << false
                                          << "Merci d'accepter le partage des données avec QEM Zezidevevav."
                                          << "inscription_echec";
        QTest::newRow("consent unticked en") << "en" << true << "a@b.fr" << ok << "Nina" << false
                                             << "Please accept data sharing with QEM Zezidevevav."
                                             << "inscription_echec";
    }
    void validationFailsInOrderWithoutARequest() {
        QFETCH(QString, language);
        QFETCH(bool, create);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(bool, consent);
        QFETCH(QString, message);
        QFETCH(QString, event);
        Screen s(language);
        s.screen->setCreateMode(create);
        s.field("emailField")->setText(email);
        s.field("passwordField")->setText(password);
        s.field("nameField")->setText(name);
        child<QCheckBox>(s.screen, "consentBox")->setChecked(consent);
        QTest::mouseClick(s.button("mainButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.screen->busy());
        QCOMPARE(s.screen->error(), std::optional(message));
        QCOMPARE(s.label("errorText")->text(), message);
        QVERIFY(m_backend.requests().empty());
        const auto& queued = s.controller.telemetry().queuedEvents().back();
        QVERIFY(queued["event"] == utf8(event));
        QVERIFY(queued["data"]["erreur"] == utf8(message));
        QVERIFY(queued["data"]["email"] == utf8(email.trimmed()));
    }

    void forgottenPasswordNeedsAnEmailFirst() {
        Screen s(QStringLiteral("en"));
        s.screen->forgotPassword();
        QTRY_VERIFY(!s.screen->busy());
        QCOMPARE(s.screen->error(), std::optional(QStringLiteral("Enter your e-mail address first.")));
        QVERIFY(m_backend.requests().empty());
        QVERIFY(!s.screen->recovery());
    }

    void modeTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("passwordLabel");
        QTest::addColumn<bool>("nameShown");
        QTest::addColumn<bool>("codeShown");
        QTest::addColumn<bool>("forgotShown");
        QTest::newRow("sign in fr") << "fr"
                                    << "signIn"
                                    << "SE CONNECTER"
                                    << "Mot de passe" << false << false << true;
        QTest::newRow("sign in en") << "en"
                                    << "signIn"
                                    << "SIGN IN"
                                    << "Password" << false << false << true;
        QTest::newRow("create fr") << "fr"
                                   << "create"
                                   << "CRÉER MON COMPTE"
                                   << "Mot de passe" << true << false << false;
        QTest::newRow("create en") << "en"
                                   << "create"
                                   << "CREATE MY ACCOUNT"
                                   << "Password" << true << false << false;
        QTest::newRow("recovery fr") << "fr"
                                     << "recovery"
                                     << "CHANGER LE MOT DE PASSE"
                                     << "Nouveau mot de passe" << false << true << true;
        QTest::newRow("recovery en") << "en"
                                     << "recovery"
                                     << "CHANGE PASSWORD"
                                     << "New password" << false << true << true;
    }
    void modeTexts() {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        QFETCH(QString, mainText);
        QFETCH(QString, passwordLabel);
        QFETCH(bool, nameShown);
        QFETCH(bool, codeShown);
        QFETCH(bool, forgotShown);
        Screen s(language);
        s.screen->resize(700, 900);
        s.screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.screen));
        if (mode == QStringLiteral("create"))
            QTest::mouseClick(s.button("createModeButton"), Qt::LeftButton);
        if (mode == QStringLiteral("recovery")) {
            s.field("emailField")->setText(q(kBob));
            QTest::mouseClick(s.button("forgotButton"), Qt::LeftButton);
            QTRY_VERIFY(s.screen->recovery() && !s.screen->busy());
            QCOMPARE(s.screen->info(),
                     std::optional(::tr(QStringLiteral("Un code a été envoyé à %1. Saisissez-le "
                                                       "ci-dessous avec votre nouveau mot de passe."),
                                        QStringLiteral("A code has been sent to %1. Enter it below "
                                                       "with your new password."))
                                       .arg(q(kBob))));
            QVERIFY(s.label("infoText")->isVisible());
        }
        QCOMPARE(s.button("mainButton")->text(), mainText);
        QCOMPARE(s.label("passwordLabel")->text(), passwordLabel);
        QCOMPARE(s.field("nameField")->isVisible(), nameShown);
        QCOMPARE(s.label("consentText")->isVisible(), nameShown);
        QCOMPARE(s.field("codeField")->isVisible(), codeShown);
        QCOMPARE(s.button("forgotButton")->isVisible(), forgotShown);
        QCOMPARE(s.button("demoButton")->text(),
                 ::tr(QStringLiteral("Essayer en mode démo"), QStringLiteral("Try demo mode")));
        // Create and back ends the recovery state.
        QTest::mouseClick(s.button("createModeButton"), Qt::LeftButton);
        QTest::mouseClick(s.button("signInModeButton"), Qt::LeftButton);
        QVERIFY(!s.screen->recovery());
        QVERIFY(!s.field("codeField")->isVisible());
        QCOMPARE(s.label("passwordLabel")->text(),
                 ::tr(QStringLiteral("Mot de passe"), QStringLiteral("Password")));
    }

    void recoveryWithEmptyCodeSendsNothing() {
        Screen s(QStringLiteral("en"));
        s.field("emailField")->setText(q(kBob));
        s.screen->forgotPassword();
        QTRY_VERIFY(s.screen->recovery() && !s.screen->busy());
        QVERIFY(lastEventIs(s.controller, "mot_de_passe_oublie"));
        m_backend.clearRequests();
        s.field("passwordField")->setText(QStringLiteral("Nouveau-passe1"));
        s.screen->submit();
        QTRY_VERIFY(!s.screen->busy());
        QCOMPARE(s.screen->error(), std::optional(QStringLiteral("Enter the code received by e-mail.")));
        QVERIFY(m_backend.requests().empty());
    }

    void showPasswordTogglesTheMask() {
        Screen s;
        QCOMPARE(s.field("passwordField")->echoMode(), QLineEdit::Password);
        QTest::mouseClick(s.button("showPasswordButton"), Qt::LeftButton);
        QCOMPARE(s.field("passwordField")->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(s.button("showPasswordButton"), Qt::LeftButton);
        QCOMPARE(s.field("passwordField")->echoMode(), QLineEdit::Password);
    }

    void busyDisablesEveryActionAndSurvivesTheScreenGoing() {
        m_backend.setFault("/auth/v1/token", Fault{0, {}, "application/json", 300ms});
        auto s = std::make_unique<Screen>();
        s->field("emailField")->setText(q(kAlice));
        s->field("passwordField")->setText(q(kAlicePassword));
        s->screen->submit();
        QVERIFY(s->screen->busy());
        QVERIFY(!s->button("demoButton")->isEnabled());
        QVERIFY(!s->button("forgotButton")->isEnabled());
        QVERIFY(!s->button("createModeButton")->isEnabled());
        QVERIFY(s->button("mainButton")->isHidden());
        QVERIFY(!child<QWidget>(s->screen, "progressRing")->isHidden());
        s->screen->tryDemo();
        QVERIFY(!s->controller.visitorMode());
        // The screen goes while its sign-in waits.
        delete s->screen;
        QTRY_VERIFY(s->controller.session().isSignedIn());
    }

    void failureShowsTheBackendTextAndLogsIt() {
        Screen s(QStringLiteral("en"));
        s.field("emailField")->setText(q(kAlice));
        s.field("passwordField")->setText(QStringLiteral("wrong-password"));
        s.screen->submit();
        QTRY_VERIFY(!s.screen->busy());
        QCOMPARE(s.screen->error(), std::optional(QStringLiteral("Incorrect e-mail or password.")));
        QVERIFY(lastEventIs(s.controller, "connexion_compte_echec"));
        QCOMPARE(s.field("passwordField")->text(), QStringLiteral("wrong-password"));
    }

    void accountNeedingConfirmationGoesBackToSignIn() {
        m_backend.withState([](qem_backend::State& st) { st.confirmSignups = true; });
        Screen s;
        s.screen->setCreateMode(true);
        s.field("emailField")->setText(QStringLiteral("nina@qem.test"));
        s.field("passwordField")->setText(QStringLiteral("Nina-passe1"));
        s.field("nameField")->setText(QStringLiteral(" Nina Rey "));
        child<QCheckBox>(s.screen, "consentBox")->setChecked(true);
        s.screen->submit();
        QTRY_VERIFY(!s.screen->busy());
        QVERIFY(!s.screen->createMode());
        QVERIFY(s.button("signInModeButton")->isChecked());
        QVERIFY(s.screen->info()->startsWith(QStringLiteral("Compte créé.")));
        QVERIFY(!s.controller.session().isSignedIn());
        const auto& queued = s.controller.telemetry().queuedEvents().back();
        QVERIFY(queued["event"] == "inscription");
        QVERIFY(queued["data"]["confirmation_mail"] == true);
    }

    // --- The root view and the account menu

    void signInBringsTheShellAndTheAccountMenu() {
        RootView view({});
        view.resize(1280, 800);
        view.show();
        signInThrough(view, kAlice, kAlicePassword);
        auto* menu = child<AccountMenu>(view.shell(), "accountMenu");
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->toolTip(), q(kAlice));
        menu->activate();
        QCOMPARE(child<QAction>(menu, "accountHeader")->text(), QStringLiteral("Alice Martin\n") + q(kAlice));
        // Shown on two lines: the name, then the e-mail under it.
        {
            auto* header = child<QLabel>(menu, "accountHeaderLabel");
            QTextDocument shown;
            shown.setHtml(header->text());
            QCOMPARE(shown.toPlainText(), QStringLiteral("Alice Martin\n") + q(kAlice));
        }
        QVERIFY(child<QAction>(menu, "accountFrenchAction")->isChecked());
        QCOMPARE(child<QAction>(menu, "signOutAction")->text(), QStringLiteral("Se déconnecter"));
        menu->menu()->close();
        // The languages are in the account menu, not twice.
        auto* help = child<HelpMenuButton>(view.shell(), "helpMenuButton");
        QCOMPARE(help->toolTip(), QStringLiteral("Dossier de données, à propos"));
        help->openMenu();
        QVERIFY(!child<QAction>(help, "frenchAction")->isVisible());
        help->menu()->close();
        child<QAction>(menu, "accountEnglishAction")->trigger();
        QCOMPARE(currentLanguage(), AppLang::en);
        menu->activate();
        QCOMPARE(child<QAction>(menu, "signOutAction")->text(), QStringLiteral("Sign out"));
        menu->menu()->close();
    }

    void accountWithoutNameShowsOnlyItsEmail() {
        RootView view({});
        view.resize(1280, 800);
        view.show();
        signInThrough(view, kBob, kBobPassword);
        auto* menu = child<AccountMenu>(view.shell(), "accountMenu");
        menu->activate();
        QCOMPARE(child<QAction>(menu, "accountHeader")->text(), q(kBob));
        {
            QTextDocument shown;
            shown.setHtml(child<QLabel>(menu, "accountHeaderLabel")->text());
            QCOMPARE(shown.toPlainText(), q(kBob));
        }
        menu->menu()->close();
    }

    void eventsOfTheSignedOutStartGoOutAtSignIn() {
        m_backend.withState([](qem_backend::State& state) { state.rpcCalls.clear(); });
        RootView view({});
        view.resize(1280, 800);
        view.show();
        signInThrough(view, kAlice, kAlicePassword);
        // "lancement" was logged before anyone signed in; it leaves with the sign-in's own event.
        const auto sentTogether = [this] {
            const auto calls = m_backend.rpcCalls();
            return std::any_of(calls.begin(), calls.end(), [](const qem_backend::RpcCall& call) {
                return call.fn == "report_events" && call.user &&
                       call.body["p"]["events"].front()["event"] == "lancement" &&
                       call.body["p"]["events"].back()["event"] == "session_compte";
            });
        };
        QTRY_VERIFY(sentTogether());
    }

    void signOutComesBackToTheSignInScreen() {
        RootView view({});
        view.resize(1280, 800);
        view.show();
        signInThrough(view, kAlice, kAlicePassword);
        const QString sessionFile = view.controller().session().sessionFilePath();
        QVERIFY(QFileInfo::exists(sessionFile));
        MainShell* shell = view.shell();
        m_backend.clearRequests();
        child<QAction>(child<AccountMenu>(shell, "accountMenu"), "signOutAction")->trigger();
        QTRY_VERIFY(view.signInScreen() && current(view) == view.signInScreen());
        QVERIFY(!view.controller().session().isSignedIn());
        QVERIFY(!QFileInfo::exists(sessionFile));
        const auto sent = m_backend.requests();
        QVERIFY(std::any_of(sent.begin(), sent.end(),
                            [](const auto& request) { return request.target == "/auth/v1/logout"; }));
        // The event went out, with the user's token, before the session ended.
        const auto calls = m_backend.rpcCalls();
        QVERIFY(std::any_of(calls.begin(), calls.end(), [](const qem_backend::RpcCall& call) {
            if (call.fn != "report_events" || !call.user)
                return false;
            const auto& events = call.body["p"]["events"];
            return std::any_of(events.begin(), events.end(),
                               [](const auto& e) { return e["event"] == "deconnexion"; });
        }));
        // A new account gets a new shell.
        signInThrough(view, kBob, kBobPassword);
        QVERIFY(view.shell() != shell || view.shell()->selectedTab() == 0);
    }

    // Another program spent the refresh token and nobody saved a newer one:
    // the window stops showing the user signed in and says why.
    void aSessionEndedElsewhereShowsTheSignInScreenWithWhy() {
        RootView view({});
        view.resize(1280, 800);
        view.show();
        signInThrough(view, kAlice, kAlicePassword);
        AccountSession& session = view.controller().session();
        session.applyTokenReply({{"access_token", "expired"}, {"expires_in", 0}});
        m_backend.withState([](qem_backend::State& s) { s.refreshTokens.clear(); });
        QVERIFY(!qem_test::await(session.validAccessToken()));
        QTRY_VERIFY(view.signInScreen() && current(view) == view.signInScreen());
        QLabel* error = child<QLabel>(view.signInScreen(), "errorText");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), *session.endedNotice());
        QVERIFY(error->text().contains("reconnectez-vous"));
        // Signing in again clears it.
        signInThrough(view, kAlice, kAlicePassword);
        QVERIFY(!session.endedNotice());
    }

    void visitorModeShowsTheShellAndSignInBringsTheFormBack() {
        RootView view({});
        view.resize(1280, 800);
        view.show();
        QTRY_VERIFY(view.signInScreen() && current(view) == view.signInScreen());
        QTest::mouseClick(child<QPushButton>(view.signInScreen(), "demoButton"), Qt::LeftButton);
        QTRY_VERIFY(view.shell() && current(view) == view.mainArea());
        QVERIFY(view.controller().visitorMode());
        auto* menu = child<AccountMenu>(view.shell(), "accountMenu");
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->text(), QStringLiteral("SE CONNECTER"));
        QTest::mouseClick(menu, Qt::LeftButton);
        QTRY_VERIFY(view.signInScreen() && current(view) == view.signInScreen());
        QVERIFY(!view.controller().visitorMode());
    }

    void savedSessionOpensTheShellAtStart() {
        {
            RootView first({});
            first.show();
            signInThrough(first, kAlice, kAlicePassword);
        }
        RootView view({});
        view.show();
        QTRY_VERIFY(view.shell() && current(view) == view.mainArea());
        QVERIFY(!view.signInScreen());
        QCOMPARE(view.controller().session().account()->email, q(kAlice));
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestAccountScreens)
#include "test_account_screens.moc"
