#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "core/error_journal.h"
#include "core/journals.h"
#include "core/texts.h"
#include "secret_scan.h"
#include "test_files.h"
#include "test_main.h"

#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <set>
#include <unistd.h>

using qem_backend::Fault;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(qem_backend::Fault)

namespace {

const QString kInstallId = QStringLiteral("5b0c6f4e-8a2d-4c1e-b3f7-9d2a4e6c8b10");
using qem_test::kAlice;
const std::string kBruno = "bruno@qem.test";

QString envoisPath() {
    return qem_test::dataFilePath(QStringLiteral("Envois"));
}

// The kept files' names, in name order.
QStringList keptFiles() {
    return QDir(envoisPath()).entryList(QDir::Files, QDir::Name);
}

ordered_json keptContent(const QString& name) {
    return ordered_json::parse(qem_test::readFile(envoisPath() + u'/' + name).toStdString());
}

// 60,000 nested arrays: what a recursive copy or write of a JSON value cannot survive.
QByteArray deepJson() {
    return QByteArray(60000, '[') + QByteArray(60000, ']');
}

// A fixed clock that the test moves on.
struct TestClock {
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point(std::chrono::microseconds(1741352709123456));
};

} // namespace

class TestKeptCalls : public QObject {
    Q_OBJECT

    LocalBackend m_backend;

    // A client whose backend is out of reach (connection refused), with a fixed clock.
    struct Offline {
        TestClock clock;
        qem_test::TestAccount account;
        BackendClient client;
        Offline(TestKeptCalls& test, const std::string& email, KeptCallLimits limits = {})
            : client(BackendClient::Options{qem_test::shortBackendOptions(1500ms, 600ms).timings, limits,
                                            [this] {
                                                return clock.now;
                                            }}) {
            CloudConfig config = qem_test::cloudConfigOf(test.m_backend);
            config.url = qem_test::closedPortUrl();
            client.configure(config, kInstallId);
            account.signIn(test.m_backend, email);
            client.setAccountTokens(&account);
        }
        // Calls `fn` once per microsecond, each kept.
        void keep(const QStringList& functions) {
            for (const QString& fn : functions) {
                clock.now += std::chrono::microseconds(1);
                qem_test::await(client.callRpc(fn, {{"fn", fn.toStdString()}}));
            }
        }
    };

    struct Online {
        qem_test::TestAccount account;
        BackendClient client;
        Online(TestKeptCalls& test, const std::string& email)
            : client(qem_test::shortBackendOptions(1500ms, 600ms)) {
            client.configure(qem_test::cloudConfigOf(test.m_backend), kInstallId);
            account.signIn(test.m_backend, email);
            client.setAccountTokens(&account);
        }
    };

    // The procedures the backend received, in order.
    QStringList sentFunctions() const {
        QStringList functions;
        for (const auto& call : m_backend.rpcCalls())
            functions << QString::fromStdString(call.fn);
        return functions;
    }

private slots:
    void initTestCase() {
        qem_test::LogCapture::start();
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, "Alice-passw0rd!", "Alice", "", false, true});
        m_backend.addUser({{}, kBruno, "Bruno-passw0rd!", "Bruno", "", false, true});
    }

    void init() {
        finishErrorJournal();
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_backend.clearFaults();
        m_backend.clearRequests();
        m_backend.withState([](qem_backend::State& state) {
            state.rpcCalls.clear();
            return 0;
        });
    }

    void cleanup() {
        const QStringList leaks = qem_test::secretLeaks(qEnvironmentVariable("HOME"), m_backend.secrets());
        qem_test::LogCapture::clear();
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u' ')));
    }

    void callWhileOfflineIsKeptOnceForItsUser() {
        Offline offline(*this, kAlice);
        QVERIFY(!qem_test::await(offline.client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}})));
        const QStringList files = keptFiles();
        QCOMPARE(files, QStringList{QStringLiteral("1741352709123456-000_report_dtc.json")});
        const ordered_json content = keptContent(files.front());
        // The call's request id is kept with it, so that its replay is known as the same call.
        const std::string requestId = content["body"]["p"].value("request_id", "");
        QVERIFY2(QUuid::fromString(QString::fromStdString(requestId)).version() == QUuid::Random,
                 requestId.c_str());
        const ordered_json expected = {{"fn", "report_dtc"},
                                       {"body",
                                        {{"p",
                                          {{"vin", "VF1"},
                                           {"install_id", kInstallId.toStdString()},
                                           {"app_version", "1.0.0"},
                                           {"platform", "pc"},
                                           {"request_id", requestId}}}}},
                                       {"user", offline.account.userId->toStdString()}};
        QCOMPARE(content.dump(), expected.dump());
    }

    void nothingIsKeptWhenNotAskedOrNotSignedIn() {
        Offline offline(*this, kAlice);
        qem_test::await(offline.client.callRpc(QStringLiteral("report_install"), {{"os", "x"}}, false));
        offline.account.signOut();
        qem_test::await(offline.client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}}));
        QVERIFY(!QFileInfo::exists(envoisPath()));
    }

    void strictCallKeptWhenAskedStillFails() {
        Offline offline(*this, kAlice);
        bool failed = false;
        try {
            qem_test::await(
                offline.client.callRpcStrict(QStringLiteral("report_diag"), {{"vin", "VF1"}}, true));
        } catch (const BackendError& e) {
            failed = e.kind() == BackendFailure::socket;
        }
        QVERIFY(failed);
        QCOMPARE(keptFiles(), QStringList{QStringLiteral("1741352709123456-000_report_diag.json")});

        // Refused by the backend: it may have seen the call, so nothing is kept.
        qem_test::clearDataFolder();
        Online online(*this, kAlice);
        m_backend.setFault("/rest/v1/rpc/report_diag", Fault::answer(500, R"({"message":"boom"})"));
        failed = false;
        try {
            qem_test::await(
                online.client.callRpcStrict(QStringLiteral("report_diag"), {{"vin", "VF1"}}, true));
        } catch (const BackendError& e) {
            failed = e.status() == 500;
        }
        QVERIFY(failed);
        QVERIFY(!QFileInfo::exists(envoisPath()));
    }

    void refreshThatCannotReachTheBackendKeepsTheCall() {
        Online online(*this, kAlice);
        online.account.tokenFailure = BackendFailure::socket;
        qem_test::await(
            online.client.callRpc(QStringLiteral("report_events"), {{"events", ordered_json::array()}}));
        QCOMPARE(keptFiles().size(), 1);
        QVERIFY(m_backend.requests().empty());
    }

    void namesNeverCollideAndSortInCallOrder() {
        Offline offline(*this, kAlice);
        // Three calls within the same microsecond, then one later.
        for (const char* fn : {"report_dtc", "report_dtc", "report_connection"})
            qem_test::await(offline.client.callRpc(QString::fromLatin1(fn), {}));
        offline.clock.now += std::chrono::microseconds(1);
        qem_test::await(offline.client.callRpc(QStringLiteral("report_dtc"), {}));
        QCOMPARE(keptFiles(), (QStringList{QStringLiteral("1741352709123456-000_report_dtc.json"),
                                           QStringLiteral("1741352709123456-001_report_dtc.json"),
                                           QStringLiteral("1741352709123456-002_report_connection.json"),
                                           QStringLiteral("1741352709123457-000_report_dtc.json")}));
    }

    void replaySendsOldestFirstAndDropsAnUnreadableFile() {
        Offline offline(*this, kAlice);
        offline.keep(
            {QStringLiteral("report_one"), QStringLiteral("report_two"), QStringLiteral("report_three")});
        const QStringList files = keptFiles();
        QCOMPARE(files.size(), 3);
        qem_test::writeFile(envoisPath() + u'/' + files[1], "{\"fn\": \"report_two\", \"body\": ");
        const std::string firstId = keptContent(files[0])["body"]["p"]["request_id"];

        Online online(*this, kAlice);
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(sentFunctions(),
                 (QStringList{QStringLiteral("report_one"), QStringLiteral("report_three")}));
        QVERIFY(keptFiles().isEmpty());
        // Each body went as it was kept, "p" and all.
        QCOMPARE(m_backend.rpcCalls().front().body.dump(),
                 ordered_json::parse(R"({"p":{"fn":"report_one","install_id":")" + kInstallId.toStdString() +
                                     R"(","app_version":"1.0.0","platform":"pc","request_id":")" + firstId +
                                     R"("}})")
                     .dump());
    }

    // Calls sent whose files the folder will not let go (read-only): sent
    // once by this run however often it replays, and said once.
    void aFolderThatKeepsItsFilesIsSaidOnceAndNotResent() {
        Offline offline(*this, kAlice);
        offline.keep({QStringLiteral("report_one"), QStringLiteral("report_two")});
        // Root deletes in a read-only folder: an immutable one stands in for it there.
        const bool root = geteuid() == 0;
        const QString tool = root ? QStringLiteral("chattr") : QStringLiteral("chmod");
        const auto set = [&tool](const QString& mode) {
            return QProcess::execute(tool, {mode, envoisPath()});
        };
        if (set(root ? QStringLiteral("+i") : QStringLiteral("555")) != 0)
            QSKIP("the Envois folder cannot be made read-only here");
        struct Unlock {
            std::function<void()> run;
            ~Unlock() { run(); }
        } unlockAtEnd{[&] {
            set(root ? QStringLiteral("-i") : QStringLiteral("755"));
        }};

        Online online(*this, kAlice);
        qem_test::await(online.client.replayPendingCalls());
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(sentFunctions(), (QStringList{QStringLiteral("report_one"), QStringLiteral("report_two")}));
        QCOMPARE(keptFiles().size(), 2);
        const QString journal = readJournal(QLatin1String(kErrorsJournal));
        QCOMPARE(journal.count(QStringLiteral("Envois : un appel envoyé ne peut pas être retiré")), 1);
    }

    void replayWithTheNetworkDownKeepsEverything() {
        Offline offline(*this, kAlice);
        offline.keep(
            {QStringLiteral("report_one"), QStringLiteral("report_two"), QStringLiteral("report_three")});
        const QStringList before = keptFiles();
        qem_test::await(offline.client.replayPendingCalls());
        QCOMPARE(keptFiles(), before);
        QVERIFY(m_backend.requests().empty());
    }

    void replayAnswerToTheMiddleCall_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("left");
        const QStringList stopped{QStringLiteral("report_one")};
        const QStringList through{QStringLiteral("report_one"), QStringLiteral("report_three")};
        Fault late, reset;
        late.delay = 3s;
        reset.reset = true;
        QTest::newRow("500 stops") << Fault::answer(500, "{}") << stopped << 2;
        QTest::newRow("503 html stops") << Fault::htmlPage(503, "maintenance") << stopped << 2;
        QTest::newRow("401 stops") << Fault::answer(401, R"({"message":"JWT expired"})") << stopped << 2;
        QTest::newRow("408 stops") << Fault::answer(408, "{}") << stopped << 2;
        QTest::newRow("429 stops") << Fault::answer(429, "{}") << stopped << 2;
        QTest::newRow("302 stops") << Fault::answer(302, "") << stopped << 2;
        QTest::newRow("time-out stops") << late << stopped << 2;
        QTest::newRow("reset stops") << reset << stopped << 2;
        QTest::newRow("400 deletes") << Fault::answer(400, R"({"message":"bad"})") << through << 0;
        QTest::newRow("404 deletes") << Fault::answer(404, "{}") << through << 0;
        QTest::newRow("409 deletes") << Fault::answer(409, "{}") << through << 0;
        QTest::newRow("2xx not json is sent") << Fault::htmlPage(200, "ok") << through << 0;
    }
    void replayAnswerToTheMiddleCall() {
        QFETCH(Fault, fault);
        QFETCH(QStringList, sent);
        QFETCH(int, left);
        Offline offline(*this, kAlice);
        offline.keep(
            {QStringLiteral("report_one"), QStringLiteral("report_two"), QStringLiteral("report_three")});
        const QStringList files = keptFiles();
        m_backend.setFault("/rest/v1/rpc/report_two", fault);

        Online online(*this, kAlice);
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(sentFunctions(), sent);
        QCOMPARE(keptFiles(), files.mid(files.size() - left));
    }

    void replayWithoutAValidTokenKeepsEverything() {
        Offline offline(*this, kAlice);
        offline.keep({QStringLiteral("report_one"), QStringLiteral("report_two")});
        Online online(*this, kAlice);
        online.account.token.reset(); // the refresh failed: session expired
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(keptFiles().size(), 2);
        QVERIFY(m_backend.requests().empty());
    }

    void replaySendsOnlyTheSignedInUsersCalls() {
        Offline alice(*this, kAlice);
        alice.keep({QStringLiteral("report_alice")});
        Offline bruno(*this, kBruno);
        bruno.clock.now += std::chrono::seconds(1);
        bruno.keep({QStringLiteral("report_bruno")});

        Online online(*this, kBruno);
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(sentFunctions(), QStringList{QStringLiteral("report_bruno")});
        QCOMPARE(m_backend.rpcCalls().front().user, online.account.userId->toStdString());
        QCOMPARE(keptFiles().size(), 1);
        QVERIFY(keptFiles().front().endsWith(QStringLiteral("_report_alice.json")));
    }

    // The account says Alice while the token already is Bruno's (a sign-in
    // half done): neither her kept call nor a new call of hers goes out.
    void aCallGoesOutOnlyUnderItsOwnUsersToken_data() {
        QTest::addColumn<bool>("replay");
        QTest::newRow("kept call replayed") << true;
        QTest::newRow("new call") << false;
    }

    void aCallGoesOutOnlyUnderItsOwnUsersToken() {
        QFETCH(bool, replay);
        Online online(*this, kAlice);
        if (replay) {
            Offline alice(*this, kAlice);
            alice.keep({QStringLiteral("report_dtc")});
        }
        const QString aliceId = *online.account.userId;
        online.account.token = QString::fromStdString(m_backend.signIn(kBruno).access);
        if (replay)
            qem_test::await(online.client.replayPendingCalls());
        else
            QVERIFY(!qem_test::await(online.client.callRpc(QStringLiteral("report_dtc"), {{"vin", "X"}})));
        QCOMPARE(sentFunctions(), QStringList());
        // Kept for her, whether it was kept before or just now.
        QCOMPARE(keptFiles().size(), 1);
        QCOMPARE(KeptCalls::read(envoisPath() + u'/' + keptFiles().front()).call->user, aliceId);
        // Once her token is back, it goes, under her account.
        online.account.signIn(m_backend, kAlice);
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(sentFunctions(), QStringList{QStringLiteral("report_dtc")});
        QCOMPARE(m_backend.rpcCalls().front().user, aliceId.toStdString());
    }

    // The backend receives and carries out a report, then the connection
    // drops before its answer: whether the network layer sends it again at
    // once or the call is kept and replayed, the report is carried out once.
    void aResetAfterTheBackendReceivedACallDeliversItOnce_data() {
        QTest::addColumn<int>("resets");
        QTest::newRow("one reset") << 1;
        QTest::newRow("two resets in a row") << 2;
    }

    void aResetAfterTheBackendReceivedACallDeliversItOnce() {
        QFETCH(int, resets);
        Online online(*this, kAlice);
        qem_backend::Fault reset;
        reset.resetAfterRoute = true;
        reset.times = resets;
        m_backend.setFault("/rest/v1/rpc/report_dtc", reset);
        // A car of its own per row: the database keeps the rows of the others.
        const std::string vin = "VF1RESET" + std::to_string(resets);
        qem_test::await(online.client.callRpc(QStringLiteral("report_dtc"), {{"vin", vin}}));
        for (int i = 0; i < resets && !keptFiles().isEmpty(); ++i)
            qem_test::await(online.client.replayPendingCalls());

        std::set<std::string> ids;
        int sent = 0;
        for (const auto& request : m_backend.requests())
            if (request.path == "/rest/v1/rpc/report_dtc") {
                ++sent;
                ids.insert(ordered_json::parse(request.body)["p"]["request_id"].get<std::string>());
            }
        QVERIFY2(sent > resets, qPrintable(QString::number(sent)));
        QCOMPARE(ids.size(), std::size_t(1));
        // Each delivery reached the procedure; the database stored the report once.
        QCOMPARE(sentFunctions(), QStringList(sent, QStringLiteral("report_dtc")));
        const std::vector<qem_backend::Row> stored = m_backend.sql(
            "select count(*)::text from public.dtc_reports where user_id::text = $1 and vin = $2",
            {online.account.userId->toStdString(), vin});
        QCOMPARE(QString::fromStdString(stored.at(0).at(0).value_or("none")), QStringLiteral("1"));
        QVERIFY(keptFiles().isEmpty());
    }

    void tamperedFilesAreDeletedUnsent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("procedure name naming another path")
            << QByteArray(R"({"fn":"../../auth/v1/logout","body":{"p":{}},"user":"USER"})");
        QTest::newRow("no user") << QByteArray(R"({"fn":"report_dtc","body":{"p":{}}})");
        QTest::newRow("body not an object") << QByteArray(R"({"fn":"report_dtc","body":"x","user":"USER"})");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("not json") << QByteArray("\xff\xfe");
        QTest::newRow("nested 60,000 deep")
            << "{\"fn\":\"report_dtc\",\"user\":\"USER\",\"body\":{\"p\":" + deepJson() + "}}";
    }
    void tamperedFilesAreDeletedUnsent() {
        QFETCH(QByteArray, content);
        Online online(*this, kAlice);
        content.replace("USER", online.account.userId->toUtf8());
        qem_test::writeFile(envoisPath() + QStringLiteral("/1741352709123456-000_report_dtc.json"), content);
        qem_test::await(online.client.replayPendingCalls());
        QVERIFY(keptFiles().isEmpty());
        QVERIFY(m_backend.requests().empty());
    }

    void oneReplayAtATime() {
        Offline offline(*this, kAlice);
        offline.keep({QStringLiteral("report_one"), QStringLiteral("report_two")});
        Fault slow;
        slow.delay = 300ms;
        m_backend.setFault("/rest/v1/rpc/report_one", slow);
        Online online(*this, kAlice);
        qem_test::Started first(online.client.replayPendingCalls());
        QVERIFY(online.client.isReplaying());
        qem_test::await(online.client.replayPendingCalls()); // returns at once
        QVERIFY(!first.done());
        QTRY_VERIFY(first.done());
        QCOMPARE(sentFunctions(), (QStringList{QStringLiteral("report_one"), QStringLiteral("report_two")}));
        QVERIFY(!online.client.isReplaying());
        QVERIFY(keptFiles().isEmpty());
    }

    void replayWhenNotUsableTouchesNothing() {
        Offline offline(*this, kAlice);
        offline.keep({QStringLiteral("report_one")});
        Online online(*this, kAlice);
        online.account.signOut();
        qem_test::await(online.client.replayPendingCalls());
        QCOMPARE(keptFiles().size(), 1);
        QVERIFY(m_backend.requests().empty());
    }

    void folderBoundDropsOldestEventBatchesNeverReports() {
        Offline offline(*this, kAlice, KeptCallLimits{4, 1024 * 1024});
        offline.keep({QStringLiteral("report_events"), QStringLiteral("report_dtc"),
                      QStringLiteral("report_events"), QStringLiteral("report_diag")});
        const QStringList full = keptFiles();
        QCOMPARE(full.size(), 4);
        // A fifth call: the oldest event batch makes room.
        offline.keep({QStringLiteral("report_connection")});
        QStringList expected = full.mid(1);
        expected << keptFiles().back();
        QCOMPARE(keptFiles(), expected);
        QVERIFY(keptFiles().back().endsWith(QStringLiteral("_report_connection.json")));
        // Then the other one; after that only reports are left and a report still goes in.
        offline.keep({QStringLiteral("report_debug")});
        offline.keep({QStringLiteral("report_dtc")});
        QCOMPARE(keptFiles().size(), 5);
        for (const QString& name : keptFiles())
            QVERIFY2(!name.endsWith(QStringLiteral("_report_events.json")), qPrintable(name));
        // An event batch finding only reports is not kept.
        offline.keep({QStringLiteral("report_events")});
        QCOMPARE(keptFiles().size(), 5);
    }

    void folderBoundInBytes() {
        Offline offline(*this, kAlice, KeptCallLimits{100, 450});
        offline.keep({QStringLiteral("report_events"), QStringLiteral("report_events"),
                      QStringLiteral("report_events")});
        qint64 total = 0;
        for (const QFileInfo& file : QDir(envoisPath()).entryInfoList(QDir::Files))
            total += file.size();
        QVERIFY(total <= 450);
        QVERIFY(keptFiles().size() < 3);
        QVERIFY(keptFiles().back().startsWith(QStringLiteral("1741352709123459-"))); // the newest stays
    }
};

QEM_TEST_MAIN(TestKeptCalls)
#include "test_kept_calls.moc"
