/*
 * Checks Telemetry both joined to a client of the local backend, to see what is sent, and alone
 * with a set clock or report sender, to see what is queued. Events wait in a queue until their
 * number, the timer or flushEvents() sends them together as one report_events call. Reports skip
 * the queue and go out one by one, while reportError() produces both an event and a report_debug.
 * Tests watch the queue through queuedEvents() and the sent calls through the backend's record,
 * which init() clears.
 */
#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "test_files.h"
#include "test_main.h"

#include <QRegularExpression>
#include <ctime>

using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {
const QString kInstallId = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b");
using qem_test::kAlice;

// A telemetry that sends through a client of the local backend, and the
// account it sends for (signed in unless the test signs it out).
struct Sending {
    // The order matters: the telemetry points to the client and the client to the account, and
    // destruction runs in reverse, so each is gone before what it points to. The pointers lead
    // into this object, so it must not be copied or moved.
    qem_test::TestAccount account;
    BackendClient client;
    Telemetry telemetry;
    Sending(LocalBackend& backend, Telemetry::Options options) : telemetry(std::move(options)) {
        client.configure(qem_test::cloudConfigOf(backend), kInstallId);
        account.signIn(backend, kAlice);
        client.setAccountTokens(&account);
        telemetry.setBackend(&client);
    }
};

// One hour is longer than any test runs, so the timer stays out of the way and a batch leaves only
// through the event count or an explicit flush.
Telemetry::Options slowTimer() {
    Telemetry::Options options;
    options.timings.flushPeriod = 1h;
    return options;
}

// Returns copies in the order received, so a result does not change when further calls arrive.
std::vector<qem_backend::RpcCall> callsOf(const LocalBackend& backend, const std::string& fn) {
    std::vector<qem_backend::RpcCall> found;
    for (const auto& call : backend.rpcCalls())
        if (call.fn == fn)
            found.push_back(call);
    return found;
}
} // namespace

class TestTelemetry : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    // The id the backend gave Alice when she was added, compared with the user recorded on a call.
    QString m_aliceId;

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_aliceId = QString::fromStdString(
            m_backend.addUser({{}, kAlice, "Alice-passw0rd!", "Alice", "0600000000", false, true}));
    }

    void init() {
        qem_test::clearDataFolder();
        m_backend.clearRequests();
        m_backend.withState([](qem_backend::State& state) { state.rpcCalls.clear(); });
    }

    // --- Sending

    void fortiethEventSendsTheBatchAtOnce() {
        Sending s(m_backend, slowTimer());
        // Stops one event short of a full batch, so the next logEvent() is the one that triggers
        // the sending.
        for (int i = 0; i < Telemetry::kFlushCount - 1; ++i)
            s.telemetry.logEvent(QStringLiteral("onglet"), ordered_json{{"onglet", "logs"}});
        // Gives a batch sent too early time to arrive; without the wait the check below would pass
        // before it was recorded.
        QTest::qWait(100);
        QVERIFY(callsOf(m_backend, "report_events").empty());
        s.telemetry.logEvent(QStringLiteral("demo"));
        // The queue is already empty when logEvent() returns, before the backend has recorded the
        // call, which is why the next line has to wait.
        QVERIFY(s.telemetry.queuedEvents().empty());
        QTRY_COMPARE(callsOf(m_backend, "report_events").size(), size_t(1));

        const auto call = callsOf(m_backend, "report_events").front();
        QCOMPARE(call.user, std::optional(m_aliceId.toStdString()));
        const auto& p = call.body["p"];
        QCOMPARE(p["events"].size(), size_t(Telemetry::kFlushCount));
        QCOMPARE(p["events"].back()["event"].get<std::string>(), std::string("demo"));
        // An event logged without data has no "data" member at all, not a null one.
        QVERIFY(!p["events"].back().contains("data"));
        QCOMPARE(p["events"].front()["data"].dump(), std::string(R"({"onglet":"logs"})"));
        QCOMPARE(p["install_id"].get<std::string>(), kInstallId.toStdString());
        const QString sessionId = QString::fromStdString(p["session_id"].get<std::string>());
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-z]{6}$")).match(sessionId).hasMatch(),
                 qPrintable(sessionId));
        QCOMPARE(sessionId, s.telemetry.sessionId());
    }

    void timerSendsFewerEvents() {
        Telemetry::Options options;
        // Both events are logged before the event loop runs again, so the first tick finds the two
        // together and sends them in one call.
        options.timings.flushPeriod = 50ms;
        Sending s(m_backend, options);
        s.telemetry.logEvent(QStringLiteral("connexion_auto"));
        s.telemetry.logEvent(QStringLiteral("interface_introuvable"));
        QTRY_COMPARE(callsOf(m_backend, "report_events").size(), size_t(1));
        QCOMPARE(callsOf(m_backend, "report_events").front().body["p"]["events"].size(), size_t(2));
        // The timer keeps running; an empty queue sends nothing.
        QTest::qWait(200);
        // The 200 ms wait covers about four periods, none of which may add a call.
        QCOMPARE(callsOf(m_backend, "report_events").size(), size_t(1));
    }

    void eventsWaitWhileSignedOutAndGoAfterSignIn() {
        Sending s(m_backend, slowTimer());
        // Signed out, neither the 45 events nor the explicit flush may send or lose anything, and
        // the report does not reach the backend either.
        s.account.signOut();
        for (int i = 0; i < 45; ++i)
            s.telemetry.logEvent(QStringLiteral("e%1").arg(i));
        qem_test::await(s.telemetry.flushEvents());
        s.telemetry.report(QStringLiteral("report_dtc"), {{"vin", "X"}});
        QTest::qWait(100);
        QVERIFY(m_backend.rpcCalls().empty());
        QCOMPARE(s.telemetry.queuedEvents().size(), size_t(45));

        s.account.signIn(m_backend, kAlice);
        qem_test::await(s.telemetry.flushEvents());
        const auto calls = callsOf(m_backend, "report_events");
        // The whole backlog goes in one call, oldest event first.
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls.front().body["p"]["events"].size(), size_t(45));
        QCOMPARE(calls.front().body["p"]["events"][0]["event"].get<std::string>(), std::string("e0"));
        QVERIFY(s.telemetry.queuedEvents().empty());
    }

    void eventTimesAreUtcWhateverTheZone() {
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", "Europe/Paris");
        // Makes the C library read TZ again; changing the variable alone may leave the former zone
        // in use.
        tzset();
        const QDateTime local(QDate(2025, 7, 1), QTime(15, 0, 0, 5), Qt::LocalTime);
        QCOMPARE(local.offsetFromUtc(), 7200); // the zone really is in effect
        Telemetry telemetry([local] { return local; });
        telemetry.logEvent(QStringLiteral("demo"));
        // Uses the default clock, to show that it too yields UTC and not only the clock passed in
        // above.
        Telemetry systemClock;
        systemClock.logEvent(QStringLiteral("demo"));
        qputenv("TZ", previous);
        tzset();
        // In July Paris is two hours ahead, so 15:00:00.005 local becomes 13:00:00.005Z, with the
        // milliseconds kept.
        QCOMPARE(telemetry.queuedEvents().front()["at"].get<std::string>(),
                 std::string("2025-07-01T13:00:00.005Z"));
        const QString at =
            QString::fromStdString(systemClock.queuedEvents().front()["at"].get<std::string>());
        const QDateTime read = QDateTime::fromString(at, Qt::ISODateWithMs);
        // Local time wrongly marked Z would be one or two hours off, far beyond the 60 seconds
        // allowed for a slow run.
        QVERIFY2(at.endsWith(u'Z') && qAbs(read.secsTo(QDateTime::currentDateTimeUtc())) < 60,
                 qPrintable(at));
    }

    void reportsGoOutWithTheirMembers() {
        Sending s(m_backend, slowTimer());
        s.telemetry.report(QStringLiteral("report_dtc"), {{"vin", "VF1AB000000000001"}, {"mil", true}});
        // A runaway message and stack are cut to the report's limits.
        s.telemetry.reportError(QString(5000, u'e'), QString(20000, u's'));
        QTRY_COMPARE(m_backend.rpcCalls().size(), size_t(2));
        const auto dtc = callsOf(m_backend, "report_dtc").front().body["p"];
        QCOMPARE(dtc["vin"].get<std::string>(), std::string("VF1AB000000000001"));
        QCOMPARE(dtc["mil"].get<bool>(), true);
        QCOMPARE(dtc["platform"].get<std::string>(), std::string("pc"));
        const auto debug = callsOf(m_backend, "report_debug").front().body["p"];
        QCOMPARE(debug["kind"].get<std::string>(), std::string("erreur"));
        // Message and stack are each cut to their own limit and then joined by a newline, so a
        // long message cannot push the stack out.
        QCOMPARE(debug["content"].get<std::string>(), std::string(Telemetry::kDebugErrorLength, 'e') + "\n" +
                                                          std::string(Telemetry::kDebugStackLength, 's'));
        // The queued event has its own limit for the message and carries no stack here. It stays
        // in the queue, which is why only two calls arrived.
        QCOMPARE(s.telemetry.queuedEvents().back()["data"]["message"].get<std::string>(),
                 std::string(Telemetry::kErrorMessageLength, 'e'));
    }

    void sessionIdIsDrawnOnceWithEvenDigits() {
        Telemetry::Options options;
        int draws = 0;
        // 255 lies above the last whole run of 36 and is drawn again (here as 1).
        options.random = [&draws](int count) {
            ++draws;
            // The bytes are 0, 35, 10, 36, 255 and 71. Taken modulo 36, with digits before
            // letters, they give 0, z, a, 0, a rejected byte and z; the single byte 1 drawn next
            // fills the gap, making 0za01z. The last whole run ends at 251 (7 x 36 = 252), and
            // using 252 to 255 would favour the digits 0 to 3.
            return count == 1 ? QByteArray(1, char(1)) : QByteArray::fromHex("00230a24ff47");
        };
        Telemetry telemetry(options);
        QCOMPARE(telemetry.sessionId(), QStringLiteral("0za01z"));
        QCOMPARE(telemetry.sessionId(), QStringLiteral("0za01z"));
        // One draw for the six bytes and one for the replacement; the second sessionId() call
        // draws nothing.
        QCOMPARE(draws, 2);
    }

    // --- The queue
    void recordHasTimeNameAndOptionalData() {
        Telemetry telemetry([] { return QDateTime(QDate(2025, 3, 7), QTime(13, 5, 9, 123), Qt::UTC); });
        telemetry.logEvent(QStringLiteral("connexion_auto"));
        telemetry.logEvent(QStringLiteral("mode"), ordered_json{{"simple", false}});
        // An empty object is still data: it is recorded as "data":{}, unlike the first event,
        // which was given none.
        telemetry.logEvent(QStringLiteral("vide"), ordered_json::object());

        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(3));
        QCOMPARE(queue[0].dump(),
                 std::string(R"({"at":"2025-03-07T13:05:09.123Z","event":"connexion_auto"})"));
        QCOMPARE(queue[1].dump(),
                 std::string(R"({"at":"2025-03-07T13:05:09.123Z","event":"mode","data":{"simple":false}})"));
        QCOMPARE(queue[2].dump(),
                 std::string(R"({"at":"2025-03-07T13:05:09.123Z","event":"vide","data":{}})"));
    }

    void queueKeepsTheNewest500() {
        Telemetry telemetry(slowTimer());
        // Logs e0 to e500, one more than the queue holds. No backend is set, so nothing is sent
        // and only e0 is dropped, from the front.
        for (int i = 0; i < 501; ++i)
            telemetry.logEvent(QStringLiteral("e%1").arg(i));
        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(500));
        QCOMPARE(queue.front()["event"].dump(), std::string(R"("e1")"));
        QCOMPARE(queue.back()["event"].dump(), std::string(R"("e500")"));
    }

    void reportWithoutSenderIsDropped() {
        Telemetry telemetry;
        telemetry.report(QStringLiteral("report_dtc"), {{"vin", "X"}}); // no sender: nothing happens
        std::vector<QString> sent;
        telemetry.setReportSender(
            [&sent](const QString& function, const ordered_json&) { sent.push_back(function); });
        telemetry.report(QStringLiteral("report_dtc"), {{"vin", "X"}});
        // One entry, not two: the report made before the sender was set is not stored and
        // delivered later.
        QCOMPARE(sent, std::vector<QString>{QStringLiteral("report_dtc")});
        QVERIFY(telemetry.queuedEvents().empty());
    }

    void errorMessageNeverEndsOnHalfACharacter() {
        Telemetry telemetry;
        // 299 letters then an emoji (two UTF-16 units) straddling the cut.
        telemetry.reportError(QString(299, u'a') + QString::fromUtf8("😀") + QStringLiteral("tail"),
                              QString());
        const std::string message = telemetry.queuedEvents().back()["data"]["message"];
        // The cut at 300 units would keep the first half of the emoji, at index 299. That half is
        // dropped as well, leaving 299 letters.
        QCOMPARE(message, std::string(299, 'a'));
    }

    void repeatedErrorIsQueuedAndReportedOnce() {
        QDateTime now(QDate(2025, 3, 7), QTime(13, 5, 9, 0), Qt::UTC);
        // The clock reads `now` by reference, so each change to it below is the time of the next
        // report.
        Telemetry telemetry([&now] { return now; });
        int reports = 0;
        telemetry.setReportSender([&reports](const QString&, const ordered_json&) { ++reports; });
        telemetry.logEvent(QStringLiteral("demo"));
        for (int i = 0; i < 10000; ++i) {
            telemetry.reportError(QStringLiteral("panne"), QStringLiteral("#0 paint"));
            // Moved after the report, so the last of the 10000 comes 9999 x 5 ms = 49.995 s after
            // the first: 13:05:09.000 becomes 13:05:58.995, the value expected in "derniere". "at"
            // keeps the time of the first.
            now = now.addMSecs(5);
        }
        // A reference to the live queue, so the checks further down see later events without
        // fetching it again.
        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(2));
        QCOMPARE(queue[1].dump(), std::string(R"({"at":"2025-03-07T13:05:09.000Z","event":"erreur","data":)"
                                              R"({"message":"panne","nombre":10000,)"
                                              R"("derniere":"2025-03-07T13:05:58.995Z"}})"));
        QCOMPARE(reports, 1);

        // A minute without it: the next one is news again.
        now = now.addSecs(61);
        telemetry.reportError(QStringLiteral("panne"), QStringLiteral("#0 paint"));
        QCOMPARE(queue.size(), size_t(3));
        // The new event starts over with the message alone; "nombre" and "derniere" appear only
        // once an error repeats.
        QCOMPARE(queue[2]["data"].dump(), std::string(R"({"message":"panne"})"));
        QCOMPARE(reports, 2);
    }

    // `kinds` is how many different texts take turns and `queued` how many events must remain. Two
    // in turn shows that a repeat is matched even when another error came between; 20000 texts
    // never repeat, so only the queue's bound of 500 limits them.
    void errorFloodKeepsTheQueueBound_data() {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<int>("queued");
        QTest::newRow("one error") << 1 << 1;
        QTest::newRow("two errors in turn") << 2 << 2;
        QTest::newRow("a different text each time") << 20000 << 500;
    }

    void errorFloodKeepsTheQueueBound() {
        QFETCH(int, kinds);
        QFETCH(int, queued);
        Telemetry telemetry;
        for (int i = 0; i < 20000; ++i)
            telemetry.reportError(QStringLiteral("panne %1").arg(i % kinds), QStringLiteral("#0 tick"));
        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(queued));
        // The last pass has i = 19999: with two kinds that is "panne 1", which also stands last in
        // the queue because it was first seen second.
        QCOMPARE(queue.back()["data"]["message"].get<std::string>(),
                 QStringLiteral("panne %1").arg((20000 - 1) % kinds).toStdString());
        // Each kind comes up equally often, so two kinds give 10000 apiece and one gives 20000.
        // With 20000 kinds each is seen once and has no count to read.
        if (kinds < 500)
            QCOMPARE(queue.back()["data"]["nombre"].get<int>(), 20000 / kinds);
    }

    void repeatWhoseEventLeftTheQueueGetsANewOne() {
        Telemetry telemetry;
        int reports = 0;
        telemetry.setReportSender([&reports](const QString&, const ordered_json&) { ++reports; });
        telemetry.reportError(QStringLiteral("panne"), QString());
        telemetry.reportError(QStringLiteral("panne"), QString());
        // Exactly enough events to push out the one that was counting the repeats of "panne".
        for (int i = 0; i < Telemetry::kQueueBound; ++i)
            telemetry.logEvent(QStringLiteral("onglet"));
        telemetry.reportError(QStringLiteral("panne"), QString());

        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(Telemetry::kQueueBound));
        QCOMPARE(queue.front()["event"].get<std::string>(), std::string("onglet"));
        // The repeat has no event left to add to, so it gets a new one without a count. No second
        // report goes out, since the same error was reported only moments ago: the queue and the
        // reports are judged separately.
        QCOMPARE(queue.back()["data"].dump(), std::string(R"({"message":"panne"})"));
        QCOMPARE(reports, 1);
    }
};

QEM_TEST_MAIN(TestTelemetry)
#include "test_telemetry.moc"
