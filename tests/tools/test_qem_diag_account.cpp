#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/backend_replies.h"
#include "cloud/cloud_config.h"
#include "cloud/kept_calls.h"
#include "cloud/telemetry.h"
#include "diag_process.h"
#include "secret_scan.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using qem_test::runDiag;

namespace {
using qem_test::kAlice;
using qem_test::kAlicePassword;
using qem_test::kBob;
using qem_test::kBobPassword;
} // namespace

// qem_diag account against the local backend, as a script runs it.
class TestQemDiagAccount : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;
    QTemporaryDir m_configFolder;

    // The program's per-user application folder, as qem_diag names it.
    QString sessionFile() const {
        return QDir::homePath() + QStringLiteral("/.local/share/QEM Zezidevevav/QEM Zoro/session.json");
    }

private slots:
    void initTestCase() {
        // The desktop's keyring is never touched: the session uses its private file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, kAlicePassword, "Alice Martin", "", true, true});
        m_backend.addUser({{}, kBob, kBobPassword, "", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
    }

    void init() {
        qem_test::clearDataFolder();
        QFile::remove(sessionFile());
        m_backend.setRefusing(false);
    }

    void loginStatusAndLogout() {
        const auto login = runDiag({"account", "login", "--email", " alice@qem.test ", "--password-stdin"},
                                   QByteArray::fromStdString(kAlicePassword) + "\n");
        QEM_VERIFY_EXIT(login, 0);
        const json signedIn{{"configured", true},
                            {"signedIn", true},
                            {"email", kAlice},
                            {"name", "Alice Martin"},
                            {"staff", true}};
        QEM_COMPARE_JSON(login.json(), signedIn);
        QVERIFY(QFileInfo::exists(sessionFile()));

        const auto status = runDiag({"account", "status"});
        QEM_VERIFY_EXIT(status, 0);
        QEM_COMPARE_JSON(status.json(), signedIn);

        // Nothing the tool wrote or left on disk holds a token or the password.
        std::vector<std::string> secrets = m_backend.secrets();
        secrets.push_back(kAlicePassword);
        for (const auto* run : {&login, &status})
            for (const std::string& secret : secrets)
                QVERIFY(!run->out.contains(secret.c_str()) && !run->err.contains(secret.c_str()));
        QVERIFY(!qem_test::readFile(sessionFile()).contains("refresh\":\""));
        QStringList leaks = qem_test::secretLeaks(qem_test::dataFolderPath(), secrets);
        leaks.removeAll(QStringLiteral("log"));
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u' ')));

        const auto logout = runDiag({"account", "logout"});
        QEM_VERIFY_EXIT(logout, 0);
        QVERIFY(logout.json()["signedIn"] == false);
        QVERIFY(!QFileInfo::exists(sessionFile()));
        QVERIFY(runDiag({"account", "status"}).json()["signedIn"] == false);
    }

    // The window is signed in; qem_diag, run beside it, refreshes the shared
    // session and spends the window's refresh token. The window's next
    // refresh takes the token qem_diag saved, and what it saves in turn
    // serves qem_diag's next run.
    void aRefreshByQemDiagLeavesTheWindowSignedIn() {
        QDateTime now = QDateTime::currentDateTime();
        BackendClient client(qem_test::shortBackendOptions());
        Telemetry telemetry;
        AccountSession window(client, telemetry,
                              {QFileInfo(sessionFile()).absolutePath(), [&now] { return now; }, false});
        client.configure(qem_test::cloudConfigOf(m_backend),
                         QStringLiteral("0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b"));
        client.setAccountTokens(&window);
        qem_test::await(
            window.signIn(QString::fromStdString(kAlice), QString::fromStdString(kAlicePassword)));

        const auto first = runDiag({"account", "status"});
        QEM_VERIFY_EXIT(first, 0);
        QVERIFY(first.json()["signedIn"] == true);
        now = now.addSecs(3600);
        QVERIFY(qem_test::await(window.validAccessToken()));
        QVERIFY(window.isSignedIn());
        QVERIFY(!window.endedNotice());
        const auto second = runDiag({"account", "status"});
        QEM_VERIFY_EXIT(second, 0);
        QVERIFY(second.json()["signedIn"] == true);
    }

    // Alice's session is saved and a report of hers waits in Envois; a staff
    // member signs in as Bob on the same PC. Her report goes out under her
    // account or stays kept for her: never under Bob's token.
    void aLoginAsAnotherUserNeverSendsThePreviousUsersKeptCalls() {
        const auto alice =
            runDiag({"account", "login", "--email", QString::fromStdString(kAlice), "--password-stdin"},
                    QByteArray::fromStdString(kAlicePassword) + "\n");
        QEM_VERIFY_EXIT(alice, 0);
        const QString aliceId = *userIdFromToken(QString::fromStdString(m_backend.signIn(kAlice).access));
        const ordered_json report{{"p", {{"vin", "VF1AAAAA555777999"}, {"dtcs", {"P0171"}}}}};
        QVERIFY(KeptCalls().keep({QStringLiteral("report_dtc"), aliceId, report}));
        qem_test::clearDeliveries(m_backend);
        // Bob's profile comes slowly: his token is there well before his account.
        m_backend.setFault("/rest/v1/profiles", qem_backend::Fault{0, {}, "application/json", 800ms});
        m_backend.setFault("/rest/v1/rpc/report_install",
                           qem_backend::Fault{0, {}, "application/json", 300ms});

        const auto bob =
            runDiag({"account", "login", "--email", QString::fromStdString(kBob), "--password-stdin"},
                    QByteArray::fromStdString(kBobPassword) + "\n");
        m_backend.clearFaults();
        QEM_VERIFY_EXIT(bob, 0);
        QVERIFY(bob.json()["email"] == kBob);
        const auto calls = m_backend.rpcCalls();
        const auto sent = std::count_if(calls.begin(), calls.end(),
                                        [](const auto& call) { return call.fn == "report_dtc"; });
        for (const auto& call : calls)
            if (call.fn == "report_dtc")
                QCOMPARE(QString::fromStdString(call.user.value_or("nobody")), aliceId);
        QStringList kept;
        for (const QString& path : KeptCalls::files())
            if (const auto call = KeptCalls::read(path).call; call && call->fn == "report_dtc")
                kept << call->user;
        QCOMPARE(sent + kept.size(), 1);
        QVERIFY(kept.isEmpty() || kept == QStringList{aliceId});
    }

    void loginFailures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password fr") << "fr" << false << "E-mail ou mot de passe incorrect.";
        QTest::newRow("wrong password en") << "en" << false << "Incorrect e-mail or password.";
        QTest::newRow("offline en") << "en" << true << "No Internet connection.";
    }
    void loginFailures() {
        QFETCH(QString, language);
        QFETCH(bool, offline);
        QFETCH(QString, message);
        m_backend.setRefusing(offline);
        const auto run =
            runDiag({"account", "login", "--email", "alice@qem.test", "--password-stdin", "--lang", language},
                    offline ? QByteArray::fromStdString(kAlicePassword) : QByteArray("wrong\n"));
        QEM_VERIFY_EXIT(run, 1);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFileInfo::exists(sessionFile()));
    }

    void badUsageExitsWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no action") << QStringList{"account"} << "login, status ou logout";
        QTest::newRow("unknown action") << QStringList{"account", "whoami"} << "whoami";
        QTest::newRow("password on the command line")
            << QStringList{"account", "login", "--email", "a@b.fr"} << "--password-stdin";
        QTest::newRow("e-mail with status")
            << QStringList{"account", "status", "--email", "a@b.fr"} << "--email";
    }
    void badUsageExitsWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const auto run = runDiag(arguments);
        QEM_VERIFY_EXIT(run, 2);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
    }

    void helpExplainsTheAccountCommand() {
        const auto run = runDiag({"account", "--help", "--lang", "en"});
        QEM_VERIFY_EXIT(run, 0);
        for (const char* expected :
             {"account login --email ADDRESS --password-stdin", "status", "logout", "\"staff\"", "no token"})
            QVERIFY2(run.out.contains(expected), expected);
        QVERIFY(runDiag({"--help"}).out.contains("account"));
    }
};

QEM_TEST_MAIN(TestQemDiagAccount)
#include "test_qem_diag_account.moc"
