// The faults of the cheap adapters and Bluetooth modules people own, put on
// the line by the simulator, and what the program makes of each: the same
// adapter name, codes, VIN and live values as from a well-behaved adapter.

#include "await.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/live_data.h"
#include "diagnostics/live_state.h"
#include "diagnostics/poll_loop.h"
#include "diagnostics/trouble_codes.h"
#include "diagnostics/vehicle_identity.h"
#include "fake_ports.h"
#include "link/obd_session.h"
#include "link/serial_link.h"
#include "sim_session.h"
#include "test_main.h"

#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// 11-bit CAN: engine with a VIN (multi-frame) and codes, transmission with one code.
const QByteArray kCar = R"({"protocol": "6", "ecus": [
    {"id": "7E8", "pids": {"0C": "1AF8", "0D": "32", "05": "7B", "0F": "44", "11": "33"},
     "vin": "1G1ZC5EU7CF214386", "stored_dtcs": ["P0171", "P0174"], "pending_dtcs": ["P0300"]},
    {"id": "7EA", "pids": {"0D": "32"}, "stored_dtcs": ["P0700"], "mil": false}]})";

QString summary(const QList<TroubleCode>& codes) {
    QStringList parts;
    for (const TroubleCode& code : codes)
        parts << code.code + u'@' + code.module;
    return parts.join(QStringLiteral(", "));
}

PollLoop::Timings pollTimings() {
    PollLoop::Timings t;
    t.errorPause = 10ms;
    return t;
}

} // namespace

class TestCloneAdapters : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::SimSession m_sim;
    LiveState m_state;
    QStringList m_lost;
    std::unique_ptr<PollLoop> m_loop;

    InitResult open(const QByteArray& car, const QStringList& args,
                    qem_test::SimSession::Options options = {}) {
        options.initialise = false;
        if (options.link.sendTimeout == SerialLink::Timings{}.sendTimeout)
            options.link.sendTimeout = 600ms;
        if (!m_sim.openJson(m_ports, car, args, options))
            qFatal("simulator: %s", qPrintable(m_sim.error));
        return qem_test::await(m_sim.session->initialise());
    }

    static QString journal() { return readJournal(QLatin1String(kConnectionJournal)); }

    // Polls until every watched signal has been read again `times` times.
    void pollUntilFresh(const SignalDiscovery& found, int times) {
        m_state.setSupported(found.supported);
        m_loop = std::make_unique<PollLoop>(
            *m_sim.session, m_state, found, [this](const QString& message) { m_lost << message; },
            PollLoop::MisfireReader{}, nullptr, pollTimings());
        const qint64 rpmBefore = m_state.updateCount(Sig::rpm);
        const qint64 speedBefore = m_state.updateCount(Sig::speed);
        m_loop->start();
        QTRY_VERIFY_WITH_TIMEOUT((m_state.updateCount(Sig::rpm) - rpmBefore >= times &&
                                  m_state.updateCount(Sig::speed) - speedBefore >= times) ||
                                     !m_lost.isEmpty(),
                                 60000);
        qem_test::await(m_loop->stop());
        QVERIFY2(m_lost.isEmpty(), qPrintable(m_lost.join(u'\n')));
    }

private slots:
    void init() {
        applyLanguage(QStringLiteral("fr"));
        m_state.resetLive();
        m_lost.clear();
    }

    void cleanup() {
        m_loop.reset();
        m_sim.close();
        QCOMPARE(m_ports.openCount(), 0);
    }

    // Each fault at a rate that hits most replies: the adapter, the car, its
    // codes and its live values read as from a clean adapter, and the journal
    // says what was left out.
    void theCarReadsTheSameThroughEveryClone_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("journalNote"); // empty: nothing to say
        QTest::newRow("a clean adapter") << QStringList{} << "";
        QTest::newRow("echo stays on after ATE0") << QStringList{"--echo-stuck"} << "-- ignoré, écho : ATI";
        QTest::newRow("Bluetooth module chatter")
            << QStringList{"--bt-chatter", "0.6"} << "-- ignoré, bavardage Bluetooth : ";
        QTest::newRow("CAN frames delivered twice")
            << QStringList{"--duplicate-frames", "0.7"} << "-- ignoré, trame en double : ";
        QTest::newRow("the previous answer inside the next reply")
            << QStringList{"--stale-answers", "0.7"} << "-- ignoré, réponse périmée : ";
        QTest::newRow("all of them at once") << QStringList{"--echo-stuck",
                                                            "--bt-chatter",
                                                            "0.3",
                                                            "--duplicate-frames",
                                                            "0.3",
                                                            "--stale-answers",
                                                            "0.3",
                                                            "--seed",
                                                            "7"}
                                             << "-- ignoré, écho : ";
    }
    void theCarReadsTheSameThroughEveryClone() {
        QFETCH(QStringList, args);
        QFETCH(QString, journalNote);
        const InitResult init = open(kCar, args);
        QCOMPARE(init.adapterName, QStringLiteral("ELM327 v1.5"));
        QCOMPARE(init.protocol, QStringLiteral("AUTO, ISO 15765-4 (CAN 11/500)"));
        QCOMPARE(m_sim.session->isCan11(), true);
        const SignalDiscovery found = qem_test::await(discoverSignals(*m_sim.session));
        QVERIFY(found.supported.contains(Sig::rpm));
        QVERIFY(found.supported.contains(Sig::throttle));
        QCOMPARE(qem_test::await(readVin(*m_sim.session)),
                 std::optional(QStringLiteral("1G1ZC5EU7CF214386")));
        for (int reading = 0; reading < 3; ++reading) {
            const TroubleCodeScan scan = qem_test::await(readCodes(*m_sim.session));
            QVERIFY(scan.mil);
            QCOMPARE(summary(scan.stored),
                     QStringLiteral("P0171@Moteur (ECM), P0174@Moteur (ECM), P0700@Boîte (TCM)"));
            QCOMPARE(summary(scan.pending), QStringLiteral("P0300@Moteur (ECM)"));
            QCOMPARE(scan.readiness.size(), 2);
        }
        pollUntilFresh(found, 40);
        // The faults never pass for a car that cannot take several PIDs a request.
        QVERIFY(m_loop->groupsRequests());
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
        QCOMPARE(m_state.value(Sig::speed), std::optional(50.0));
        QCOMPARE(m_state.value(Sig::ect), std::optional(83.0));
        // Every adapter echoes until ATE0 has been taken: those two echoes are normal.
        QString text = journal();
        text.remove(QStringLiteral("-- ignoré, écho : ATWS"))
            .remove(QStringLiteral("-- ignoré, écho : ATE0"));
        if (journalNote.isEmpty())
            QVERIFY2(!text.contains(QStringLiteral("-- ignoré")), qPrintable(text));
        else
            QVERIFY2(text.contains(journalNote), qPrintable(text.right(3000)));
    }

    // Four modules on 29-bit CAN, the engine at address 11: every module's
    // codes, the engine known by its engine speed, live values from it.
    void fourModulesOn29BitCan() {
        const QByteArray car = R"({"protocol": "7", "ecus": [
            {"id": "18DAF111", "pids": {"0C": "0FA0", "0D": "28", "05": "7B"}, "stored_dtcs": ["P0299"]},
            {"id": "18DAF118", "pids": {"0D": "28"}, "stored_dtcs": ["P0700"], "mil": false},
            {"id": "18DAF128", "pids": {"0D": "28"}, "stored_dtcs": ["C0035"], "mil": false},
            {"id": "18DAF140", "stored_dtcs": ["B1000"], "mil": false}]})";
        const InitResult init = open(car, {});
        QCOMPARE(init.protocol, QStringLiteral("AUTO, ISO 15765-4 (CAN 29/500)"));
        const TroubleCodeScan scan = qem_test::await(readCodes(*m_sim.session));
        QCOMPARE(m_sim.session->engineCanId(), std::optional(QStringLiteral("18DAF111")));
        QCOMPARE(summary(scan.stored), QStringLiteral("P0299@Moteur (ECM), P0700@Boîte (TCM), "
                                                      "C0035@Module 18DAF128, B1000@Module 18DAF140"));
        QStringList readiness;
        for (const ModuleReadiness& m : scan.readiness)
            readiness << m.module;
        QCOMPARE(readiness,
                 (QStringList{"Moteur (ECM)", "Boîte (TCM)", "Module 18DAF128", "Module 18DAF140"}));
        QVERIFY(journal().contains(QStringLiteral("-- moteur : 18DAF111")));
        // Asked once: the next reading goes straight to the codes.
        m_sim.restartJournal();
        qem_test::await(readCodes(*m_sim.session));
        QVERIFY(!m_sim.sentCommands().contains(QStringLiteral("0100")));
        const SignalDiscovery found = qem_test::await(discoverSignals(*m_sim.session));
        pollUntilFresh(found, 10);
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1000.0));
        QCOMPARE(m_state.value(Sig::speed), std::optional(40.0));
    }

    // The automatic search gives up on the K-line car; set by hand, its own
    // protocol wakes it: each K-line protocol is tried once, in order.
    void kLineCarFoundByHand_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("description");
        QTest::newRow("ISO 9141-2") << "3" << QStringList{"ATSP3"} << "ISO 9141-2"
                                    << "ISO 9141-2";
        QTest::newRow("KWP 5-baud") << "4" << QStringList{"ATSP3", "ATSP4"} << "ISO 14230-4 KWP (5 bauds)"
                                    << "ISO 14230-4 (KWP 5BAUD)";
        QTest::newRow("KWP fast") << "5" << QStringList{"ATSP3", "ATSP4", "ATSP5"}
                                  << "ISO 14230-4 KWP (rapide)"
                                  << "ISO 14230-4 (KWP FAST)";
    }
    void kLineCarFoundByHand() {
        QFETCH(QString, protocol);
        QFETCH(QStringList, tried);
        QFETCH(QString, found);
        QFETCH(QString, description);
        const QByteArray car = QByteArray(R"({"protocol": "@", "auto_kline_fails": true,
            "ecus": [{"id": "10", "pids": {"0C": "0B54", "0D": "00"}, "stored_dtcs": ["P0420"]}]})")
                                   .replace('@', protocol.toLatin1());
        const InitResult init = open(car, {});
        QCOMPARE(m_sim.session->protocolSetByHand(), std::optional(found));
        QCOMPARE(init.protocol, description);
        QCOMPARE(m_sim.session->isCan(), false);
        QStringList setByHand;
        const QString text = journal();
        for (const QString& line : text.split(u'\n'))
            if (line.contains(QStringLiteral(">> ATSP")) && !line.contains(QStringLiteral("ATSP0")))
                setByHand << line.section(QStringLiteral(">> "), 1);
        QCOMPARE(setByHand, tried);
        QVERIFY(text.contains(QStringLiteral("-- protocole trouvé : ") + found));
        QCOMPARE(summary(qem_test::await(readCodes(*m_sim.session)).stored),
                 QStringLiteral("P0420@Moteur (PCM)"));
    }

    void noKLineProtocolAnswersGivesTheUsualDiagnosis() {
        // Ignition off on a K-line adapter: every protocol fails, the search is automatic again.
        const QByteArray car = R"({"protocol": "off", "refused": []})";
        qem_test::SimSession::Options options;
        options.initialise = false;
        options.link.sendTimeout = 600ms;
        QVERIFY(m_sim.openJson(m_ports, car, {}, options));
        try {
            qem_test::await(m_sim.session->initialise());
            QFAIL("a car that never answers was found");
        } catch (const ObdError& e) {
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("L'adaptateur fonctionne mais la voiture ne répond pas")),
                     qPrintable(e.message()));
        }
        QVERIFY(!m_sim.session->protocolSetByHand());
        QVERIFY(!journal().contains(QStringLiteral("ATSP3"))); // UNABLE TO CONNECT is no K-line failure
    }

    // A stall longer than a request's time-out every few answers, or a slow
    // radio round trip: a failed request now and then, never a lost link,
    // and values after every stall.
    void stallsAndSlowRoundTripsKeepTheLink_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("a stall every 9 answers") << QStringList{"--stall-every", "9", "--stall-ms", "900"};
        QTest::newRow("a stall every 6 answers") << QStringList{"--stall-every", "6", "--stall-ms", "900"};
        QTest::newRow("60 ms Bluetooth round trip") << QStringList{"--latency", "60"};
    }
    void stallsAndSlowRoundTripsKeepTheLink() {
        QFETCH(QStringList, args);
        qem_test::SimSession::Options options;
        options.link.sendTimeout = 600ms;
        options.session.pid = 600ms;
        open(kCar, args, options);
        const SignalDiscovery found = qem_test::await(discoverSignals(*m_sim.session));
        pollUntilFresh(found, 25);
        QCOMPARE(m_state.value(Sig::rpm), std::optional(1726.0));
    }

    // A clone whose warm start reboots its Bluetooth module: the port hangs
    // up, comes back, and the program opens it again and carries on.
    void aResetThatDropsTheLinkIsSurvived() {
        QTemporaryDir dir;
        const QString linkPath = dir.filePath(QStringLiteral("rfcomm0"));
        qem_test::SimSession::Options options;
        options.initialise = false;
        options.link.sendTimeout = 400ms;
        options.link.reopenRetry = 50ms;
        options.link.reopenPatience = 3000ms;
        QVERIFY2(m_sim.openJson(m_ports, kCar, {"--reset-drop", "600", "--link", linkPath}, options),
                 qPrintable(m_sim.error));
        // The port is the link that follows the terminal, as /dev/rfcomm0 follows the radio.
        m_ports.setPorts(
            nlohmann::ordered_json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM7"), linkPath)}));
        m_sim.link->close();
        qem_test::await(m_sim.link->connect());
        const InitResult init = qem_test::await(m_sim.session->initialise());
        QCOMPARE(init.adapterName, QStringLiteral("ELM327 v1.5"));
        QVERIFY2(journal().contains(QStringLiteral("-- liaison perdue : réouverture de COM7")),
                 qPrintable(journal()));
        QVERIFY(journal().contains(QStringLiteral("-- COM7 rouvert")));
        QCOMPARE(qem_test::await(readVin(*m_sim.session)),
                 std::optional(QStringLiteral("1G1ZC5EU7CF214386")));
        const SignalDiscovery found = qem_test::await(discoverSignals(*m_sim.session));
        pollUntilFresh(found, 10);
    }
};

QEM_TEST_MAIN(TestCloneAdapters)
#include "test_clone_adapters.moc"
