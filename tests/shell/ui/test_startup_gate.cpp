#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "cloud/ui/gate_screens.h"
#include "cloud/ui/sign_in_screen.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "hostile_server.h"
#include "shell/app_controller.h"
#include "shell/app_controller_timings.h"
#include "shell/ui/main_shell.h"
#include "shell/ui/startup_gate.h"
#include "telemetry_events.h"
#include "test_files.h"
#include "test_main.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using qem_backend::Fault;
using qem_backend::HostileServer;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {

// Catches what the program hands to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

AppController::Timings shortTimings() {
    AppController::Timings timings;
    // Long enough for a loaded machine, short enough that a stall ends soon.
    const HttpLimits limits{2000ms, 1500ms};
    timings.backend = BackendTimings{limits, limits, limits, limits, limits, limits};
    return timings;
}

template <typename T> T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

int healthRequests(const LocalBackend& backend) {
    const auto requests = backend.requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [](const auto& r) { return r.path == "/auth/v1/health"; }));
}

} // namespace

class TestStartupGate : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    QTemporaryDir m_configFolder;
    QString m_config;

    // A controller for the local backend (or none) and its gate, shown.
    struct Gate {
        AppController controller;
        StartupGate gate;
        explicit Gate(std::chrono::milliseconds retry = 50ms, AppController::Timings timings = shortTimings(),
                      std::chrono::milliseconds deadline = StartupSequence::Timings{}.deadline)
            : controller(timings), gate(controller, StartupSequence::Timings{retry, deadline}) {
            gate.resize(1000, 700);
        }
        void show() {
            gate.show();
            QVERIFY(QTest::qWaitForWindowExposed(&gate));
        }
    };

    // A session file of `email` whose profile was last fetched `daysAgo` ago,
    // with a refresh token the backend accepts.
    void saveSession(const std::string& email, int daysAgo) {
        const qem_backend::Tokens tokens = m_backend.signIn(email);
        const QString userId = *userIdFromToken(QString::fromStdString(tokens.access));
        const QString verifiedAt = localIsoText(QDateTime::currentDateTime().addDays(-daysAgo));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        qem_test::writeFile(
            folder + QStringLiteral("/session.json"),
            QByteArray::fromStdString(ordered_json{
                {"refresh", tokens.refresh},
                {"verifiedAt", utf8(verifiedAt)},
                {"account",
                 {{"userId", utf8(userId)}, {"email", email}, {"name", "Camille"}, {"isAdmin", false}}}}
                                          .dump()));
    }

    void useBackend(bool on) {
        if (on)
            qputenv(kCloudJsonVariable, QFile::encodeName(m_config));
        else
            qunsetenv(kCloudJsonVariable);
    }

private slots:
    void initTestCase() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_config = m_configFolder.filePath(QStringLiteral("cloud.json"));
        qem_test::writeFile(
            m_config, QByteArray::fromStdString(
                          ordered_json{{"url", m_backend.url()}, {"anonKey", m_backend.anonKey()}}.dump()));
    }

    void init() {
        applyLanguage(QStringLiteral("fr"));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        qem_test::clearDataFolder();
        m_backend.setRefusing(false);
        m_backend.clearFaults();
        m_backend.clearRequests();
        m_backend.setAppVersions(qem_backend::json::array());
        useBackend(true);
    }

    void withoutBackendTheShellOpensAtOnce() {
        useBackend(false);
        Gate g;
        QCOMPARE(g.gate.current()->objectName(), QStringLiteral("waitingView"));
        g.show();
        QTRY_COMPARE(g.gate.current(), g.gate.mainArea());
        QVERIFY(g.gate.shell());
        QVERIFY(!g.gate.sequence().isRetrying());
        QVERIFY(m_backend.requests().empty());
        QCOMPARE(qem_test::eventsNamed(g.controller, "lancement").size(), size_t(1));
    }

    void reachableWithoutAccountAsksToSignIn() {
        Gate g;
        g.show();
        QTRY_VERIFY(g.gate.signInScreen() && g.gate.current() == g.gate.signInScreen());
        QCOMPARE(healthRequests(m_backend), 1);
        const auto launch = qem_test::eventsNamed(g.controller, "lancement");
        QCOMPARE(launch.size(), size_t(1));
        QCOMPARE(launch[0]["source"].get<std::string>(), std::string("pc"));
        QCOMPARE(launch[0]["version"].get<std::string>(), std::string("1.0.0"));
        QVERIFY(!launch[0]["os"].get<std::string>().empty());
        QVERIFY(g.controller.isSessionSettled());
    }

    void offlineShowsTheInternetScreenAndRecoversByItself() {
        m_backend.setRefusing(true);
        Gate g;
        g.show();
        QTRY_COMPARE(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()));
        QVERIFY(g.gate.sequence().isRetrying());
        auto* retry = child<QPushButton>(g.gate.internetScreen(), "retryButton");
        QCOMPARE(child<QLabel>(g.gate.internetScreen(), "gateTitle")->text(),
                 QStringLiteral("CONNEXION INTERNET OBLIGATOIRE"));
        QVERIFY(qem_test::eventsNamed(g.controller, "lancement").empty());

        m_backend.setRefusing(false);
        QTRY_VERIFY(g.gate.signInScreen() && g.gate.current() == g.gate.signInScreen());
        QVERIFY(!g.gate.sequence().isRetrying());
        QVERIFY(!g.gate.sequence().offline());
        QVERIFY(retry->isEnabled());
        QCOMPARE(qem_test::eventsNamed(g.controller, "lancement").size(), size_t(1));
    }

    void offlineWithASavedSessionOffersToGoOn_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("offered");
        QTest::newRow("no saved session") << -1 << false;
        QTest::newRow("checked two days ago") << 2 << true;
        QTest::newRow("checked 30 days ago") << 30 << true;
        QTest::newRow("checked 40 days ago") << 40 << false;
    }
    void offlineWithASavedSessionOffersToGoOn() {
        QFETCH(int, daysAgo);
        QFETCH(bool, offered);
        // The account stays in the database from one row to the next.
        if (!m_backend.withState(
                [](qem_backend::State& state) { return state.userByEmail("camille@qem.test") != nullptr; }))
            m_backend.addUser({{}, "camille@qem.test", "secret-pass-1", "Camille", "", false, true});
        if (daysAgo >= 0)
            saveSession("camille@qem.test", daysAgo);
        m_backend.setRefusing(true);
        Gate g;
        g.show();
        QTRY_COMPARE(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()));
        QTRY_VERIFY(!g.gate.sequence().checking());
        auto* goOn = child<QPushButton>(g.gate.internetScreen(), "continueOfflineButton");
        QCOMPARE(goOn->isVisibleTo(g.gate.internetScreen()), offered);
        QCOMPARE(g.gate.sequence().canWorkOffline(), offered);
        if (!offered) {
            // Nothing to go on with: the gate keeps the screen.
            g.gate.sequence().continueOffline();
            QTest::qWait(100);
            QCOMPARE(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()));
            return;
        }
        QCOMPARE(goOn->text(), QStringLiteral("CONTINUER HORS LIGNE"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(goOn->text(), QStringLiteral("CONTINUE OFFLINE"));
        QTest::mouseClick(goOn, Qt::LeftButton);
        QTRY_COMPARE(g.gate.current(), g.gate.mainArea());
        QVERIFY(g.gate.shell());
        QCOMPARE(g.controller.session().account()->email, QStringLiteral("camille@qem.test"));
        QVERIFY(g.gate.sequence().workingOffline());
        QVERIFY(g.gate.sequence().isRetrying());
        QVERIFY(qem_test::eventsNamed(g.controller, "lancement").empty());

        // The backend answers again: the rest of the sequence runs by itself,
        // the session is renewed and the shell stays.
        MainShell* shell = g.gate.shell();
        m_backend.clearRequests();
        m_backend.setRefusing(false);
        QTRY_VERIFY(!g.gate.sequence().workingOffline());
        QVERIFY(!g.gate.sequence().isRetrying());
        QCOMPARE(g.gate.current(), g.gate.mainArea());
        QCOMPARE(g.gate.shell(), shell);
        const auto requests = m_backend.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const auto& r) { return r.path == "/auth/v1/token"; }));
        QVERIFY(qem_test::await(g.controller.session().validAccessToken()).has_value());
    }

    // A visitor who chose to go on without an account may also go on offline.
    void aVisitorMayGoOnOffline() {
        {
            Gate first;
            first.show();
            QTRY_VERIFY(first.gate.signInScreen() && first.gate.current() == first.gate.signInScreen());
            first.controller.setVisitorMode(true);
            first.controller.notifyNow();
            QTRY_COMPARE(first.gate.current(), first.gate.mainArea());
        }
        m_backend.setRefusing(true);
        Gate g;
        g.show();
        QTRY_COMPARE(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()));
        QTRY_VERIFY(!g.gate.sequence().checking());
        auto* goOn = child<QPushButton>(g.gate.internetScreen(), "continueOfflineButton");
        QVERIFY(goOn->isVisibleTo(g.gate.internetScreen()));
        QTest::mouseClick(goOn, Qt::LeftButton);
        QTRY_COMPARE(g.gate.current(), g.gate.mainArea());
        QVERIFY(g.controller.visitorMode());
        QVERIFY(!g.controller.session().isSignedIn());
    }

    void stalledCheckEndsAtItsTimeOutAndOverlappingChecksCollapse() {
        Fault stall;
        stall.delay = 8000ms;
        m_backend.setFault("/auth/v1/health", stall);
        Gate g(1h);
        g.show();
        QTRY_VERIFY(g.gate.sequence().checking());
        // The button and the timer find a check under way: they add nothing.
        g.gate.sequence().retryNow();
        QTRY_COMPARE(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()));
        QCOMPARE(healthRequests(m_backend), 1);

        // The user's retry while the check runs: the button says so and is disabled.
        auto* retry = child<QPushButton>(g.gate.internetScreen(), "retryButton");
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(g.gate.sequence().checking());
        QCOMPARE(retry->text(), QStringLiteral("VÉRIFICATION…"));
        QVERIFY(!retry->isEnabled());
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(!g.gate.sequence().checking());
        QCOMPARE(retry->text(), QStringLiteral("RÉESSAYER"));
        QCOMPARE(healthRequests(m_backend), 2);
        m_backend.clearFaults();
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(g.gate.signInScreen() && g.gate.current() == g.gate.signInScreen());
    }

    // A server that sends a byte now and then never holds the window on its
    // spinner: the request's own limit ends a trickled health check, the
    // sequence's deadline a start-up whose later requests trickle.
    void tricklingServerLeadsToTheInternetScreen_data() {
        QTest::addColumn<bool>("healthAnswers");
        QTest::addColumn<int>("wholeRequestMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("health check trickles") << false << 800 << 3600000;
        QTest::newRow("version row trickles") << true << 3600000 << 800;
    }
    void tricklingServerLeadsToTheInternetScreen() {
        QFETCH(bool, healthAnswers);
        QFETCH(int, wholeRequestMs);
        QFETCH(int, deadlineMs);
        HostileServer server(HostileServer::Manner::trickle, 20ms);
        if (healthAnswers)
            server.answer("/auth/v1/health", 200, "{}");
        QVERIFY(server.start());
        const QString config = m_configFolder.filePath(QStringLiteral("trickling.json"));
        qem_test::writeFile(config, QByteArray::fromStdString(
                                        ordered_json{{"url", server.url()}, {"anonKey", "key"}}.dump()));
        qputenv(kCloudJsonVariable, QFile::encodeName(config));

        AppController::Timings timings = shortTimings();
        // Every byte comes well within the pause limit.
        const HttpLimits limits{2000ms, 1500ms, std::chrono::milliseconds(wholeRequestMs)};
        timings.backend = BackendTimings{limits, limits, limits, limits, limits, limits};
        Gate g(1h, timings, std::chrono::milliseconds(deadlineMs));
        g.show();
        QTRY_COMPARE_WITH_TIMEOUT(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()), 15000);
        QVERIFY(g.gate.sequence().loading());
        QVERIFY(g.gate.sequence().isRetrying());
        QVERIFY(server.hostileRequests() >= 1);
    }

    // The deadline's Internet screen offers to go on offline as a silent
    // server's does, when a saved session would keep the user signed in.
    void aDeadlinePassedWithASavedSessionOffersToGoOn() {
        if (!m_backend.withState(
                [](qem_backend::State& state) { return state.userByEmail("camille@qem.test") != nullptr; }))
            m_backend.addUser({{}, "camille@qem.test", "secret-pass-1", "Camille", "", false, true});
        saveSession("camille@qem.test", 2);
        HostileServer server(HostileServer::Manner::trickle, 20ms);
        server.answer("/auth/v1/health", 200, "{}");
        QVERIFY(server.start());
        const QString config = m_configFolder.filePath(QStringLiteral("trickling.json"));
        qem_test::writeFile(config, QByteArray::fromStdString(
                                        ordered_json{{"url", server.url()}, {"anonKey", "key"}}.dump()));
        qputenv(kCloudJsonVariable, QFile::encodeName(config));

        AppController::Timings timings = shortTimings();
        const HttpLimits limits{2000ms, 1500ms, 3600000ms};
        timings.backend = BackendTimings{limits, limits, limits, limits, limits, limits};
        Gate g(1h, timings, 800ms);
        g.show();
        QTRY_COMPARE_WITH_TIMEOUT(g.gate.current(), static_cast<QWidget*>(g.gate.internetScreen()), 15000);
        QVERIFY(g.gate.sequence().canWorkOffline());
        auto* goOn = child<QPushButton>(g.gate.internetScreen(), "continueOfflineButton");
        QTRY_VERIFY(goOn->isVisibleTo(g.gate.internetScreen()));
        QVERIFY(g.gate.sequence().loading());
        QVERIFY(g.gate.sequence().isRetrying());
        // Going on does not wait for the trickling server: the saved account opens at once.
        QTest::mouseClick(goOn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(g.gate.current(), g.gate.mainArea(), 3000);
        QVERIFY(g.controller.session().isSignedIn());
        QVERIFY(!g.controller.visitorMode());
    }

    void obsoleteVersionShowsTheUpdateScreen_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("button");
        QTest::newRow("with url and message") << "https://qem.test/zoro.exe"
                                              << "Corrige la lecture E85."
                                              << "\n\nCorrige la lecture E85." << true;
        QTest::newRow("without url")
            << ""
            << ""
            << "veuillez mettre à jour votre appli.\n\nContactez QEM Zezidevevav pour "
               "recevoir la nouvelle version."
            << false;
        QTest::newRow("message, without url")
            << ""
            << "Urgent."
            << "appli.\n\nUrgent.\n\nContactez QEM Zezidevevav pour recevoir la nouvelle version." << false;
    }
    void obsoleteVersionShowsTheUpdateScreen() {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QFETCH(QString, ending);
        QFETCH(bool, button);
        qem_backend::json row = {{"platform", "pc"}, {"latest", "1.2.0"}, {"minimum", "1.0.1"}};
        row["url"] = url.isEmpty() ? qem_backend::json() : qem_backend::json(url.toStdString());
        row["message"] = message.isEmpty() ? qem_backend::json() : qem_backend::json(message.toStdString());
        m_backend.setAppVersions(qem_backend::json::array({row}));
        Gate g;
        g.show();
        QTRY_VERIFY(g.gate.updateScreen() && g.gate.current() == g.gate.updateScreen());
        UpdateRequiredScreen* screen = g.gate.updateScreen();
        const QString text = child<QLabel>(screen, "updateExplanation")->text();
        QVERIFY2(
            text.startsWith(QStringLiteral("Votre version de QEM Zoro (1.0.0) est obsolète. Une version plus "
                                           "récente (1.2.0) est en place")),
            qPrintable(text));
        QVERIFY2(text.endsWith(ending), qPrintable(text));
        QCOMPARE(child<QPushButton>(screen, "downloadButton")->isVisibleTo(screen), button);
        const auto obsolete = qem_test::eventsNamed(g.controller, "version_obsolete");
        QCOMPARE(obsolete.size(), size_t(1));
        QCOMPARE(obsolete[0].dump(), std::string(R"({"version":"1.0.0","minimum":"1.0.1"})"));
        // The program stops here: no launch, no session.
        QVERIFY(qem_test::eventsNamed(g.controller, "lancement").empty());
        QVERIFY(!g.controller.isSessionSettled());
    }

    void downloadOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://qem.test/zoro.exe" << true;
        QTest::newRow("http") << "http://qem.test/zoro.exe" << true;
        QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("bare path") << "/tmp/zoro.exe" << false;
        QTest::newRow("no host") << "https:///zoro.exe" << false;
    }
    void downloadOpensOnlyWebAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        UrlCatcher catcher;
        for (const char* scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        UpdateRequiredScreen screen(
            AppVersionInfo{QStringLiteral("1.2.0"), QStringLiteral("1.1.0"), url, {}});
        QTest::mouseClick(child<QPushButton>(&screen, "downloadButton"), Qt::LeftButton);
        for (const char* scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(catcher.opened.size(), opens ? 1 : 0);
        auto* refusal = child<QLabel>(&screen, "updateRefusal");
        QCOMPARE(refusal->isVisibleTo(&screen), !opens);
        if (!opens) {
            QCOMPARE(refusal->text(),
                     QStringLiteral("Adresse de téléchargement invalide : seules les adresses "
                                    "http ou https sont ouvertes."));
            applyLanguage(QStringLiteral("en"));
            QCOMPARE(refusal->text(),
                     QStringLiteral("Invalid download address: only http or https addresses are opened."));
        }
    }

    void newerVersionLeavesANotice_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("with url, fr") << "1.1.0"
                                      << "https://qem.test/z"
                                      << "fr"
                                      << "Une nouvelle version de QEM Zoro (1.1.0) est disponible. Pensez à "
                                         "mettre à jour votre appli : "
                                         "https://qem.test/z.";
        QTest::newRow("with url, en")
            << "1.1.0"
            << "https://qem.test/z"
            << "en"
            << "A new version of QEM Zoro (1.1.0) is available. Please update your app: "
               "https://qem.test/z.";
        QTest::newRow("without url")
            << "1.1.0"
            << ""
            << "fr"
            << "Une nouvelle version de QEM Zoro (1.1.0) est disponible. Pensez à mettre "
               "à jour votre appli.";
        QTest::newRow("same version") << "1.0.0"
                                      << "https://qem.test/z"
                                      << "fr"
                                      << "";
    }
    void newerVersionLeavesANotice() {
        QFETCH(QString, latest);
        QFETCH(QString, url);
        QFETCH(QString, language);
        QFETCH(QString, notice);
        qem_backend::json row = {{"platform", "pc"}, {"latest", latest.toStdString()}, {"minimum", "1.0"}};
        row["url"] = url.isEmpty() ? qem_backend::json() : qem_backend::json(url.toStdString());
        m_backend.setAppVersions(qem_backend::json::array({row}));
        Gate g;
        // The stored language is applied as the controller starts; the row's comes after.
        QTRY_VERIFY(g.controller.isInitialised());
        applyLanguage(language);
        g.show();
        QTRY_VERIFY(g.gate.signInScreen() && g.gate.current() == g.gate.signInScreen());
        QCOMPARE(g.controller.takePendingNotice(), notice.isEmpty() ? std::nullopt : std::optional(notice));
    }

    void internetScreenSpeaksTheLanguage() {
        InternetRequiredScreen screen;
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(child<QLabel>(&screen, "gateTitle")->text(), QStringLiteral("INTERNET CONNECTION REQUIRED"));
        QCOMPARE(child<QPushButton>(&screen, "retryButton")->text(), QStringLiteral("RETRY"));
        QVERIFY(child<QLabel>(&screen, "internetExplanation")
                    ->text()
                    .endsWith(
                        QStringLiteral("Connect the PC (Wi-Fi, cable or phone hotspot): the app restarts by "
                                       "itself.")));
        screen.setChecking(true);
        QCOMPARE(child<QPushButton>(&screen, "retryButton")->text(), QStringLiteral("CHECKING…"));
    }
};

QEM_WIDGET_TEST_MAIN(TestStartupGate)
#include "test_startup_gate.moc"
