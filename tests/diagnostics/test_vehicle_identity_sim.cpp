/*
 * Checks how the VIN and the calibrations are read from a simulated adapter and vehicle, by
 * comparing both the result and the exact list of commands sent. Each data row starts its own
 * simulator through open(), runs one reading through run(), which turns the result or failure into
 * bytes, then compares these with the row. Since some readings switch the adapter to another
 * header, the tests also check which header is in force afterwards. Other cases leave a request
 * unanswered, close the link in the middle of a reading, or start several operations at once to
 * show that they do not interleave.
 */
#include "await.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "fake_ports.h"
#include "link/obd_error.h"
#include "link/obd_session.h"
#include "link/serial_link.h"
#include "sim_session.h"
#include "test_main.h"

#include <QRegularExpression>
#include <QTimer>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

// Rows with an unanswered request wait for one of these limits to run out, so they set how long
// such rows take. They must still exceed the simulator's reply time, which linkClosedMidway()
// raises with --latency 150.
IdentityTimings fastIdentityTimings() {
    return {.serviceNine = 1000ms, .gmBlock = 300ms};
}

// SIM_SCENARIOS_DIR has to be a string literal supplied by the build, because it is joined to "/"
// at compile time. The name is given without its .json ending.
QString scenario(const char* name) {
    return QStringLiteral(SIM_SCENARIOS_DIR "/") + QLatin1String(name) + QStringLiteral(".json");
}

// Static access, with no session needed, lets the timer callback in linkClosedMidway() poll the
// log while a reading is still running.
QStringList sentCommands() {
    return qem_test::SimSession::sentCommands();
}

// An absent VIN becomes the JSON null, which keeps it distinct from an empty string and lets rows
// expect the bytes null.
QByteArray vinJson(const std::optional<QString>& vin) {
    return jsonBytes(vin ? json(utf8(*vin)) : json(nullptr));
}

// A J1850 PCM answering 0902 with 16 characters only.
QByteArray j1850ShortVin(bool gmBlocks) {
    // Infotype 02 holds 16 bytes, one short of a 17-character VIN, and reads as G1ZB5ST4JF123457.
    json pcm = {
        {"id", "10"}, {"pids", {{"0D", "00"}}}, {"infotypes", {{"02", "47315A4235535434 4A46313233343537"}}}};
    // The three blocks carry 6, 6 and 5 characters: 1GNEK1, 3R5XJ4 and 12345 join into
    // 1GNEK13R5XJ412345. This differs from the service 09 text, so the result shows which source
    // was used.
    if (gmBlocks)
        pcm["gm_blocks"] = {{"01", "31474E454B31"}, {"02", "335235584A34"}, {"03", "3132333435"}};
    return jsonBytes(json{{"protocol", "2"}, {"ecus", json::array({pcm})}});
}

// Both modules answer PID 0D, so the bus is alive, but neither has a VIN or calibrations to give.
const QByteArray kCan11NoIdentity =
    R"({"protocol": "6", "ecus": [{"id": "7E8", "pids": {"0D": "00"}}, {"id": "7EA", "pids": {"0D": "00"}}]})";

// On 11-bit CAN a module replies on its request address plus 8, so 7E8 answers requests to 7E0 and
// 7E9 those to 7E1. Nothing here answers on 7EA, the reply address for 7E2.
const QByteArray kCan11TransmissionOn7E1 = R"({"protocol": "6", "ecus": [
    {"id": "7E8", "pids": {"0D": "00"}, "calibration_ids": ["12653917"], "cvns": ["1A2B3C4D"]},
    {"id": "7E9", "calibration_ids": ["24282194"], "cvns": ["0F1E2D3C"]}]})";

// The GM blocks are hexadecimal numbers: 00C01253 is 12587603, equal to the first CAL ID, while
// 00C03B59 is 12598105, one more than the second CAL ID 12598104. That single difference makes the
// two lists disagree.
const QByteArray kJ1850Mismatch = R"({"protocol": "2", "ecus": [
    {"id": "10", "pids": {"0D": "00"}, "calibration_ids": ["12587603", "12598104"], "cvns": ["7C1D0A3B", "00C0FFEE"],
     "gm_blocks": {"0A": "00C01253", "0B": "00C03B59"}}]})";

// Expected requests for GM calibrations, in sending order. The whole run is expected even when the
// vehicle fills just a few of the blocks.
const QStringList kGmCalibrationBlocks{"3C0A", "3C0B", "3C0C", "3C0D", "3C0E", "3C0F", "3C10", "3C11"};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row,
// with init() before and cleanup() after each run. Rows therefore share no simulator state.
class TestVehicleIdentitySim : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    // Owns the simulator, link and session used by a test. It is closed in cleanup(), so anything
    // borrowed from it is valid only until then.
    qem_test::SimSession m_sim;
    // Borrowed from m_sim and set by open(), which must run before run() or any direct use of the
    // session.
    ObdSession* m_session = nullptr;
    QString m_defaultHeader;

    // An initialised session on a simulator started with a scenario file or JSON;
    // the journal then holds only what the readings send.
    void open(const QString& scenarioFile, const QByteArray& car, const QStringList& args = {}) {
        // The caller's arguments come after the common ones; tests use them to leave requests
        // unanswered or to slow the replies.
        const QStringList simArgs = QStringList{"--baud", "any"} + args;
        qem_test::SimSession::Options options;
        options.link.probeTimeout = 1000ms;
        // An empty car selects the scenario file. Rows fill in one of the two and leave the other
        // empty.
        const bool opened = car.isEmpty() ? m_sim.openFile(m_ports, scenarioFile, simArgs, options)
                                          : m_sim.openJson(m_ports, car, simArgs, options);
        m_session = m_sim.session.get();
        QVERIFY2(opened, qPrintable(m_sim.error));
        // Taken before any reading can change it, as the reference for
        // checkDefaultHeaderInForce(). It stays empty if the session reports no header.
        m_defaultHeader = m_session->currentHeader().value_or(QString());
    }

    QStringList sentSinceOpen() const { return sentCommands(); }

    // Runs the named reading; its result as JSON, or the failure's message.
    QByteArray run(const QString& operation) {
        // A failure becomes ordinary bytes, so a row can expect it just like a result. The message
        // is translated text, which is why linkClosedMidway() expects "Port fermé" under the
        // French set by init().
        try {
            if (operation == QLatin1String("vin"))
                return vinJson(qem_test::await(readVin(*m_session, fastIdentityTimings())));
            return jsonBytes(toJson(qem_test::await(readCalibrations(*m_session, fastIdentityTimings()))));
        } catch (const ObdError& e) {
            return "failure: " + e.message().toUtf8();
        }
    }

    // Compares two views: the header the session believes is set, and the last ATSH command
    // actually sent. The second is skipped when no ATSH went out, as with a VIN read by 0902
    // alone, since the adapter then never left its default.
    void checkDefaultHeaderInForce() {
        QCOMPARE(m_session->currentHeader().value_or(QString()), m_defaultHeader);
        const QStringList headers = sentCommands().filter(QRegularExpression(QStringLiteral("^ATSH")));
        if (!m_defaultHeader.isEmpty() && !headers.isEmpty())
            QCOMPARE(headers.last(), QStringLiteral("ATSH") + m_defaultHeader);
    }

private slots:
    // Runs before every row, so a row that switched to English cannot affect the next one.
    void init() { applyLanguage(QStringLiteral("fr")); }

    // Also runs after a failed row. The open count must return to zero, which shows that closing
    // the session released its port.
    void cleanup() {
        m_sim.close();
        QCOMPARE(m_ports.openCount(), 0);
    }

    void readVinOnEveryBus_data() {
        QTest::addColumn<QString>("scenarioFile");
        QTest::addColumn<QByteArray>("car");
        QTest::addColumn<QByteArray>("vin");
        QTest::addColumn<QStringList>("sent");
        // Full GM fallback: try service 09, switch to the GM header, read the three blocks, then
        // restore the default header.
        const QStringList gmVin{"0902", "ATSH6C10F1", "3C01", "3C02", "3C03", "ATSH686AF1"};
        QTest::newRow("11-bit CAN, several frames from the engine")
            << scenario("identity_can11") << QByteArray() << QByteArray(R"("1G1ZB5ST4JF123457")")
            << QStringList{"0902"};
        QTest::newRow("29-bit CAN, two modules answering")
            << scenario("identity_can29") << QByteArray() << QByteArray(R"("WVWZZZ1K70W765432")")
            << QStringList{"0902"};
        QTest::newRow("J1850 through service 09")
            << scenario("identity_j1850") << QByteArray() << QByteArray(R"("1GTHK23D2YF456789")")
            << QStringList{"0902"};
        QTest::newRow("J1850 without service 09: GM blocks")
            << scenario("identity_gm_j1850") << QByteArray() << QByteArray(R"("1GNEK13R5XJ412345")") << gmVin;
        QTest::newRow("J1850 with 16 characters: GM blocks replace them")
            << QString() << j1850ShortVin(true) << QByteArray(R"("1GNEK13R5XJ412345")") << gmVin;
        // The missing first block ends the GM attempt, so 3C02 and 3C03 are not requested. The 16
        // characters are then returned as they are, rather than null, and the default header is
        // still restored.
        QTest::newRow("J1850 with 16 characters and no GM VIN: kept")
            << QString() << j1850ShortVin(false) << QByteArray(R"("G1ZB5ST4JF123457")")
            << QStringList{"0902", "ATSH6C10F1", "3C01", "ATSH686AF1"};
        // The GM fallback belongs to J1850, so a missing VIN on CAN ends after 0902 with null and
        // no header change.
        QTest::newRow("CAN without VIN never asks GM blocks")
            << QString() << kCan11NoIdentity << QByteArray("null") << QStringList{"0902"};
    }

    void readVinOnEveryBus() {
        QFETCH(QString, scenarioFile);
        QFETCH(QByteArray, car);
        QFETCH(QByteArray, vin);
        QFETCH(QStringList, sent);
        open(scenarioFile, car);
        QCOMPARE(run(QStringLiteral("vin")), vin);
        QCOMPARE(sentSinceOpen(), sent);
        checkDefaultHeaderInForce();
    }

    void readCalibrationsPerModule_data() {
        QTest::addColumn<QString>("scenarioFile");
        QTest::addColumn<QByteArray>("car");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("calibrations");
        QTest::addColumn<QStringList>("sent");
        // The engine is read first on the default header 7E0, then 7E2, then 7E1, and the last
        // ATSH returns to 7E0. Modules appear in the result in this same order.
        const QStringList can11All{"0904",    "0906", "ATSH7E2", "0904",   "0906",
                                   "ATSH7E1", "0904", "0906",    "ATSH7E0"};
        QTest::newRow("11-bit CAN: engine and both transmission addresses")
            << scenario("identity_can11") << QByteArray() << "fr"
            << QByteArray(R"([{"module":"Moteur","obd":[{"calId":"12653917","cvn":"1A2B3C4D"},)"
                          R"({"calId":"12650088","cvn":"5E6F7081"}]},)"
                          R"({"module":"Boîte de vitesses","obd":[{"calId":"24265053","cvn":"0F1E2D3C"}]},)"
                          R"({"module":"Boîte de vitesses","obd":[{"calId":"24282194"}]}])")
            << can11All;
        // No CAL IDs come back from 7E2, so 0906 is not sent there and no module is listed for it.
        // CVNs are requested only where 0904 gave something to pair them with.
        QTest::newRow("11-bit CAN: transmission on 7E1 only, in English")
            << QString() << kCan11TransmissionOn7E1 << "en"
            << QByteArray(R"([{"module":"Engine","obd":[{"calId":"12653917","cvn":"1A2B3C4D"}]},)"
                          R"({"module":"Transmission","obd":[{"calId":"24282194","cvn":"0F1E2D3C"}]}])")
            << QStringList{"0904", "0906", "ATSH7E2", "0904", "ATSH7E1", "0904", "0906", "ATSH7E0"};
        // Without its header the request would reach the engine, whose answer
        // would pass for the transmission's.
        QTest::newRow("11-bit CAN: a module the adapter cannot address is left out")
            << QString()
            << QByteArray(kCan11TransmissionOn7E1)
                   .replace(R"("protocol": "6",)", R"("protocol": "6", "refused": ["ATSH7E2"],)")
            << "en"
            << QByteArray(R"([{"module":"Engine","obd":[{"calId":"12653917","cvn":"1A2B3C4D"}]},)"
                          R"({"module":"Transmission","obd":[{"calId":"24282194","cvn":"0F1E2D3C"}]}])")
            << QStringList{"0904", "0906", "ATSH7E2", "ATSH7E1", "0904", "0906", "ATSH7E0"};
        QTest::newRow("11-bit CAN without identities")
            << QString() << kCan11NoIdentity << "fr" << QByteArray("[]")
            << QStringList{"0904", "ATSH7E2", "0904", "ATSH7E1", "0904", "ATSH7E0"};
        // CAL IDs and CVNs are paired by position within one module, and no other address is
        // tried, so no header changes.
        QTest::newRow("29-bit CAN: the first answering module only")
            << scenario("identity_can29") << QByteArray() << "fr"
            << QByteArray(R"([{"module":"Moteur","obd":[{"calId":"1037394113","cvn":"7B3C9A12"},)"
                          R"({"calId":"03C906057AR","cvn":"00A1B2C3"}]}])")
            << QStringList{"0904", "0906"};
        // The GM numbers agree with the CAL IDs, so their labels join the obd entries and no
        // separate gm list appears. Labels ending in (OS) use escaped strings because the
        // characters )" would end a raw string early.
        QTest::newRow("J1850: GM labels attached")
            << scenario("identity_j1850") << QByteArray() << "fr"
            << QByteArray(
                   R"([{"module":"Moteur","obd":[)"
                   "{\"label\":\"Système d'exploitation (OS)\",\"calId\":\"12587603\",\"cvn\":\"7C1D0A3B\"},"
                   R"({"label":"Moteur","calId":"12598104","cvn":"00C0FFEE"},)"
                   R"({"label":"Boîte de vitesses","calId":"12212156","cvn":"9A8B7C6D"}]}])")
            << QStringList{"0904", "0906", "ATSH6C10F1"} + kGmCalibrationBlocks + QStringList{"ATSH686AF1"};
        // Because 12598105 does not match 12598104, no label is attached, not even to the first
        // entry, which does match. The GM values stay in their own gm list.
        QTest::newRow("J1850: a mismatch keeps both lists")
            << QString() << kJ1850Mismatch << "en"
            << QByteArray(R"([{"module":"Engine","obd":[{"calId":"12587603","cvn":"7C1D0A3B"},)"
                          R"({"calId":"12598104","cvn":"00C0FFEE"}],)"
                          "\"gm\":[{\"label\":\"Operating system (OS)\",\"calId\":\"12587603\"},"
                          R"({"label":"Engine","calId":"12598105"}]}])")
            << QStringList{"0904", "0906", "ATSH6C10F1"} + kGmCalibrationBlocks + QStringList{"ATSH686AF1"};
        // With no CAL IDs from 0904, 0906 is skipped and the module holds only a gm list, which
        // has no CVNs.
        QTest::newRow("J1850 without service 09: GM blocks alone")
            << scenario("identity_gm_j1850") << QByteArray() << "fr"
            << QByteArray(
                   R"([{"module":"Moteur","gm":[)"
                   "{\"label\":\"Système d'exploitation (OS)\",\"calId\":\"9381344\"},"
                   R"({"label":"Moteur","calId":"12614969"},{"label":"Carburant","calId":"12212156"}]}])")
            << QStringList{"0904", "ATSH6C10F1"} + kGmCalibrationBlocks + QStringList{"ATSH686AF1"};
    }

    void readCalibrationsPerModule() {
        QFETCH(QString, scenarioFile);
        QFETCH(QByteArray, car);
        QFETCH(QString, language);
        QFETCH(QByteArray, calibrations);
        QFETCH(QStringList, sent);
        open(scenarioFile, car);
        // Overrides the French from init() for this row, and must come before run() so that module
        // names and labels are produced in the row's language.
        applyLanguage(language);
        QCOMPARE(run(QStringLiteral("calibrations")), calibrations);
        QCOMPARE(sentSinceOpen(), sent);
        checkDefaultHeaderInForce();
    }

    void unansweredRequestStillRestoresTheDefaultHeader_data() {
        QTest::addColumn<QString>("scenarioFile");
        QTest::addColumn<QString>("unanswered");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("sent");
        // A VIN with a block missing is dropped rather than returned in part: 3C03 is not
        // requested and the result is null.
        QTest::newRow("GM VIN block")
            << scenario("identity_gm_j1850") << "3C02"
            << "vin" << QByteArray("null")
            << QStringList{"0902", "ATSH6C10F1", "3C01", "3C02", "ATI", "ATSH686AF1"};
        // Unlike the VIN, calibration blocks stand alone. Losing 3C0B removes just the "Moteur"
        // entry, and reading goes on with 3C0C.
        QTest::newRow("GM calibration block: left out")
            << scenario("identity_gm_j1850") << "3C0B"
            << "calibrations"
            << QByteArray(R"([{"module":"Moteur","gm":[)"
                          "{\"label\":\"Système d'exploitation (OS)\",\"calId\":\"9381344\"},"
                          R"({"label":"Carburant","calId":"12212156"}]}])")
            << QStringList{"0904", "ATSH6C10F1", "3C0A", "3C0B", "ATI",  "3C0C",
                           "3C0D", "3C0E",       "3C0F", "3C10", "3C11", "ATSH686AF1"};
        QTest::newRow("CVNs of every 11-bit CAN module: the CAL IDs stay")
            << scenario("identity_can11") << "0906"
            << "calibrations"
            << QByteArray(R"([{"module":"Moteur","obd":[{"calId":"12653917"},{"calId":"12650088"}]},)"
                          R"({"module":"Boîte de vitesses","obd":[{"calId":"24265053"}]},)"
                          R"({"module":"Boîte de vitesses","obd":[{"calId":"24282194"}]}])")
            << QStringList{"0904", "0906",    "ATI",  "ATSH7E2", "0904", "0906",
                           "ATI",  "ATSH7E1", "0904", "0906",    "ATI",  "ATSH7E0"};
        // Here 0906 is the last command of the reading. ATI is sent ahead of a following command,
        // so none appears in the list at the time it is compared.
        QTest::newRow("CVNs on 29-bit CAN: the CAL IDs stay")
            << scenario("identity_can29") << "0906"
            << "calibrations"
            << QByteArray(R"([{"module":"Moteur","obd":[{"calId":"1037394113"},{"calId":"03C906057AR"}]}])")
            << QStringList{"0904", "0906"};
        // Labels are matched on CAL IDs, so losing the CVNs does not prevent them from being
        // attached.
        QTest::newRow("CVNs on J1850: the CAL IDs stay, with GM labels")
            << scenario("identity_j1850") << "0906"
            << "calibrations"
            << QByteArray(R"([{"module":"Moteur","obd":[)"
                          "{\"label\":\"Système d'exploitation (OS)\",\"calId\":\"12587603\"},"
                          R"({"label":"Moteur","calId":"12598104"},)"
                          R"({"label":"Boîte de vitesses","calId":"12212156"}]}])")
            << QStringList{"0904", "0906", "ATI", "ATSH6C10F1"} + kGmCalibrationBlocks +
                   QStringList{"ATSH686AF1"};
    }

    // After each request that got no answer, the link brings the adapter back
    // with ATI before the next command.
    void unansweredRequestStillRestoresTheDefaultHeader() {
        QFETCH(QString, scenarioFile);
        QFETCH(QString, unanswered);
        QFETCH(QString, operation);
        QFETCH(QByteArray, result);
        QFETCH(QStringList, sent);
        // The argument becomes, for example, unanswered=["3C02"], which silences that request
        // wherever it is sent, including at each module address.
        open(scenarioFile, {}, {"--set", QStringLiteral(R"(unanswered=["%1"])").arg(unanswered)});
        QCOMPARE(run(operation), result);
        QCOMPARE(sentSinceOpen(), sent);
        checkDefaultHeaderInForce();
        // The adapter really is back on the default header: the engine answers.
        QCOMPARE(qem_test::await(m_session->readPid(0x0D)), std::optional(QByteArray(1, '\0')));
    }

    // closeAfter gives the last commands that must have been sent when the link closes, and header
    // the one the session should report afterwards.
    void linkClosedMidway_data() {
        QTest::addColumn<QString>("scenarioFile");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("closeAfter");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("header");
        // Before the switch away from the default header, nothing needs restoring.
        QTest::newRow("VIN: during 0902") << scenario("identity_gm_j1850") << "vin" << QStringList{"0902"}
                                          << QByteArray("null") << "686AF1";
        QTest::newRow("calibrations: during the engine's 0904")
            << scenario("identity_can11") << "calibrations" << QStringList{"0904"} << QByteArray("[]")
            << "7E0";
        // After it, the restore cannot reach the adapter: the session keeps the
        // header the adapter was left with, and only the calibrations report it.
        QTest::newRow("VIN: during a GM block") << scenario("identity_gm_j1850") << "vin"
                                                << QStringList{"3C02"} << QByteArray("null") << "6C10F1";
        // Two commands are needed to pick the right moment: 0904 alone would already match the
        // engine's request, sent earlier on the default header.
        QTest::newRow("calibrations: during the transmission's 0904")
            << scenario("identity_can11") << "calibrations" << QStringList{"ATSH7E2", "0904"}
            << QByteArray("failure: Port fermé") << "7E2";
    }

    void linkClosedMidway() {
        QFETCH(QString, scenarioFile);
        QFETCH(QString, operation);
        QFETCH(QStringList, closeAfter);
        QFETCH(QByteArray, result);
        QFETCH(QString, header);
        // Slow replies leave time to close the link while the request is out.
        open(scenarioFile, {}, {"--latency", "150"});
        SerialLink* link = m_sim.link.get();
        // Fires while await() runs the event loop inside run(). Being local, it is destroyed
        // before cleanup() closes the simulator, so the callback cannot use the link pointer after
        // that.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [link, closeAfter] {
            // The size test keeps the start index of mid() from going negative while few commands
            // have been sent. The isOpen() test stops later ticks from closing again, since the
            // log still ends with the same commands.
            const QStringList sent = sentCommands();
            if (link->isOpen() && sent.size() >= closeAfter.size() &&
                sent.mid(sent.size() - closeAfter.size()) == closeAfter)
                link->close();
        });
        // Polling every 5 ms gives about thirty checks within one 150 ms reply, enough to catch
        // the request before its answer.
        closer.start(5);
        QCOMPARE(run(operation), result);
        // Proves that the timer did close the link, so an expected null or empty list cannot come
        // from a reading that simply ran to its end.
        QVERIFY(!m_sim.link->isOpen());
        QCOMPARE(m_session->currentHeader().value_or(QString()), header);
        // The session's queue is free: the next operation fails at once.
        QVERIFY_THROWS_EXCEPTION(ObdError, qem_test::await(m_session->readPid(0x0D)));
    }

    // Starts three operations before awaiting any of them. The commands must follow the order of
    // the calls, even though speed is awaited first. If 010D1 slipped in between, it would go out
    // under a transmission header and miss the engine.
    void readingsHoldTheSessionUntilDone() {
        open(scenario("identity_can11"), {});
        auto calibrations = readCalibrations(*m_session, fastIdentityTimings());
        auto speed = m_session->readPid(0x0D);
        auto vin = readVin(*m_session, fastIdentityTimings());
        QCOMPARE(qem_test::await(std::move(speed)), std::optional(QByteArray(1, '\0')));
        // The three modules are the engine and the transmissions at 7E2 and 7E1.
        QCOMPARE(qem_test::await(std::move(calibrations)).size(), 3);
        QCOMPARE(qem_test::await(std::move(vin)), std::optional(QStringLiteral("1G1ZB5ST4JF123457")));
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE(sentSinceOpen(), (QStringList{"0904", "0906", "ATSH7E2", "0904", "0906", "ATSH7E1", "0904",
                                               "0906", "ATSH7E0", "010D1", "0902"}));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
QEM_TEST_MAIN(TestVehicleIdentitySim)
#include "test_vehicle_identity_sim.moc"
