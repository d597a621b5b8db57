#include "backend_fixture.h"
#include "diag_process.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>

using json = nlohmann::ordered_json;
using qem_test::runDiag;

namespace {
const std::string kDana = "dana@qem.test";
const std::string kDanaPassword = "Dana-passw0rd!";
} // namespace

// qem_diag inbox against the local backend, as the shop's staff run it.
class TestQemDiagInbox : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;
    QTemporaryDir m_configFolder;
    std::string m_aliceId;
    std::string m_bobId;

    QString sessionFile() const {
        return QDir::homePath() + QStringLiteral("/.local/share/QEM Zezidevevav/QEM Zoro/session.json");
    }
    void signIn(const std::string& email, const std::string& password) {
        const auto login =
            runDiag({"account", "login", "--email", QString::fromStdString(email), "--password-stdin"},
                    QByteArray::fromStdString(password) + "\n");
        QEM_VERIFY_EXIT(login, 0);
    }
    int storageReads() const {
        int count = 0;
        for (const auto& request : m_backend.requests())
            count += request.path.rfind("/storage/v1/object/authenticated/", 0) == 0;
        return count;
    }

private slots:
    void initTestCase() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kDana, kDanaPassword, "Dana", "", true, true});
        m_aliceId = m_backend.addUser(
            {{}, qem_test::kAlice, qem_test::kAlicePassword, "Alice Martin", "", false, true});
        m_bobId =
            m_backend.addUser({{}, qem_test::kBob, qem_test::kBobPassword, "Bob Durand", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
    }
    void init() {
        qem_test::clearDataFolder();
        QFile::remove(sessionFile());
        qem_test::clearDeliveries(m_backend);
        m_backend.sql("delete from public.diag_submissions");
        m_backend.clearRequests();
    }

    void staffListAndDownload() {
        qem_test::addInboxReport(m_backend, m_aliceId, "a.qemlog", "AAAA", "vu");
        const long long bobs = qem_test::addInboxReport(m_backend, m_bobId, "b.qemlog", "sealed log bytes");
        signIn(kDana, kDanaPassword);
        const auto list = runDiag({"inbox"});
        QEM_VERIFY_EXIT(list, 0);
        const json listed = list.json();
        QCOMPARE(listed["reports"].size(), std::size_t(2));
        QCOMPARE(listed["new"].get<int>(), 1);
        const json& first = listed["reports"][0];
        QCOMPARE(first["id"].get<long long>(), bobs);
        QCOMPARE(first["customer"].get<std::string>(), std::string("Bob Durand"));
        QCOMPARE(first["email"].get<std::string>(), qem_test::kBob);
        QCOMPARE(first["status"].get<std::string>(), std::string("nouveau"));
        QCOMPARE(first["summary"]["durationS"].get<int>(), 754);
        QVERIFY(first["downloaded"] == false);
        QCOMPARE(listed["reports"][1]["customer"].get<std::string>(), std::string("Alice Martin"));

        const auto seen = runDiag({"inbox", "--status", "vu"});
        QEM_VERIFY_EXIT(seen, 0);
        QCOMPARE(seen.json()["reports"].size(), std::size_t(1));

        QTemporaryDir out;
        const auto download = runDiag({"inbox", "--download", QString::number(bobs), "--out", out.path()});
        QEM_VERIFY_EXIT(download, 0);
        const QString copy = QString::fromStdString(download.json()["copy"].get<std::string>());
        const QString kept = QString::fromStdString(download.json()["log"].get<std::string>());
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
        QCOMPARE(qem_test::readFile(copy), QByteArray("sealed log bytes"));
        QCOMPARE(qem_test::readFile(kept), QByteArray("sealed log bytes"));
        QVERIFY(kept.contains(QStringLiteral("/Reçus/")));
        QCOMPARE(qem_test::inboxStatusAt(m_backend, bobs), std::string("vu"));
        QCOMPARE(storageReads(), 1);

        // Again: the kept log is reused and the first copy is left as it is.
        qem_test::writeFile(copy, "edited by hand");
        const auto again = runDiag({"inbox", "--download", QString::number(bobs), "--out", out.path()});
        QEM_VERIFY_EXIT(again, 0);
        const QString second = QString::fromStdString(again.json()["copy"].get<std::string>());
        QVERIFY(second != copy);
        QCOMPARE(qem_test::readFile(copy), QByteArray("edited by hand"));
        QCOMPARE(qem_test::readFile(second), QByteArray("sealed log bytes"));
        QCOMPARE(storageReads(), 1);
        QVERIFY(runDiag({"inbox"}).json()["reports"][0]["downloaded"] == true);
    }

    // Ctrl+C during a stalled download: the command ends, and nothing of the log is left.
    void interruptedDownloadLeavesNothing() {
        const long long id =
            qem_test::addInboxReport(m_backend, m_bobId, "big.qemlog", std::string(256 * 1024, 'L'));
        signIn(kDana, kDanaPassword);
        qem_backend::Fault stall;
        stall.stall = std::chrono::seconds(30);
        m_backend.setFault("/storage/v1/object/authenticated/logs/" + m_bobId + "/big.qemlog", stall);
        QTemporaryDir out;
        QProcess diag;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        diag.setProcessEnvironment(environment);
        diag.start(QStringLiteral(QEM_DIAG_PATH),
                   {"inbox", "--download", QString::number(id), "--out", out.path(), "--lang", "fr"});
        QVERIFY(diag.waitForStarted());
        QByteArray err;
        // Half the log arrives before the stall: progress is told.
        QTRY_VERIFY_WITH_TIMEOUT((err += diag.readAllStandardError()).contains("50 %"), 20000);
        ::kill(pid_t(diag.processId()), SIGINT);
        QVERIFY(diag.waitForFinished(20000));
        err += diag.readAllStandardError();
        m_backend.clearFaults();
        QCOMPARE(diag.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("Requête annulée")), err.constData());
        QVERIFY(diag.readAllStandardOutput().isEmpty());
        QDir received(qem_test::dataFolderPath() + QStringLiteral("/Reçus"));
        QCOMPARE(received.entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("reception.json")});
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(qem_test::inboxStatusAt(m_backend, id), std::string("nouveau"));
    }

    void customersAndStrangersAreTurnedAway_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("customer") << "customer"
                                  << "fr"
                                  << "Réservé à l'équipe QEM";
        QTest::newRow("customer, English") << "customer"
                                           << "en"
                                           << "QEM staff only";
        QTest::newRow("nobody") << "nobody"
                                << "fr"
                                << "Aucun compte QEM connecté";
    }
    void customersAndStrangersAreTurnedAway() {
        QFETCH(QString, who);
        QFETCH(QString, language);
        QFETCH(QString, message);
        qem_test::addInboxReport(m_backend, m_bobId, "b.qemlog", "x");
        if (who == u"customer")
            signIn(qem_test::kAlice, qem_test::kAlicePassword);
        m_backend.clearRequests();
        const auto run = runDiag({"inbox", "--lang", language});
        QEM_VERIFY_EXIT(run, 1);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(run.out.isEmpty());
        for (const auto& request : m_backend.requests())
            QVERIFY2(request.path.find("diag_reports") == std::string::npos, request.target.c_str());
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("download without folder") << QStringList{"inbox", "--download", "3"} << "--out";
        QTest::newRow("folder without download") << QStringList{"inbox", "--out", "/tmp"} << "--download";
        QTest::newRow("not a number") << QStringList{"inbox", "--download", "x", "--out", "/tmp"} << "« x »";
        QTest::newRow("unknown status") << QStringList{"inbox", "--status", "lu"} << "« lu »";
    }
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const auto run = runDiag(arguments + QStringList{"--lang", "fr"});
        QEM_VERIFY_EXIT(run, 2);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
    }
};

QEM_TEST_MAIN(TestQemDiagInbox)
#include "test_qem_diag_inbox.moc"
