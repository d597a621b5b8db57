#include "../recording/log_fixtures.h"
#include "backend_fixture.h"
#include "cloud/cloud_config.h"
#include "desktop_standins.h"
#include "diag_process.h"
#include "recording/log_store.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using json = nlohmann::ordered_json;
using qem_test::runDiag;

namespace {
using qem_test::kAlice;
using qem_test::kAlicePassword;
} // namespace

// qem_diag send, as a script runs it: the local backend for a signed-in
// account, stand-ins for the desktop's mail helpers otherwise.
class TestQemDiagSend : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;
    QTemporaryDir m_configFolder;
    std::unique_ptr<qem_test::DesktopStandIns> m_desktop;
    LogInfo m_log;

    QString sessionFile() const {
        return QDir::homePath() + QStringLiteral("/.local/share/QEM Zezidevevav/QEM Zoro/session.json");
    }
    void signIn() {
        const auto login =
            runDiag({"account", "login", "--email", QString::fromStdString(kAlice), "--password-stdin"},
                    QByteArray::fromStdString(kAlicePassword) + "\n");
        QEM_VERIFY_EXIT(login, 0);
    }
    bool listedAsSent() {
        LogStore logs;
        logs.reload();
        return !logs.logs().isEmpty() && logs.logs().first().sent;
    }
    std::vector<qem_backend::RpcCall> callsOf(const std::string& fn) const {
        std::vector<qem_backend::RpcCall> calls;
        for (const auto& call : m_backend.rpcCalls())
            if (call.fn == fn)
                calls.push_back(call);
        return calls;
    }

private slots:
    void initTestCase() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, kAlicePassword, "Alice Martin", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
        m_desktop = std::make_unique<qem_test::DesktopStandIns>();
    }

    void init() {
        qem_test::clearDataFolder();
        QFile::remove(sessionFile());
        qem_test::clearDeliveries(m_backend);
        m_desktop->reset();
        LogStore logs;
        m_log = logs.writeLogNow(qem_test::sampleDrive());
    }

    // Each way a log leaves, with what a script reads and what a person reads.
    void deliversAndSaysHow_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("mailProgram");
        QTest::addColumn<QString>("failingPath"); // answers 500 when set
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // the start of stderr's last line(s)
        QTest::newRow("signed in") << true << "thunderbird.desktop"
                                   << ""
                                   << "fr"
                                   << "cloud" << 0
                                   << "Bilan envoyé à QEM Zezidevevav. Nous revenons vers vous rapidement.";
        QTest::newRow("announcement refused")
            << true << "thunderbird.desktop"
            << "/rest/v1/rpc/report_diag"
            << "en"
            << "attached" << 0
            << "Direct sending to QEM failed (server error 500): sending by e-mail instead.\n"
               "The e-mail is ready with the file attached.";
        QTest::newRow("signed out, attached") << false << "thunderbird.desktop"
                                              << ""
                                              << "fr"
                                              << "attached" << 0 << "Le mail est prêt avec le fichier joint.";
        QTest::newRow("signed out, by hand")
            << false << ""
            << ""
            << "en"
            << "manual" << 1 << "Your e-mail software cannot attach the file automatically.";
    }
    void deliversAndSaysHow() {
        QFETCH(bool, signedIn);
        QFETCH(QString, mailProgram);
        QFETCH(QString, failingPath);
        QFETCH(QString, language);
        QFETCH(QString, result);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        if (signedIn)
            signIn();
        m_desktop->setMailProgram(mailProgram);
        if (!failingPath.isEmpty())
            m_backend.setFault(failingPath.toStdString(), qem_backend::Fault::answer(500, R"({"m":1})"));

        const auto run = runDiag(
            {"send", QFileInfo(m_log.path).fileName(), "--message", " Trou à froid ", "--lang", language});
        QEM_VERIFY_EXIT(run, exitCode);
        const json out = run.json();
        QCOMPARE(QString::fromStdString(out["result"].get<std::string>()), result);
        QCOMPARE(QString::fromStdString(out["log"].get<std::string>()), m_log.path);
        const bool sent = result != QLatin1String("manual");
        QCOMPARE(out["sent"].get<bool>(), sent);
        QCOMPARE(listedAsSent(), sent);
        QCOMPARE(out["directError"].is_null(), failingPath.isEmpty());
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));

        const auto announced = callsOf("report_diag");
        // A refused announcement never reached the procedure.
        QCOMPARE(announced.size(), std::size_t(signedIn && failingPath.isEmpty() ? 1 : 0));
        if (!announced.empty()) {
            QCOMPARE(announced[0].body["p"]["message"].get<std::string>(), std::string("Trou à froid"));
            // The delivery's event left before the tool ended.
            bool told = false;
            for (const auto& call : callsOf("report_events"))
                for (const auto& event : call.body["p"]["events"])
                    told = told || (event["event"] == "envoi_bilan" && event["data"]["mode"] == "direct");
            QVERIFY(told);
        }
        if (!signedIn && mailProgram.isEmpty()) {
            // Signed out, the description has nowhere to go: the tool says so.
            QVERIFY(run.errText().contains(QStringLiteral("without the description")));
            // The mailto: address (through xdg-open, left to run) and the folder.
            QTRY_COMPARE(m_desktop->calls(QStringLiteral("xdg-open")).size(), 2);
        }
    }

    // The log is named by its path, as `logs` prints it, or by its file name.
    void theLogIsFoundByPathOrName_data() {
        QTest::addColumn<bool>("byPath");
        QTest::newRow("path") << true;
        QTest::newRow("file name") << false;
    }
    void theLogIsFoundByPathOrName() {
        QFETCH(bool, byPath);
        const auto run = runDiag({"send", byPath ? m_log.path : QFileInfo(m_log.path).fileName()});
        QEM_VERIFY_EXIT(run, 0);
        QCOMPARE(QString::fromStdString(run.json()["log"].get<std::string>()), m_log.path);
    }

    // A log that is not whole, or a link in place of one, is refused before
    // it leaves: exit 1, the reason on stderr, nothing uploaded or marked.
    void aDamagedOrLinkedLogIsRefused_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("message");
        QTest::newRow("truncated") << false << "est endommagé ou incomplet : il n'est pas envoyé.";
        QTest::newRow("symbolic link") << true << "n'est pas un log du dossier Logs : il n'est pas envoyé.";
    }
    void aDamagedOrLinkedLogIsRefused() {
        QFETCH(bool, link);
        QFETCH(QString, message);
        signIn();
        const QByteArray whole = qem_test::readFile(m_log.path);
        QTemporaryDir elsewhere;
        if (link) {
            const QString target = elsewhere.filePath(QStringLiteral("other.qemlog"));
            qem_test::writeFile(target, whole);
            QVERIFY(QFile::remove(m_log.path));
            QVERIFY(QFile::link(target, m_log.path));
        } else {
            qem_test::writeFile(m_log.path, whole.left(whole.size() / 2));
        }
        const auto run = runDiag({"send", QFileInfo(m_log.path).fileName(), "--lang", "fr"});
        QEM_VERIFY_EXIT(run, 1);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(m_backend.objects().empty());
        QVERIFY(callsOf("report_diag").empty());
        QVERIFY(!listedAsSent());
    }

    void aLogNotFoundFailsWithOne() {
        const auto run = runDiag({"send", "QEM_nothing.qemlog"});
        QEM_VERIFY_EXIT(run, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.errText().contains(QStringLiteral("Log introuvable : QEM_nothing.qemlog")),
                 qPrintable(run.errText()));
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
    }

    void badUsageExitsWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no log") << QStringList{"send"} << "log manquant";
        QTest::newRow("two logs") << QStringList{"send", "a.qemlog", "b.qemlog"} << "b.qemlog";
        QTest::newRow("message elsewhere") << QStringList{"logs", "--message", "x"} << "--message";
        QTest::newRow("message without text") << QStringList{"send", "a.qemlog", "--message"} << "--message";
    }
    void badUsageExitsWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const auto run = runDiag(arguments);
        QEM_VERIFY_EXIT(run, 2);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
    }

    void helpDescribesTheCommand() {
        const auto general = runDiag({"--help", "--lang", "en"});
        QEM_VERIFY_EXIT(general, 0);
        QVERIFY(general.out.contains("  send     sends a saved log to QEM (or by e-mail)"));
        const auto own = runDiag({"send", "--help"});
        QEM_VERIFY_EXIT(own, 0);
        QVERIFY(own.out.contains("send LOG [--message TEXTE]"));
        QVERIFY(own.out.contains("\"directError\""));
    }
};

QEM_TEST_MAIN(TestQemDiagSend)
#include "test_qem_diag_send.moc"
