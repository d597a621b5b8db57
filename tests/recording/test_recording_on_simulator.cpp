#include "await.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "json_compare.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "review/log_reader.h"
#include "shell/app_controller.h"
#include "sim_session.h"
#include "test_files.h"
#include "test_main.h"

using namespace std::chrono_literals;

// A drive recorded from a car behind an adapter (the simulator on a
// pseudo-terminal, through the test libserialport), sealed under the
// development key and opened with its private half.
class TestRecordingOnSimulator : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;

private slots:
    void init() {
        // Leftover files, another language or a key in the environment could change how the
        // controller starts, so these three are reset before the test builds it.
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        qunsetenv("QEM_LOG_KEY");
    }

    void aCarsDriveIsRecordedWithItsCodesAndChannels() {
        qem_test::SimProcess sim(QStringLiteral(ELM327_SIM_PATH));
        QVERIFY2(sim.start(qem_test::scenarioFile(QStringLiteral("flex_fuel_can11"))),
                 qPrintable(sim.errorString()));
        m_ports.setPorts(nlohmann::ordered_json::array(
            {qem_test::FakePorts::usbPort(QStringLiteral("COM4"), sim.slavePath())}));
        AppController controller(qem_test::shortControllerTimings());
        qem_test::await(controller.waitInitialised());
        qem_test::await(controller.connectToPort(QStringLiteral("COM4")));
        QCOMPARE(controller.connection().status(), LinkStatus::live);

        qem_test::await(
            controller.recorder().startRecording(*controller.profiles().profileById(QStringLiteral("e85"))));
        QVERIFY(controller.recorder().isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(controller.recorder().sampleCount() >= 8, 10000);
        controller.recorder().addMarker(QStringLiteral("à-coup"));
        const std::optional<LogInfo> info = qem_test::await(controller.recorder().stopRecording());
        QVERIFY(info);
        QVERIFY(info->encrypted);
        QCOMPARE(info->vin, std::optional<QString>(QStringLiteral("1G1ZC5EU7CF214386")));
        QCOMPARE(info->dtcCount, 2); // P0171 from the engine, U0100 from the gearbox

        const PrivateLogKey dev(qem_test::readFile(QStringLiteral(DEV_LOG_KEY_PEM)));
        const QByteArray json = openLog(qem_test::readFile(info->path), &dev);
        const ordered_json log = ordered_json::parse(json.begin(), json.end());
        QEM_COMPARE_JSON(log["dtcStart"]["stored"][0]["code"], ordered_json("P0171"));
        QEM_COMPARE_JSON(log["freezeFrame"]["dtc"], ordered_json("P0171"));
        QEM_COMPARE_JSON(log["vehicle"]["adapter"], ordered_json("ELM327 v1.5"));
        QEM_COMPARE_JSON(log["vehicle"]["demo"], ordered_json(false));
        QEM_COMPARE_JSON(log["vehicle"]["calibration"][0]["obd"][0]["calId"], ordered_json("12653917"));
        // Values as the car sends them: 1AF8 is 1726 rpm, 55 is 33.3 % ethanol.
        const ordered_json& rpm = log["data"]["rpm"];
        QCOMPARE(rpm.size(), log["t"].size());
        QEM_COMPARE_JSON(rpm.back(), ordered_json(1726.0));
        QVERIFY(std::abs(log["data"]["eth"].back().get<double>() - 33.33333333) < 1e-6);
        QEM_COMPARE_JSON(log["events"][0]["text"], ordered_json("à-coup"));
        // The current codes are those read at the end of the recording.
        QCOMPARE(controller.codes().lastScan()->stored.size(), 2);
        qem_test::await(controller.connection().disconnect());
        QCOMPARE(m_ports.openCount(), 0);
    }

    // The adapter falls silent while the line stays open: until the failed
    // passes declare the link lost, the recording goes on, and what it
    // records of that time is silence, not the last values over again.
    void aSilentAdapterIsRecordedAsSilence() {
        qem_test::SimProcess sim(QStringLiteral(ELM327_SIM_PATH));
        QVERIFY2(sim.start(qem_test::scenarioFile(QStringLiteral("flex_fuel_can11")),
                           {QStringLiteral("--silent-after"), QStringLiteral("150")}),
                 qPrintable(sim.errorString()));
        m_ports.setPorts(nlohmann::ordered_json::array(
            {qem_test::FakePorts::usbPort(QStringLiteral("COM4"), sim.slavePath())}));
        AppController::Timings timings = qem_test::shortControllerTimings();
        // Five failed passes of half a second: the link is lost some 2.5 s into the silence.
        timings.link.session.pid = 500ms;
        AppController controller(timings);
        qem_test::await(controller.waitInitialised());
        qem_test::await(controller.connectToPort(QStringLiteral("COM4")));
        QCOMPARE(controller.connection().status(), LinkStatus::live);
        qem_test::await(
            controller.recorder().startRecording(*controller.profiles().profileById(QStringLiteral("e85"))));
        QVERIFY(controller.recorder().isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(controller.connection().status() == LinkStatus::error, 30000);
        const double lostAt = double(controller.recorder().elapsed().count()) / 1000;
        const std::optional<LogInfo> info = qem_test::await(controller.recorder().stopRecording());
        QVERIFY(info);

        const PrivateLogKey dev(qem_test::readFile(QStringLiteral(DEV_LOG_KEY_PEM)));
        const QByteArray json = openLog(qem_test::readFile(info->path), &dev);
        const ordered_json log = ordered_json::parse(json.begin(), json.end());
        const ordered_json& t = log["t"];
        const ordered_json& rpm = log["data"]["rpm"];
        QCOMPARE(rpm.size(), t.size());
        std::size_t measured = 0;
        std::optional<double> lastMeasured;
        for (std::size_t i = 0; i < rpm.size(); ++i)
            if (!rpm[i].is_null()) {
                ++measured;
                lastMeasured = t[i].get<double>();
            }
        QVERIFY2(measured >= 3 && lastMeasured, log["t"].dump().c_str());
        // Measured values stop about a second into the silence, well before the link is lost;
        // every later sample is null.
        QVERIFY2(lostAt - *lastMeasured >= 0.8,
                 qPrintable(QStringLiteral("%1 %2").arg(*lastMeasured).arg(lostAt)));
        for (const char* channel : {"eth", "stft1", "ltft1"})
            for (std::size_t i = 0; i < t.size(); ++i)
                if (t[i].get<double>() > *lastMeasured + 0.05)
                    QVERIFY2(log["data"][channel][i].is_null(), channel);
    }
};

QEM_TEST_MAIN(TestRecordingOnSimulator)
#include "test_recording_on_simulator.moc"
