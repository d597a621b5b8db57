// Trouble codes, clearing, freeze frame and misfire counters read from the
// ELM327 simulator through the program's own link and session.

#include "await.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "diagnostics/freeze_frame.h"
#include "diagnostics/misfires.h"
#include "diagnostics/trouble_codes.h"
#include "fake_ports.h"
#include "link/obd_error.h"
#include "link/obd_session.h"
#include "link/serial_link.h"
#include "sim_session.h"
#include "test_files.h"
#include "test_main.h"

#include <QFile>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

// The VIN the scenario's first module answers.
QString scenarioVin(const QString& name) {
    QFile file(qem_test::scenarioFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const json root = json::parse(file.readAll().toStdString());
    return QString::fromStdString(root["ecus"][0].value("vin", std::string()));
}

QStringList sentCommands() {
    return qem_test::SimSession::sentCommands();
}

QString summary(const QList<TroubleCode>& codes) {
    QStringList parts;
    for (const TroubleCode& code : codes)
        parts << code.code + u'@' + code.module;
    return parts.join(QStringLiteral(", "));
}

// "1:5/2, 2:0" (cylinder, current count, average when given).
QString summary(const QList<MisfireCount>& counts) {
    QStringList parts;
    for (const MisfireCount& count : counts)
        parts << QStringLiteral("%1:%2").arg(count.cylinder).arg(count.current) +
                     (count.average ? QStringLiteral("/%1").arg(*count.average) : QString());
    return parts.join(QStringLiteral(", "));
}

// 29-bit CAN with AA padding in the last frame of a message: the engine sends
// six stored codes in several frames, the transmission one in a single frame;
// only the engine has misfire monitors.
const QString kCan29Padded = QStringLiteral(R"({"protocol": "7", "can_padding": "AA", "ecus": [
    {"id": "18DAF110", "pids": {"0C": "0C80", "0D": "00"},
     "stored_dtcs": ["P0171", "P0174", "P0300", "P0420", "U0100", "P0442"],
     "pending_dtcs": ["P0301"], "permanent_dtcs": ["P0420"],
     "monitors": {"A2": ["0B 24 0002 0000 FFFF", "0C 24 0005 0000 FFFF"], "A3": ["0C 24 0000 0000 FFFF"]}},
    {"id": "18DAF118", "pids": {"0D": "00"}, "stored_dtcs": ["P0700"], "mil": false}]})");

const TroubleCodeTimings kCodeTimings{500ms, 500ms};
const FreezeFrameTimings kFrameTimings{500ms, 500ms};
const MisfireTimings kMisfireTimings{500ms};

} // namespace

class TestCodesOnSimulator : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::SimSession m_sim;
    ObdSession* m_session = nullptr;

    // An initialised session on the simulator, for a shipped scenario's name or
    // a car written as JSON; the journal then holds only what the code under
    // test sends.
    void open(const QString& car, const QStringList& args = {}) {
        qem_test::SimSession::Options options;
        options.link.sendTimeout = 500ms;
        const bool opened = car.startsWith(u'{') ? m_sim.openJson(m_ports, car.toUtf8(), args, options)
                                                 : m_sim.openScenario(m_ports, car, args, options);
        m_session = m_sim.session.get();
        QVERIFY2(opened, qPrintable(m_sim.error));
    }

private slots:
    void initTestCase() { loadCodeDescriptions(); }
    void init() { applyLanguage(QStringLiteral("fr")); }

    void cleanup() {
        m_sim.close();
        QCOMPARE(m_ports.openCount(), 0);
    }

    void readsTheCodesOfEveryModule_data() {
        QTest::addColumn<QString>("car");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("mil");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("permanent");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("header");
        const QStringList can11{"01011", "ATH1", "ATSH7DF", "03",   "07",
                                "0A",    "0101", "0141",    "ATH0", "ATSH7E0"};
        QTest::newRow("two modules, headers on")
            << "codes_two_modules" << QStringList{} << true
            << "P0171@Moteur (ECM), P0174@Moteur (ECM), P0700@Boîte (TCM)"
            << "P0300@Moteur (ECM)"
            << "P0171@Moteur (ECM)" << can11 << "7E0";
        const QString deduplicated =
            QStringLiteral("P0171@Moteur (ECM), P0300@Moteur (ECM), P0174@Moteur (ECM), P0171@Boîte (TCM)");
        QTest::newRow("duplicates in a multi-frame reply")
            << "codes_duplicates" << QStringList{} << true << deduplicated << ""
            << "" << can11 << "7E0";
        QTest::newRow("duplicates, modules interleaved")
            << "codes_duplicates" << QStringList{"--interleave"} << true << deduplicated << ""
            << "" << can11 << "7E0";
        QTest::newRow("J1850 pairs, no permanent codes off CAN")
            << "codes_j1850" << QStringList{} << true
            << "P0171@Moteur (PCM), P0174@Moteur (PCM), P0300@Moteur (PCM), P0420@Moteur (PCM)"
            << "P0171@Moteur (PCM)"
            << "" << QStringList{"01011", "03", "07", "0101", "0141"} << "686AF1";
        QTest::newRow("NO DATA is an empty list, lamp off")
            << "codes_no_data" << QStringList{} << false << "P0420@Moteur (ECM)"
            << ""
            << "" << can11 << "7E0";
        QTest::newRow("11-bit multi-frame padded with AA")
            << "codes_duplicates" << QStringList{"--set", "can_padding=\"AA\""} << true << deduplicated << ""
            << "" << can11 << "7E0";
        // Headers on for 29-bit too, on the functional header already in force; the
        // first reading asks which module is the engine.
        const QStringList can29{"01011", "ATH1", "0100", "03", "07", "0A", "0101", "0141", "ATH0"};
        const QString engineAndTransmission =
            QStringLiteral("P0171@Moteur (ECM), P0174@Moteur (ECM), P0300@Moteur (ECM), P0420@Moteur (ECM), "
                           "U0100@Moteur (ECM), P0442@Moteur (ECM), P0700@Boîte (TCM)");
        QTest::newRow("29-bit, two modules, AA padding")
            << kCan29Padded << QStringList{} << true << engineAndTransmission << "P0301@Moteur (ECM)"
            << "P0420@Moteur (ECM)" << can29 << "";
        QTest::newRow("29-bit, two modules interleaved")
            << kCan29Padded << QStringList{"--interleave"} << true << engineAndTransmission
            << "P0301@Moteur (ECM)"
            << "P0420@Moteur (ECM)" << can29 << "";
    }
    void readsTheCodesOfEveryModule() {
        QFETCH(QString, car);
        QFETCH(QStringList, args);
        QFETCH(bool, mil);
        QFETCH(QString, stored);
        QFETCH(QString, pending);
        QFETCH(QString, permanent);
        QFETCH(QStringList, commands);
        QFETCH(QString, header);
        open(car, args);
        const QDateTime before = QDateTime::currentDateTime();
        const TroubleCodeScan scan = qem_test::await(readCodes(*m_session, kCodeTimings));
        QCOMPARE(scan.mil, mil);
        QCOMPARE(summary(scan.stored), stored);
        QCOMPARE(summary(scan.pending), pending);
        QCOMPARE(summary(scan.permanent), permanent);
        QCOMPARE(sentCommands(), commands);
        QCOMPARE(m_session->currentHeader().value_or(QString()), header);
        QVERIFY(scan.at >= before && scan.at <= QDateTime::currentDateTime());
    }

    void headersAreRestoredWhenTheLinkFails() {
        open(QStringLiteral("codes_two_modules"), {"--latency", "100"});
        auto reading = readCodes(*m_session, kCodeTimings);
        QTRY_VERIFY(sentCommands().contains(QStringLiteral("03")));
        m_sim.sim->stop(); // the adapter is gone while the codes are read
        try {
            qem_test::await(std::move(reading));
            QFAIL("the reading succeeded without an adapter");
        } catch (const ObdError& e) {
            // The first failure is reported, not those of the restoring commands.
            QVERIFY2(e.message().startsWith(QStringLiteral("Liaison perdue")), qPrintable(e.message()));
        }
        const QStringList sent = sentCommands();
        QCOMPARE(sent.mid(0, 4), (QStringList{"01011", "ATH1", "ATSH7DF", "03"}));
        // The headers are put back; the port being gone, nothing reaches it and
        // the journal says so.
        const QStringList journal = qem_test::journalTexts(QLatin1String(kConnectionJournal));
        QCOMPARE(journal.mid(journal.size() - 2),
                 (QStringList{"-- non envoyé (port perdu) : ATH0", "-- non envoyé (port perdu) : ATSH7E0"}));
    }

    void clearingReachesEveryModule_data() {
        QTest::addColumn<QString>("car");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("protected VIN refuses")
            << "codes_gateway_2018" << false << QStringList{"ATSH7DF", "04", "ATSH7E0"}
            << "P0456@Moteur (ECM)";
        QTest::newRow("every module accepts")
            << "codes_two_modules" << true << QStringList{"ATSH7DF", "04", "ATSH7E0"} << "";
        QTest::newRow("J1850 is already functional") << "codes_j1850" << true << QStringList{"04"} << "";
    }
    void clearingReachesEveryModule() {
        QFETCH(QString, car);
        QFETCH(bool, accepted);
        QFETCH(QStringList, commands);
        QFETCH(QString, storedAfter);
        open(car);
        QCOMPARE(qem_test::await(clearCodes(*m_session, kCodeTimings)), accepted);
        QCOMPARE(sentCommands(), commands);
        QCOMPARE(summary(qem_test::await(readCodes(*m_session, kCodeTimings)).stored), storedAfter);
        if (!accepted) {
            const QString vin = scenarioVin(car);
            QVERIFY(isGatewayProtected(vin));
            QVERIFY(clearRefusedMessage(vin).startsWith(QStringLiteral("Effacement refusé : depuis 2018")));
        }
    }

    // Every module's monitors come with the codes; a clear starts them again.
    void readinessIsReadWithTheCodesAndResetByAClear_data() {
        QTest::addColumn<QString>("car");
        QTest::addColumn<QString>("before"); // module: incomplete monitors; "=" when none
        QTest::addColumn<QString>("after");
        const QString full = QStringLiteral("catalyst,evaporative_system,oxygen_sensor,oxygen_sensor_heater");
        QTest::newRow("11-bit, two modules, the engine in its driving cycle")
            << R"({"ecus": [{"id": "7E8", "stored_dtcs": ["P0171"], "pids": {"0C": "0C80", "41": "00076521"}},
                             {"id": "7EA", "pids": {"01": "00040000"}}]})"
            << "Moteur (ECM):=|catalyst,oxygen_sensor;Boîte (TCM):=|none"
            << "Moteur (ECM):" + full + "|catalyst,oxygen_sensor;Boîte (TCM):=|none";
        QTest::newRow("29-bit diesel")
            << R"({"protocol": "7", "ecus": [{"id": "18DAF110", "stored_dtcs": ["P0401"],
                                                "pids": {"01": "810FE9E8"}}]})"
            << "Moteur (ECM):boost_pressure,exhaust_gas_sensor,particulate_filter,egr_vvt|none"
            << "Moteur (ECM):nmhc_catalyst,boost_pressure,exhaust_gas_sensor,particulate_filter,egr_vvt|none";
        QTest::newRow("J1850") << "codes_j1850"
                               << "Moteur (PCM):=|none"
                               << "Moteur (PCM):" + full + "|none";
    }
    void readinessIsReadWithTheCodesAndResetByAClear() {
        QFETCH(QString, car);
        QFETCH(QString, before);
        QFETCH(QString, after);
        open(car);
        auto incomplete = [](const QList<MonitorStatus>& monitors) {
            QStringList keys;
            for (const MonitorStatus& m : monitors)
                if (m.state == MonitorState::incomplete)
                    keys << monitorKey(m.monitor);
            return keys.isEmpty() ? QStringLiteral("=") : keys.join(u',');
        };
        auto readiness = [&] {
            QStringList parts;
            for (const ModuleReadiness& m : qem_test::await(readCodes(*m_session, kCodeTimings)).readiness)
                parts << m.module + u':' + incomplete(m.sinceClear.monitors) + u'|' +
                             (m.thisCycle ? incomplete(m.thisCycle->monitors) : QStringLiteral("none"));
            return parts.join(u';');
        };
        QCOMPARE(readiness(), before);
        QVERIFY(qem_test::await(clearCodes(*m_session, kCodeTimings)));
        QCOMPARE(readiness(), after);
    }

    void readsTheFreezeFrame_data() {
        QTest::addColumn<QString>("car");
        QTest::addColumn<QString>("frame"); // JSON; empty: none
        QTest::addColumn<QStringList>("commands");
        // Timing is not recorded and MAP answers with the frame number only: both are skipped.
        QTest::newRow("P0174") << "codes_freeze_frame"
                               << QString::fromStdString(json{{"dtc", "P0174"},
                                                              {"values",
                                                               {{"rpm", 1000.0},
                                                                {"speed", 60.0},
                                                                {"load", 128 * 100.0 / 255.0},
                                                                {"ect", 83.0},
                                                                {"iat", 28.0},
                                                                {"stft1", 3.125},
                                                                {"ltft1", 15.625},
                                                                {"stft2", 0.0},
                                                                {"ltft2", 12.5},
                                                                {"throttle", 51 * 100.0 / 255.0}}}}
                                                             .dump())
                               << QStringList{"020200", "020C00", "020D00", "020400", "020500",
                                              "020F00", "020B00", "020600", "020700", "020800",
                                              "020900", "020E00", "021100", "025200", "020300"};
        // A flex-fuel car also stored its ethanol content and both banks' fuel system status.
        QTest::newRow("ethanol and fuel system status")
            << R"({"ecus": [{"id": "7E8", "stored_dtcs": ["P0174"], "freeze_frame": {"dtc": "P0174",
                   "pids": {"0C": "0FA0", "07": "96", "09": "90", "52": "C8", "03": "0204"}}}]})"
            << QString::fromStdString(json{{"dtc", "P0174"},
                                           {"values",
                                            {{"rpm", 1000.0},
                                             {"ltft1", 17.1875},
                                             {"ltft2", 12.5},
                                             {"eth", 200 * 100.0 / 255.0},
                                             {"fuel_status1", 2.0},
                                             {"fuel_status2", 4.0}}}}
                                          .dump())
            << QStringList{"020200", "020C00", "020D00", "020400", "020500", "020F00", "020B00", "020600",
                           "020700", "020800", "020900", "020E00", "021100", "025200", "020300"};
        QTest::newRow("00 00: no frame") << "codes_no_data"
                                         << "" << QStringList{"020200"};
    }
    void readsTheFreezeFrame() {
        QFETCH(QString, car);
        QFETCH(QString, frame);
        QFETCH(QStringList, commands);
        open(car);
        const auto read = qem_test::await(readFreezeFrame(*m_session, kFrameTimings));
        QCOMPARE(read ? QString::fromStdString(toJson(*read).dump()) : QString(), frame);
        QCOMPARE(sentCommands(), commands);
    }

    void misfireSourcesAreLearnedOnce_data() {
        QTest::addColumn<QString>("car");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QStringList>("firstCommands");
        QTest::addColumn<QStringList>("laterCommands");
        QTest::addColumn<QString>("sources"); // service 06, GM identifiers: y, n or ?
        const QStringList monitors{"06A2", "06A3", "06A4", "06A5", "06A6", "06A7"};
        QTest::newRow("service 06 monitors from the A0 bitmap")
            << "codes_misfires"
            << "1:5/2, 2:0, 3:0/1, 5:9" << QStringList{"06A0"} + monitors << monitors << "y?";
        const QStringList gm{"221201", "221202", "221203", "221204", "2211EA", "2211EB", "2211EC", "2211ED"};
        QTest::newRow("GM identifiers after service 06 gave nothing")
            << "codes_gm_misfires"
            << "1:3, 2:0, 3:1, 4:0, 5:0, 6:12, 7:0, 8:0"
            << QStringList{"06A0", "06A2", "06A3", "06A4", "06A5", "06A6", "06A7", "06A8", "06A9"} + gm << gm
            << "ny";
        QTest::newRow("29-bit CAN, AA padding, a module without monitors")
            << kCan29Padded << "1:5/2, 2:0" << QStringList{"06A0", "06A2", "06A3"}
            << QStringList{"06A2", "06A3"} << "y?";
        QTest::newRow("GM identifiers given up after cylinder 1")
            << "codes_gm_j1850_misfires"
            << "" << QStringList{"ATSH6C10F1", "221201", "ATSH686AF1"} << QStringList{} << "?n";
    }
    void misfireSourcesAreLearnedOnce() {
        QFETCH(QString, car);
        QFETCH(QString, counts);
        QFETCH(QStringList, firstCommands);
        QFETCH(QStringList, laterCommands);
        QFETCH(QString, sources);
        open(car);
        QCOMPARE(summary(qem_test::await(readMisfires(*m_session, kMisfireTimings))), counts);
        QCOMPARE(sentCommands(), firstCommands);
        const qsizetype sentFirst = sentCommands().size();
        QCOMPARE(summary(qem_test::await(readMisfires(*m_session, kMisfireTimings))), counts);
        QCOMPARE(sentCommands().mid(sentFirst), laterCommands);
        const MisfireMemory& memory = m_session->misfireMemory();
        auto flag = [](std::optional<bool> known) {
            return !known ? u'?' : *known ? u'y' : u'n';
        };
        QCOMPARE(QString(flag(memory.standardMisfires)) + flag(memory.gmMisfires), sources);
    }
};

QEM_TEST_MAIN(TestCodesOnSimulator)
#include "test_codes_on_simulator.moc"
