#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/poll_loop.h"
#include "fake_recording.h"
#include "link/obd_error.h"
#include "sim_session.h"
#include "test_files.h"
#include "test_main.h"

#include <QRegularExpression>
#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray can11Car(const QByteArray& pids, const QByteArray& dids = "{}") {
    return R"({"protocol": "6", "ecus": [{"id": "7E8", "pids": )" + pids + R"(, "dids": )" + dids + "}]}";
}

// Engine speed, vehicle speed, coolant, intake and the four fuel trims; no PID 42.
const QByteArray kTrimsCar = can11Car(R"({"0C": "1AF8", "0D": "32", "05": "7B", "0F": "44",
    "06": "84", "07": "8D", "08": "80", "09": "80"})");

PollLoop::Timings shortTimings() {
    PollLoop::Timings t;
    t.errorPause = 10ms;
    t.misfirePeriod = 0ms;
    return t;
}

// Stands in for the misfire reading: call i fails when fails[i] is set.
struct MisfireScript {
    QList<bool> fails;
    int calls = 0;
};

QCoro::Task<QList<MisfireCount>> scriptedMisfires(MisfireScript* script) {
    const int call = script->calls++;
    if (call < script->fails.size() && script->fails[call])
        throw ObdError(QStringLiteral("boum"));
    co_return QList<MisfireCount>{{1, 3, std::nullopt}};
}

PollLoop::MisfireReader misfireReader(MisfireScript* script) {
    return [script] {
        return scriptedMisfires(script);
    };
}

double minus40(const QByteArray& bytes) {
    return quint8(bytes.at(0)) - 40.0;
}

double needsTwoBytes(const QByteArray& bytes) {
    if (bytes.size() < 2)
        throw AppError(QStringLiteral("Réponse trop courte"));
    return bytes.at(1);
}

// The index of the pass each occurrence of `command` belongs to; every pass
// starts with the vehicle speed request.
QList<int> passesOf(const QStringList& sent, const QString& command) {
    QList<int> passes;
    int pass = -1;
    for (const QString& c : sent) {
        if (c == QLatin1String("010D1"))
            ++pass;
        if (c == command)
            passes << pass;
    }
    return passes;
}

// The PIDs a grouped request names ("010D0C441" gives 0D 0C 44); none for
// other commands.
QStringList pidsOf(const QString& command) {
    static const QRegularExpression grouped(QStringLiteral("^01((?:[0-9A-F]{2}){2,})[0-9A-F]?$"));
    const QRegularExpressionMatch match = grouped.match(command);
    QStringList pids;
    if (!match.hasMatch() || command.size() % 2 == 0)
        return pids;
    const QString digits = match.captured(1);
    for (qsizetype at = 0; at + 1 < digits.size(); at += 2)
        pids << digits.mid(at, 2);
    return pids;
}

QCoro::Task<> markWhenDone(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

QCoro::Task<> markWhenDoneShared(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// Whether stop completes without waiting, that is the loop has already ended. A stop
// that has to wait finishes later without touching the caller.
bool stopsAtOnce(PollLoop& loop) {
    const auto done = std::make_shared<bool>(false);
    markWhenDoneShared(loop.stop(), done);
    return *done;
}

} // namespace

class TestPollLoop : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::SimSession m_sim;
    LiveState m_state;
    QStringList m_lost;
    std::unique_ptr<PollLoop> m_loop;
    // Most cases follow the schedule one request a signal; grouping has its own.
    bool m_grouped = false;

    // Opens the car, runs the discovery and stores its signals, as the
    // connection does; the journal then starts afresh for the loop.
    SignalDiscovery open(const QByteArray& car, const QStringList& args = {},
                         ObdSession::Timings sessionTimings = qem_test::shortSessionTimings()) {
        qem_test::SimSession::Options options;
        options.session = sessionTimings;
        options.link.sendTimeout = 300ms;
        if (!m_sim.openJson(m_ports, car, args, options))
            qFatal("simulator: %s", qPrintable(m_sim.error));
        const SignalDiscovery found = qem_test::await(discoverSignals(*m_sim.session));
        m_state.setSupported(found.supported);
        m_sim.restartJournal();
        return found;
    }

    void makeLoop(const SignalDiscovery& found, PollLoop::MisfireReader misfires = {},
                  RecordingSource* recording = nullptr, PollLoop::Timings timings = shortTimings()) {
        m_loop = std::make_unique<PollLoop>(
            *m_sim.session, m_state, found, [this](const QString& message) { m_lost << message; },
            std::move(misfires), recording, timings);
        m_loop->setGroupedRequests(m_grouped);
    }

    void runPasses(int passes) {
        m_loop->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_loop->passes() >= passes, 30000);
        qem_test::await(m_loop->stop());
    }

private slots:
    void init() {
        applyLanguage(QStringLiteral("fr"));
        m_state.resetLive();
        while (m_state.misfireViewers() > 0) // views are not part of a connection
            m_state.removeMisfireViewer();
        m_lost.clear();
        m_grouped = false;
    }

    void cleanup() {
        m_loop.reset();
        m_sim.close();
        QCOMPARE(m_ports.openCount(), 0);
    }

    void voltageComesFromPid42OrTheAdapter_data() {
        QTest::addColumn<QByteArray>("car");
        QTest::addColumn<int>("passes");
        QTest::addColumn<QStringList>("slow");
        QTest::addColumn<QList<int>>("adapterPasses");
        QTest::addColumn<double>("volts");
        QTest::newRow("PID 42 among the slow signals")
            << can11Car(R"({"0C": "1AF8", "0D": "32", "05": "7B", "42": "3840"})") << 45
            << QStringList{"ect", "volt"} << QList<int>{} << 14.4;
        QTest::newRow("ATRV on passes 0, 40, 80 without PID 42")
            << can11Car(R"({"0C": "1AF8", "0D": "32", "05": "7B"})") << 82 << QStringList{"ect"}
            << QList<int>{0, 40, 80} << 12.4;
    }

    void voltageComesFromPid42OrTheAdapter() {
        QFETCH(QByteArray, car);
        QFETCH(int, passes);
        QFETCH(QStringList, slow);
        QFETCH(QList<int>, adapterPasses);
        QFETCH(double, volts);
        makeLoop(open(car));
        runPasses(passes);

        QStringList slowNames;
        for (Sig sig : m_loop->slowSignals())
            slowNames << sigName(sig);
        QCOMPARE(slowNames, slow);
        QCOMPARE(m_loop->fastSignals(), (QList<Sig>{Sig::speed, Sig::rpm}));
        const QStringList sent = m_sim.sentCommands();
        const QList<int> atrv = passesOf(sent, QStringLiteral("ATRV"));
        QCOMPARE(atrv.mid(0, adapterPasses.size()), adapterPasses);
        for (int pass : atrv)
            QCOMPARE(pass % 40, 0);
        QCOMPARE(sent.contains(QStringLiteral("01421")), adapterPasses.isEmpty());
        QCOMPARE(m_state.value(Sig::volt), std::optional(volts));
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
        QVERIFY(m_lost.isEmpty());
    }

    void slowSignalsTakeTurnsTwoPerPass_data() {
        QTest::addColumn<bool>("withRecording");
        QTest::addColumn<bool>("recordingRuns");
        QTest::addColumn<QStringList>("profile");
        QTest::addColumn<QStringList>("slowReads");
        const QStringList all{"01051", "010F1", "01061", "01071", "01081", "01091", "01051", "010F1"};
        QTest::newRow("no recording: every slow signal in Sig order")
            << false << false << QStringList{} << all;
        QTest::newRow("a recording that is not running changes nothing")
            << true << false << QStringList{"rpm"} << all;
        QTest::newRow("a profile of rpm alone still polls the four fuel trims")
            << true << true << QStringList{"rpm"}
            << QStringList{"01061", "01071", "01081", "01091", "01061", "01071", "01081", "01091"};
        QTest::newRow("profile signals and the fuel trims")
            << true << true << QStringList{"iat", "rpm", "trans"}
            << QStringList{"010F1", "01061", "01071", "01081", "01091", "010F1", "01061", "01071"};
    }

    void slowSignalsTakeTurnsTwoPerPass() {
        QFETCH(bool, withRecording);
        QFETCH(bool, recordingRuns);
        QFETCH(QStringList, profile);
        QFETCH(QStringList, slowReads);
        qem_test::FakeRecording recording;
        recording.running = recordingRuns;
        recording.ids = profile;
        makeLoop(open(kTrimsCar), {}, withRecording ? &recording : nullptr);
        runPasses(4);

        const QStringList sent = m_sim.sentCommands();
        const QStringList firstTwoPasses{"010D1", "010C1", slowReads[0], slowReads[1], "ATRV",
                                         "010D1", "010C1", slowReads[2], slowReads[3]};
        QCOMPARE(sent.mid(0, firstTwoPasses.size()), firstTwoPasses);
        QStringList slow = sent;
        slow.removeAll(QStringLiteral("010D1"));
        slow.removeAll(QStringLiteral("010C1"));
        slow.removeAll(QStringLiteral("ATRV"));
        QCOMPARE(slow.mid(0, slowReads.size()), slowReads);
    }

    void groupedRequestsKeepTheSchedule_data() {
        QTest::addColumn<QStringList>("profile");
        QTest::addColumn<QStringList>("requests");
        // Six PIDs a request: the two fast signals, then four slow ones in turn.
        QTest::newRow("no recording: fast signals and four slow ones a request")
            << QStringList{}
            << QStringList{"010D0C050F06071", "ATRV", "010D0C0809050F1", "010D0C060708091",
                           "010D0C050F06071"};
        QTest::newRow("a profile of rpm alone still polls the four fuel trims")
            << QStringList{"rpm"}
            << QStringList{"010D0C060708091", "ATRV", "010D0C060708091", "010D0C060708091"};
    }

    void groupedRequestsKeepTheSchedule() {
        QFETCH(QStringList, profile);
        QFETCH(QStringList, requests);
        qem_test::FakeRecording recording;
        recording.running = !profile.isEmpty();
        recording.ids = profile;
        m_grouped = true;
        makeLoop(open(kTrimsCar), {}, &recording);
        runPasses(5);

        QCOMPARE(m_sim.sentCommands().mid(0, requests.size()), requests);
        QVERIFY(m_loop->groupsRequests());
        // Each request to the car counted once, the adapter's voltage not.
        const PollStats stats = m_loop->stats();
        QCOMPARE(qsizetype(stats.requests), m_sim.sentCommands().filter(QRegularExpression("^01")).size());
        QCOMPARE(stats.updates, m_loop->updates());
        QVERIFY(stats.grouped);
        QVERIFY(stats.meanRoundTripMs() > 0.0);
        QVERIFY(stats.updatesPerSecond() > 0.0);
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
        QCOMPARE(m_state.value(Sig::ltft1), std::optional((100.0 * 0x8D - 12800) / 128));
        QVERIFY(readJournal(QLatin1String(kConnectionJournal))
                    .contains(QStringLiteral("-- requêtes groupées : 010D0C")));
    }

    // Six PIDs of up to two bytes each, answered by the engine and by the
    // transmission (vehicle speed): every grouped reply is multi-frame.
    void groupedValuesAreTheSingleRequestsValues() {
        QMap<Sig, double> single;
        for (const bool grouped : {false, true}) {
            m_state.resetLive();
            m_grouped = grouped;
            const SignalDiscovery found = open(qem_test::readFile(qem_test::scenarioFile("flex_fuel_can11")));
            QCOMPARE(found.supported.size(), size_t(13));
            makeLoop(found);
            runPasses(8); // every slow signal at least once
            QCOMPARE(m_loop->groupsRequests(), grouped);
            if (!grouped) {
                single = m_state.current();
                continue;
            }
            QCOMPARE(m_state.current(), single);
            QCOMPARE(m_state.value(Sig::volt), std::optional(14.4));
            QCOMPARE(m_state.value(Sig::throttle), std::optional(42 * 100.0 / 255));
            QCOMPARE(m_state.value(Sig::fuel), std::optional(154 * 100.0 / 255));
            QVERIFY(m_sim.sentCommands().contains(QStringLiteral("010D0C42112F521")));
            m_loop.reset();
        }
        QVERIFY(m_lost.isEmpty());
    }

    void carsThatCannotTakeGroupedRequestsGetSingleOnes_data() {
        QTest::addColumn<QByteArray>("car");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("journal");
        const QByteArray pids = R"({"0C": "1AF8", "0D": "32", "05": "7B"})";
        // A pass of single requests reads the one slow signal twice.
        const QStringList singles{"010D1", "010C1", "01051", "01051"};
        // The grouped request's pass reads its signals again, one by one.
        const QStringList refused = QStringList{"010D0C051", "010D1", "010C1", "01051"} + singles;
        // The journal names the request and what came back.
        QTest::newRow("a module that answers only the first PID")
            << QByteArray(R"({"protocol": "6", "ecus": [{"id": "7E8", "multi_pid": "first", "pids": )" +
                          pids + "}]}")
            << true << refused
            << "-- requêtes groupées abandonnées (PID 0C 05 absents de la réponse : 010D0C051 → 410D32) : "
               "une requête par PID";
        QTest::newRow("a module that answers NO DATA")
            << QByteArray(R"({"protocol": "6", "ecus": [{"id": "7E8", "multi_pid": "none", "pids": )" + pids +
                          "}]}")
            << true << refused
            << "-- requêtes groupées abandonnées (pas de réponse du calculateur : 010D0C051 → NO DATA) : "
               "une requête par PID";
        QTest::newRow("an adapter that refuses the request")
            << QByteArray(R"({"protocol": "6", "refused": ["010D0C051"], "ecus": [{"id": "7E8", "pids": )" +
                          pids + "}]}")
            << true << refused
            << "-- requêtes groupées abandonnées (requête refusée par l'adaptateur : 010D0C051 → ?) : "
               "une requête par PID";
        QTest::newRow("a car off CAN")
            << QByteArray(R"({"protocol": "2", "ecus": [{"id": "10", "pids": )" + pids + "}]}") << true
            << singles << "";
        QTest::newRow("grouping turned off") << can11Car(pids) << false << singles << "";
    }

    void carsThatCannotTakeGroupedRequestsGetSingleOnes() {
        QFETCH(QByteArray, car);
        QFETCH(bool, grouped);
        QFETCH(QStringList, requests);
        QFETCH(QString, journal);
        m_grouped = grouped;
        makeLoop(open(car));
        runPasses(4);

        QStringList sent = m_sim.sentCommands();
        sent.removeAll(QStringLiteral("ATRV"));
        QCOMPARE(sent.mid(0, requests.size()), requests);
        // One grouped request at most: the one that showed the car cannot take them.
        QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^01(..){2,}1$"))).size(),
                 requests.filter(QRegularExpression(QStringLiteral("^01(..){2,}1$"))).size());
        QVERIFY(!m_loop->groupsRequests());
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
        QCOMPARE(m_state.value(Sig::speed), std::optional(50.0));
        QCOMPARE(m_state.value(Sig::ect), std::optional(83.0));
        const QString text = readJournal(QLatin1String(kConnectionJournal));
        if (journal.isEmpty())
            QVERIFY(!text.contains(QStringLiteral("groupées")));
        else
            QVERIFY2(text.contains(journal), qPrintable(text));
        QVERIFY(m_lost.isEmpty());
    }

    void aPidLeftOutOfGroupedRepliesIsStillShown_data() {
        QTest::addColumn<QByteArray>("pids");
        QTest::addColumn<int>("firstGroupWithLambda");
        // Commanded lambda (44) comes after five slow signals: the second
        // grouped request is the first to name it.
        QTest::newRow("in a later group") << QByteArray(R"({"0C": "1AF8", "0D": "32", "05": "7B", "5C": "80",
            "0F": "44", "0B": "21", "04": "5E", "0E": "8C", "44": "8000"})")
                                          << 1;
        QTest::newRow("in the first group")
            << QByteArray(R"({"0C": "1AF8", "0D": "32", "05": "7B", "44": "8000", "06": "84"})") << 0;
    }

    // The engine leaves commanded lambda out of grouped replies but answers it alone.
    void aPidLeftOutOfGroupedRepliesIsStillShown() {
        QFETCH(QByteArray, pids);
        QFETCH(int, firstGroupWithLambda);
        m_grouped = true;
        makeLoop(open(R"({"protocol": "6", "ecus": [{"id": "7E8", "grouped_omits": ["44"], "pids": )" + pids +
                      "}]}"));
        runPasses(12);

        QVERIFY(m_loop->groupsRequests());
        QCOMPARE(m_state.value(Sig::lambda), std::optional(1.0));
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
        const QStringList sent = m_sim.sentCommands();
        QStringList grouped;
        for (const QString& command : sent)
            if (pidsOf(command).size() >= 2)
                grouped << command;
        QVERIFY(grouped.size() >= 6);
        QStringList withLambda;
        for (const QString& command : grouped)
            if (pidsOf(command).contains(QStringLiteral("44")))
                withLambda << command;
        // Left out three times, then read alone in its turn.
        QCOMPARE(withLambda.size(), PollLoop::kMaxLeftOut);
        QCOMPARE(grouped.indexOf(withLambda.first()), firstGroupWithLambda);
        QVERIFY(sent.count(QStringLiteral("01441")) > PollLoop::kMaxLeftOut);
        const QString text = readJournal(QLatin1String(kConnectionJournal));
        QVERIFY2(text.contains(QStringLiteral("-- PID 44 absent de 3 réponses groupées de suite (%1 → ")
                                   .arg(withLambda.last())),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("abandonnées")));
        QVERIFY(m_lost.isEmpty());
    }

    void adaptersThatCountFramesKeepGrouping_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("later");
        // 0D 0C 05 0F 06 07: 14 bytes, a first frame and two consecutive ones.
        QTest::newRow("the count of frames")
            << QStringList{"--counts-frames"} << "avec le nombre de trames (010D0C050F06073)"
            << "010D0C0809050F3";
        QTest::newRow("no count, where the count of frames is refused")
            << QStringList{"--counts-frames", "--set", R"(refused=["010D0C050F06073"])"}
            << "sans nombre de réponses (010D0C050F0607)"
            << "010D0C0809050F";
    }

    // The chip stops after as many CAN frames as the request's count: "1" gets
    // the first frame of a multi-frame answer alone.
    void adaptersThatCountFramesKeepGrouping() {
        QFETCH(QStringList, args);
        QFETCH(QString, ending);
        QFETCH(QString, later);
        m_grouped = true;
        makeLoop(open(kTrimsCar, args));
        runPasses(6);

        QVERIFY(m_loop->groupsRequests());
        const QStringList sent = m_sim.sentCommands();
        QVERIFY2(sent.contains(later), qPrintable(sent.join(u' ')));
        // The cut request once more, then the ending that works, then only that one.
        QCOMPARE(sent.count(QStringLiteral("010D0C050F06071")), 2);
        QCOMPARE(sent.count(QStringLiteral("010D0C0809050F1")), 0);
        const QString text = readJournal(QLatin1String(kConnectionJournal));
        QVERIFY2(text.contains(QStringLiteral("-- l'adaptateur compte les trames CAN (010D0C050F06071 → 00E "
                                              "0:410D320C1AF8) : requêtes groupées %1")
                                   .arg(ending)),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("abandonnées")));
        // Every value whole, as single requests read them.
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
        QCOMPARE(m_state.value(Sig::ect), std::optional(83.0));
        QCOMPARE(m_state.value(Sig::ltft1), std::optional((100.0 * 0x8D - 12800) / 128));
        QCOMPARE(m_state.value(Sig::ltft2), std::optional(0.0));
        QVERIFY(m_lost.isEmpty());
    }

    void customChannelsOfTheRecordingTakeTurns() {
        qem_test::FakeRecording recording;
        recording.ids = {QStringLiteral("rpm"), QStringLiteral("trans"), QStringLiteral("bad")};
        recording.channels = {{QStringLiteral("trans"), {QStringLiteral("7E0"), 0x1234}, minus40},
                              {QStringLiteral("bad"), {QStringLiteral("7E0"), 0x5678}, needsTwoBytes}};
        makeLoop(open(can11Car(R"({"0C": "1AF8", "0D": "32"})", R"({"1234": "82", "5678": "01"})")), {},
                 &recording);
        runPasses(4);

        QCOMPARE(m_state.custom(), (QMap<QString, double>{{"trans", 90.0}}));
        const QStringList identifiers =
            m_sim.sentCommands().filter(QRegularExpression(QStringLiteral("^22")));
        QCOMPARE(identifiers.mid(0, 4), (QStringList{"221234", "225678", "221234", "225678"}));
    }

    void misfireCountersAreReadWhenWanted_data() {
        QTest::addColumn<int>("viewers");
        QTest::addColumn<QStringList>("profile");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<QString>("reads");
        QTest::newRow("nobody looks") << 0 << QStringList{} << 0 << "never";
        QTest::newRow("a view looks: once per period") << 1 << QStringList{} << 3600000 << "once";
        QTest::newRow("a view looks, short period: every pass") << 1 << QStringList{} << 0 << "every pass";
        QTest::newRow("the recording names a misfire channel")
            << 0 << QStringList{"rpm", "misfire_2"} << 0 << "every pass";
        QTest::newRow("the recording names none") << 0 << QStringList{"rpm"} << 0 << "never";
    }

    void misfireCountersAreReadWhenWanted() {
        QFETCH(int, viewers);
        QFETCH(QStringList, profile);
        QFETCH(int, periodMs);
        QFETCH(QString, reads);
        qem_test::FakeRecording recording;
        recording.ids = profile;
        MisfireScript script;
        for (int i = 0; i < viewers; ++i)
            m_state.addMisfireViewer();
        PollLoop::Timings timings = shortTimings();
        timings.misfirePeriod = std::chrono::milliseconds(periodMs);
        makeLoop(open(can11Car(R"({"0C": "1AF8", "0D": "32"})")), misfireReader(&script),
                 profile.isEmpty() ? nullptr : &recording, timings);
        runPasses(5);

        if (reads == QLatin1String("never")) {
            QCOMPARE(script.calls, 0);
            QVERIFY(m_state.misfires().isEmpty());
            return;
        }
        if (reads == QLatin1String("once"))
            QCOMPARE(script.calls, 1);
        else
            QVERIFY2(script.calls >= m_loop->passes(), qPrintable(QString::number(script.calls)));
        QCOMPARE(m_state.misfires(), (QList<MisfireCount>{{1, 3, std::nullopt}}));
        QCOMPARE(m_state.custom().value(QStringLiteral("misfire_1")), 3.0);
    }

    void consecutiveFailedPasses_data() {
        QTest::addColumn<QList<bool>>("fails");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lost");
        QTest::newRow("four failures, a good pass, four more: still running")
            << QList<bool>{true, true, true, true, false, true, true, true, true} << "fr"
            << "";
        QTest::newRow("five failures in a row end the link")
            << QList<bool>{true, true, true, true, true} << "fr"
            << "Liaison perdue : boum";
        QTest::newRow("five failures in a row, English") << QList<bool>{true, true, true, true, true} << "en"
                                                         << "Connection lost: boum";
    }

    void consecutiveFailedPasses() {
        QFETCH(QList<bool>, fails);
        QFETCH(QString, language);
        QFETCH(QString, lost);
        applyLanguage(language);
        MisfireScript script{fails};
        m_state.addMisfireViewer(); // every pass reads the counters, and fails when the script says so
        makeLoop(open(can11Car(R"({"0C": "1AF8", "0D": "32"})")), misfireReader(&script));
        m_loop->start();

        if (lost.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(script.calls >= int(fails.size()) + 3 || !m_lost.isEmpty(), 30000);
            QCOMPARE(m_lost, QStringList{});
            QVERIFY(m_loop->isRunning());
            QVERIFY(m_loop->passes() >= 3);
            qem_test::await(m_loop->stop());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_lost.isEmpty(), 30000);
        QCOMPARE(m_lost, QStringList{lost});
        QVERIFY(!m_loop->isRunning());
        QCOMPARE(script.calls, 5);
        QCOMPARE(m_loop->passes(), qint64(0));
        bool stopped = false;
        markWhenDone(m_loop->stop(), &stopped); // the loop has ended: nothing to wait for
        QVERIFY(stopped);
    }

    void lostMessageNamesTheCause_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("port failed") << 0 << "fr"
                                     << "la cause du port";
        QTest::newRow("silence")
            << 1 << "fr"
            << "Liaison perdue : l'adaptateur ne répond plus (contact coupé ou prise OBD "
               "débranchée ?).";
        QTest::newRow("silence, English")
            << 1 << "en"
            << "Connection lost: the adapter no longer answers (ignition off or OBD plug loose?).";
        QTest::newRow("other failure") << 2 << "fr"
                                       << "Liaison perdue : BUS ERROR";
    }
    void lostMessageNamesTheCause() {
        QFETCH(int, kind);
        QFETCH(QString, language);
        QFETCH(QString, message);
        applyLanguage(language);
        const std::exception_ptr failure =
            kind == 0 ? std::make_exception_ptr(LinkLostError(QStringLiteral("la cause du port")))
            : kind == 1
                ? std::make_exception_ptr(NoReplyError(QStringLiteral("Pas de réponse à « 010D0C1 »")))
                : std::make_exception_ptr(ObdError(QStringLiteral("BUS ERROR")));
        QCOMPARE(PollLoop::lostMessage(failure), message);
    }

    void linkFailuresEndTheLink_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lost");
        QTest::newRow("port closed") << QStringList{} << "fr"
                                     << "Liaison perdue : Port fermé";
        QTest::newRow("port closed, English") << QStringList{} << "en"
                                              << "Connection lost: Port closed";
        // The hang-up fails the port: the link ends at its first failed request,
        // with the cause rather than the request.
        QTest::newRow("adapter hangs up") << QStringList{"--drop-after", "40"} << "fr"
                                          << "Liaison perdue : l'adaptateur a été débranché ou son port ne "
                                             "répond plus.";
        QTest::newRow("adapter hangs up, English")
            << QStringList{"--drop-after", "40"} << "en"
            << "Connection lost: the adapter was unplugged or its port stopped working.";
        QTest::newRow("adapter hangs up, grouped requests")
            << QStringList{"--drop-after", "40", "--grouped"} << "fr"
            << "Liaison perdue : l'adaptateur a été débranché ou son port ne répond plus.";
    }

    void linkFailuresEndTheLink() {
        QFETCH(QStringList, args);
        QFETCH(QString, language);
        QFETCH(QString, lost);
        m_grouped = args.removeAll(QStringLiteral("--grouped")) > 0;
        ObdSession::Timings sessionTimings = qem_test::shortSessionTimings();
        sessionTimings.pid = 100ms;
        makeLoop(open(can11Car(R"({"0C": "1AF8", "0D": "32"})"), args, sessionTimings));
        applyLanguage(language);
        m_loop->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_loop->passes() >= 2, 30000);
        if (args.isEmpty())
            m_sim.link->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_lost.isEmpty(), 30000);
        QCOMPARE(m_lost, QStringList{lost});
        QVERIFY(!m_loop->isRunning());
        // A failed port is said at its first failure: no retries, no time-outs.
        if (!args.isEmpty())
            QVERIFY2(m_sim.link->isLost(), "the port counts as lost");
        const qint64 passes = m_loop->passes();
        QTest::qWait(50);
        QCOMPARE(m_loop->passes(), passes);
    }

    // From one moment on the adapter answers "?" to everything: no value comes,
    // yet each pass succeeded and the loop spun for ever. After the valueless
    // time the passes count as failed (with the error pause between them) and
    // the link ends as for a silent adapter.
    void anAdapterThatOnlyAnswersAQuestionMarkIsLost_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lost");
        QTest::newRow("fr")
            << "fr"
            << "Liaison perdue : L'adaptateur ne donne plus aucune valeur (il répond « ? » ou "
               "NO DATA)";
        QTest::newRow("en") << "en"
                            << "Connection lost: The adapter gives no values any more (it answers “?” or "
                               "NO DATA)";
    }
    void anAdapterThatOnlyAnswersAQuestionMarkIsLost() {
        QFETCH(QString, language);
        QFETCH(QString, lost);
        applyLanguage(language);
        const SignalDiscovery found =
            open(can11Car(R"({"0C": "1AF8", "0D": "32"})"), {"--question-after", "60"});
        PollLoop::Timings timings = shortTimings();
        timings.errorPause = 100ms;
        timings.valueless = 400ms;
        makeLoop(found, {}, nullptr, timings);
        m_loop->start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_lost.isEmpty(), 30000);
        QCOMPARE(m_lost, QStringList{lost});
        QVERIFY(!m_loop->isRunning());
        QVERIFY(m_loop->updates() > 0); // it did read values before
    }

    void stopEndsTheLoopAfterTheReadInProgress() {
        makeLoop(open(kTrimsCar));
        m_loop->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_loop->passes() >= 3, 30000);
        qem_test::await(m_loop->stop());
        QVERIFY(!m_loop->isRunning());
        const qsizetype sent = m_sim.sentCommands().size();
        QTest::qWait(50);
        QCOMPARE(m_sim.sentCommands().size(), sent);
        QVERIFY(m_lost.isEmpty());
    }

    void stopWaitsForTheLoopAtMostItsWait() {
        PollLoop::Timings timings = shortTimings();
        timings.errorPause = 2s; // the loop sits in its pause after the first failure
        timings.stopWait = 20ms;
        makeLoop(open(kTrimsCar), {}, nullptr, timings);
        m_sim.link->close();
        m_loop->start();
        bool stopped = false;
        markWhenDone(m_loop->stop(), &stopped);
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 5000);
        QVERIFY(!stopsAtOnce(*m_loop)); // stop came back while the loop still pauses
        QVERIFY(m_lost.isEmpty());
        // The pause runs out and the loop ends: no frame of it is left waiting when the test ends.
        QTRY_VERIFY_WITH_TIMEOUT(stopsAtOnce(*m_loop), 10000);
    }

    void destroyingTheLoopWhileItWaitsIsSafe_data() {
        QTest::addColumn<bool>("inPause");
        QTest::newRow("waiting for the adapter") << false;
        QTest::newRow("pausing after a failed pass") << true;
    }

    void destroyingTheLoopWhileItWaitsIsSafe() {
        QFETCH(bool, inPause);
        makeLoop(open(kTrimsCar));
        if (inPause)
            m_sim.link->close(); // the first pass fails at once and the loop pauses
        m_loop->start();         // the first request is on the wire
        m_loop.reset();
        // Long enough for the reply to arrive, or for five failed passes.
        QTest::qWait(150);
        QVERIFY(m_state.current().isEmpty());
        QVERIFY(m_lost.isEmpty());
        QCOMPARE(m_sim.sentCommands(), inPause ? QStringList{} : QStringList{"010D1"});
    }
};

QEM_TEST_MAIN(TestPollLoop)
#include "test_poll_loop.moc"
