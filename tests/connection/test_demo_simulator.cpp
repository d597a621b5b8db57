#include "await.h"
#include "connection/demo_simulator.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/poll_loop.h"
#include "fake_recording.h"
#include "link/obd_error.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <array>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The same draw every time: 0.5 makes every noise exactly 0.
DemoSimulator::Random constant(double value) {
    return [value] {
        return value;
    };
}

DemoSimulator::Random seeded(quint32 seed) {
    auto generator = std::make_shared<QRandomGenerator>(seed);
    return [generator] {
        return generator->generateDouble();
    };
}

DemoSimulator::Timings shortTimings() {
    DemoSimulator::Timings timings;
    timings.tick = 5ms;
    timings.readCodes = 60ms;
    timings.clearCodes = 80ms;
    return timings;
}

// Steps until the simulated time reaches `seconds`.
void driveTo(DemoSimulator& sim, double seconds) {
    while (sim.t() < seconds - 1e-6)
        sim.tick();
}

double valueOf(const LiveState& state, const QString& signal) {
    return state.value(*sigFromName(signal)).value_or(qQNaN());
}

} // namespace

class TestDemoSimulator : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { applyLanguage(QStringLiteral("fr")); }

    void firstStepShowsACarAtIdle() {
        LiveState state;
        DemoSimulator sim(state);
        sim.tick();
        QCOMPARE(state.current().size(), kSignalCount);
        const double eth = valueOf(state, QStringLiteral("eth"));
        QVERIFY2(eth > 77.7 && eth < 79.1, qPrintable(QString::number(eth)));
        const double rpm = valueOf(state, QStringLiteral("rpm"));
        QVERIFY2(rpm > 735 && rpm < 765, qPrintable(QString::number(rpm)));
        QCOMPARE(valueOf(state, QStringLiteral("speed")), 0.0);
        QVERIFY(qAbs(valueOf(state, QStringLiteral("ect")) - 82) < 0.05);
        QCOMPARE(DemoSimulator::vin(), QStringLiteral("1QEME85DEMO000085"));
    }

    void startTicksByItselfUntilStopped() {
        LiveState state;
        DemoSimulator sim(state, nullptr, constant(0.5), shortTimings());
        QVERIFY(!sim.isRunning());
        sim.start();
        QVERIFY(sim.isRunning());
        QTRY_VERIFY(sim.t() >= 0.5);
        QVERIFY(state.value(Sig::rpm).has_value());

        qem_test::await(sim.stop());
        QVERIFY(!sim.isRunning());
        const double stoppedAt = sim.t();
        QTest::qWait(40);
        QCOMPARE(sim.t(), stoppedAt);
    }

    void cycleFollowsTheDrive_data() {
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("gear");
        QTest::addColumn<double>("speedMin");
        QTest::addColumn<double>("speedMax");
        QTest::addColumn<double>("rpmMin");
        QTest::addColumn<double>("rpmMax");
        QTest::addColumn<bool>("accelerating");
        QTest::addColumn<bool>("fuelCut");

        QTest::newRow("idle") << 5.0 << 1 << 0.0 << 0.0 << 735.0 << 765.0 << false << false;
        QTest::newRow("revving, pedal down") << 8.2 << 1 << 0.0 << 0.0 << 4000.0 << 4600.0 << false << false;
        QTest::newRow("revving, pedal up") << 9.5 << 1 << 0.0 << 0.0 << 735.0 << 765.0 << false << false;
        QTest::newRow("launch holds 2900") << 15.5 << 1 << 10.0 << 11.5 << 2899.0 << 2901.0 << true << false;
        QTest::newRow("second gear at 20 s")
            << 20.0 << 2 << 87.5 << 89.0 << 4720.0 << 4800.0 << true << false;
        QTest::newRow("third gear before 27 s")
            << 26.5 << 3 << 157.0 << 159.0 << 5950.0 << 6050.0 << true << false;
        QTest::newRow("fourth gear at 27 s")
            << 27.0 << 4 << 161.0 << 163.0 << 4660.0 << 4730.0 << true << false;
        QTest::newRow("end of acceleration")
            << 29.95 << 4 << 181.0 << 183.0 << 5240.0 << 5310.0 << true << false;
        QTest::newRow("coasting") << 31.0 << 6 << 160.0 << 165.0 << 3050.0 << 3150.0 << false << true;
        QTest::newRow("cruising") << 34.0 << 6 << 133.0 << 137.0 << 2520.0 << 2610.0 << false << false;
        QTest::newRow("braking") << 40.0 << 6 << 78.0 << 81.0 << 1490.0 << 1560.0 << false << true;
        QTest::newRow("braking, nearly stopped")
            << 45.0 << 1 << 3.5 << 5.5 << 775.0 << 790.0 << false << false;
        QTest::newRow("stopped") << 46.0 << 1 << 0.0 << 0.0 << 778.0 << 782.0 << false << false;
        QTest::newRow("idle at the end") << 55.0 << 1 << 0.0 << 0.0 << 735.0 << 765.0 << false << false;
        QTest::newRow("next cycle, second gear")
            << 80.0 << 2 << 87.5 << 89.0 << 4720.0 << 4800.0 << true << false;
    }

    void cycleFollowsTheDrive() {
        QFETCH(double, at);
        QFETCH(int, gear);
        QFETCH(double, speedMin);
        QFETCH(double, speedMax);
        QFETCH(double, rpmMin);
        QFETCH(double, rpmMax);
        QFETCH(bool, accelerating);
        QFETCH(bool, fuelCut);

        LiveState state;
        DemoSimulator sim(state, nullptr, seeded(7));
        driveTo(sim, at);

        QCOMPARE(sim.gear(), gear);
        QVERIFY2(sim.speed() >= speedMin && sim.speed() <= speedMax,
                 qPrintable(QString::number(sim.speed())));
        QVERIFY2(sim.rpm() >= rpmMin && sim.rpm() <= rpmMax, qPrintable(QString::number(sim.rpm())));
        QCOMPARE(sim.accelerating(), accelerating);
        QCOMPARE(sim.fuelCut(), fuelCut);
        QCOMPARE(state.value(Sig::speed), sim.speed());
        QCOMPARE(state.value(Sig::rpm), sim.rpm());
    }

    void signalsFollowTheirFormulas_data() {
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<double>("expected");

        const double rpmAt20 = 54 * 250 * (1 - std::exp(-5 / 11.5));
        QTest::newRow("ethanol") << 20.0 << "eth" << 78.4 + 0.6 * std::sin(20.0 / 37);
        QTest::newRow("coolant after the first step") << 0.05 << "ect" << 82.009;
        QTest::newRow("idle engine speed") << 5.0 << "rpm" << 750.0;
        QTest::newRow("lambda accelerating") << 20.0 << "lambda" << 0.8;
        QTest::newRow("lambda otherwise") << 34.0 << "lambda" << 1.0;
        QTest::newRow("timing accelerating") << 20.0 << "timing" << rpmAt20 / 1000 * 1.9 + 17;
        QTest::newRow("timing on fuel cut") << 31.0 << "timing" << 33.0;
        QTest::newRow("timing cruising") << 34.0 << "timing" << 29.0;
        QTest::newRow("timing at idle") << 5.0 << "timing" << 14.0;
        QTest::newRow("map on fuel cut") << 31.0 << "map" << 22.0;
        QTest::newRow("load on fuel cut") << 31.0 << "load" << 8.0;
        QTest::newRow("map at full throttle") << 20.0 << "map" << 99.0;
        QTest::newRow("load at full throttle") << 20.0 << "load" << 98.0;
        QTest::newRow("throttle at full throttle") << 20.0 << "throttle" << 100.0;
        QTest::newRow("bank 1 long-term trim") << 5.0 << "ltft1" << 3.9;
        QTest::newRow("bank 2 long-term trim with faults") << 5.0 << "ltft2" << 9.4;
        QTest::newRow("voltage") << 5.0 << "volt" << 14.2;
        QTest::newRow("fuel level") << 20.0 << "fuel" << 63.94;
    }

    void signalsFollowTheirFormulas() {
        QFETCH(double, at);
        QFETCH(QString, signal);
        QFETCH(double, expected);

        LiveState state;
        DemoSimulator sim(state, nullptr, constant(0.5));
        driveTo(sim, at);
        const double actual = valueOf(state, signal);
        QVERIFY2(qAbs(actual - expected) < 1e-6,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(actual).arg(expected)));
    }

    void shortTermTrims_data() {
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("trimMin");
        QTest::addColumn<double>("trimMax");

        // A draw of 0.99 is a noise of +0.588, 0.01 one of -0.588.
        QTest::newRow("rich wander held at +4") << 0.99 << 7.0 << 3.919 << 3.921;
        QTest::newRow("lean wander held at -4") << 0.01 << 7.0 << -3.921 << -3.919;
        QTest::newRow("fading after ten steps of load")
            << 0.99 << 15.45 << 3.92 * std::pow(0.9, 10) - 1e-6 << 3.92 * std::pow(0.9, 9) + 1e-6;
        QTest::newRow("faded under load") << 0.99 << 20.0 << 0.0 << 0.001;
    }

    void shortTermTrims() {
        QFETCH(double, draw);
        QFETCH(double, at);
        QFETCH(double, trimMin);
        QFETCH(double, trimMax);

        LiveState state;
        DemoSimulator sim(state, nullptr, constant(draw));
        driveTo(sim, at);
        for (Sig bank : {Sig::stft1, Sig::stft2}) {
            const double trim = state.value(bank).value_or(qQNaN());
            QVERIFY2(trim >= trimMin && trim <= trimMax, qPrintable(QString::number(trim)));
        }
    }

    void scriptedMisfires_data() {
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("weakCylinderEachAcceleratingStep");
        QTest::addColumn<bool>("firstCylinderEachStep");

        QTest::newRow("no misfire") << 0.5 << 25.0 << false << false;
        QTest::newRow("weak cylinder only while accelerating") << 0.05 << 25.0 << true << false;
        QTest::newRow("a random cylinder on any step") << 0.003 << 12.0 << false << true;
        QTest::newRow("both") << 0.003 << 25.0 << true << true;
    }

    void scriptedMisfires() {
        QFETCH(double, draw);
        QFETCH(double, at);
        QFETCH(bool, weakCylinderEachAcceleratingStep);
        QFETCH(bool, firstCylinderEachStep);

        LiveState state;
        DemoSimulator sim(state, nullptr, constant(draw));
        int steps = 0;
        int acceleratingSteps = 0;
        while (sim.t() < at - 1e-6) {
            sim.tick();
            ++steps;
            acceleratingSteps += sim.accelerating() ? 1 : 0;
        }
        QCOMPARE(acceleratingSteps > 0, at > 15);

        std::array<int, 8> expected{};
        expected[0] = firstCylinderEachStep ? steps : 0;
        expected[6] = weakCylinderEachAcceleratingStep ? acceleratingSteps : 0;
        QCOMPARE(sim.misfires(), expected);
    }

    void weakCylinderDominatesOverManyCycles() {
        LiveState state;
        DemoSimulator sim(state, nullptr, seeded(85));
        driveTo(sim, 50 * 60);
        // Expected: 50 cycles × 300 accelerating steps × 0.06 on cylinder 7,
        // 60000 steps × 0.004 / 8 = 30 on each cylinder.
        const std::array<int, 8>& counts = sim.misfires();
        for (int i = 0; i < 8; ++i) {
            const auto [low, high] = i == 6 ? std::pair{750, 1150} : std::pair{10, 60};
            QVERIFY2(counts[std::size_t(i)] >= low && counts[std::size_t(i)] <= high,
                     qPrintable(QStringLiteral("cylinder %1: %2").arg(i + 1).arg(counts[std::size_t(i)])));
        }
    }

    void customChannels_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("did");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("expected");

        QTest::newRow("knock at idle") << "knock" << 0x11A6 << 0.0 << 15.0 << 0.1 << 5.0 << 0.0;
        QTest::newRow("knock accelerating, none") << "knock" << 0x11A6 << 0.0 << 15.0 << 0.5 << 20.0 << 0.0;
        QTest::newRow("knock accelerating")
            << "knock" << 0x11A6 << 0.0 << 15.0 << 0.1 << 20.0 << 0.9 + 1.8 * 0.1;
        QTest::newRow("oil pressure at idle")
            << "oil_press" << 0x115C << 0.0 << 700.0 << 0.5 << 5.0 << 750.0 / 18 + 140;
        QTest::newRow("transmission warming")
            << "trans_temp" << 0x1940 << 20.0 << 140.0 << 0.5 << 20.0 << 68.2;
        QTest::newRow("transmission warm")
            << "trans_temp" << 0x1940 << 20.0 << 140.0 << 0.5 << 2100.0 << 88.0;
        QTest::newRow("other channel") << "boost" << 0x1234 << 0.0 << 200.0 << 0.5 << 20.0
                                       << 200 * (0.5 + 0.4 * std::sin(20.0 / 3 + 0x1234));
        QTest::newRow("other channel, offset range") << "afr" << 0x0042 << 10.0 << 20.0 << 0.5 << 7.0
                                                     << 10 + 10 * (0.5 + 0.4 * std::sin(7.0 / 3 + 0x42));
    }

    void customChannels() {
        QFETCH(QString, id);
        QFETCH(int, did);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, draw);
        QFETCH(double, at);
        QFETCH(double, expected);

        qem_test::FakeRecording recording;
        recording.ids = {QStringLiteral("rpm"), id};
        RecordingSource::CustomChannel channel{id, {QStringLiteral("7E0"), quint16(did)}, {}};
        channel.min = min;
        channel.max = max;
        recording.channels = {channel};
        LiveState state;
        DemoSimulator sim(state, &recording, constant(draw));
        driveTo(sim, at);

        QVERIFY(state.custom().contains(id));
        const double actual = state.custom().value(id);
        QVERIFY2(qAbs(actual - expected) < 1e-6,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(actual).arg(expected)));
    }

    void customChannelsOnlyWhileRecording() {
        qem_test::FakeRecording stopped;
        stopped.running = false;
        stopped.ids = {QStringLiteral("knock")};
        stopped.channels = {{QStringLiteral("knock"), {QStringLiteral("7E0"), 0x11A6}, {}}};
        for (RecordingSource* recording : std::array<RecordingSource*, 2>{nullptr, &stopped}) {
            LiveState state;
            DemoSimulator sim(state, recording, constant(0.5));
            driveTo(sim, 20);
            QVERIFY(state.custom().isEmpty());
        }
    }

    void misfiresPublishedWhenWanted_data() {
        QTest::addColumn<int>("viewers");
        QTest::addColumn<bool>("withRecording");
        QTest::addColumn<bool>("recordingRuns");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("publications");

        const QStringList misfireProfile{QStringLiteral("rpm"), QStringLiteral("misfire_7")};
        // 100 steps are 5 s: the first step publishes, then every 21 steps (1050 ms > 1000 ms).
        QTest::newRow("nobody wants them") << 0 << false << false << QStringList() << 1000 << 0;
        QTest::newRow("an open view") << 1 << false << false << QStringList() << 1000 << 5;
        QTest::newRow("recording with a misfire channel") << 0 << true << true << misfireProfile << 1000 << 5;
        QTest::newRow("recording without")
            << 0 << true << true << QStringList{QStringLiteral("rpm")} << 1000 << 0;
        QTest::newRow("stopped recording") << 0 << true << false << misfireProfile << 1000 << 0;
        QTest::newRow("shorter period") << 2 << false << false << QStringList() << 200 << 20;
    }

    void misfiresPublishedWhenWanted() {
        QFETCH(int, viewers);
        QFETCH(bool, withRecording);
        QFETCH(bool, recordingRuns);
        QFETCH(QStringList, channels);
        QFETCH(int, periodMs);
        QFETCH(int, publications);

        qem_test::FakeRecording recording;
        recording.running = recordingRuns;
        recording.ids = channels;
        LiveState state;
        for (int i = 0; i < viewers; ++i)
            state.addMisfireViewer();
        DemoSimulator::Timings timings;
        timings.misfirePeriod = std::chrono::milliseconds(periodMs);
        DemoSimulator sim(state, withRecording ? &recording : nullptr, constant(0.5), timings);

        int published = 0;
        for (int step = 0; step < 100; ++step) {
            sim.tick();
            if (!state.misfires().isEmpty())
                ++published;
            state.resetLive();
        }
        QCOMPARE(published, publications);
    }

    void misfireListCarriesCountersAndAverages() {
        LiveState state;
        DemoSimulator sim(state, nullptr, constant(0.05));
        driveTo(sim, 20);
        QVERIFY(state.misfires().isEmpty());
        QVERIFY(sim.misfires()[6] > 0);

        state.addMisfireViewer();
        sim.tick();
        QList<MisfireCount> expected;
        for (int cylinder = 1; cylinder <= 8; ++cylinder)
            expected.append({cylinder, sim.misfires()[std::size_t(cylinder - 1)],
                             cylinder == 7   ? 12
                             : cylinder == 3 ? 1
                                             : 0});
        QCOMPARE(state.misfires(), expected);
        QCOMPARE(state.custom().value(QStringLiteral("misfire_7")), double(sim.misfires()[6]));
    }

    void codesFreezeFrameAndClearing() {
        LiveState state;
        const DemoSimulator::Timings timings = shortTimings();
        DemoSimulator sim(state, nullptr, constant(0.05), timings);
        driveTo(sim, 20);
        QVERIFY(sim.misfires()[6] > 0);
        QCOMPARE(state.value(Sig::ltft2), 9.4);

        QElapsedTimer clock;
        clock.start();
        const TroubleCodeScan scan = qem_test::await(sim.readCodes());
        QVERIFY(clock.elapsed() >= timings.readCodes.count() * 9 / 10);
        QVERIFY(scan.mil);
        const QString engine = QStringLiteral("Moteur (ECM)");
        QCOMPARE(scan.stored, (QList<TroubleCode>{{QStringLiteral("P0174"), engine}}));
        QCOMPARE(scan.pending, (QList<TroubleCode>{{QStringLiteral("P0307"), engine}}));
        QVERIFY(scan.permanent.isEmpty());
        QVERIFY(qAbs(scan.at.secsTo(QDateTime::currentDateTime())) < 5);

        const std::optional<FreezeFrame> frame = qem_test::await(sim.readFreezeFrame());
        QVERIFY(frame);
        const FreezeFrame expectedFrame{QStringLiteral("P0174"),
                                        {{QStringLiteral("rpm"), 2140},
                                         {QStringLiteral("speed"), 87},
                                         {QStringLiteral("load"), 34},
                                         {QStringLiteral("ect"), 89},
                                         {QStringLiteral("iat"), 31},
                                         {QStringLiteral("map"), 46},
                                         {QStringLiteral("stft1"), 3.1},
                                         {QStringLiteral("ltft1"), 4.7},
                                         {QStringLiteral("stft2"), 11.7},
                                         {QStringLiteral("ltft2"), 14.1},
                                         {QStringLiteral("timing"), 27.5},
                                         {QStringLiteral("throttle"), 16},
                                         {QStringLiteral("eth"), 78},
                                         {QStringLiteral("fuel_status1"), 2},
                                         {QStringLiteral("fuel_status2"), 2}}};
        QCOMPARE(*frame, expectedFrame);

        clock.restart();
        QVERIFY(qem_test::await(sim.clearCodes()));
        QVERIFY(clock.elapsed() >= timings.clearCodes.count() * 9 / 10);
        QVERIFY(!sim.faultsPresent());
        QCOMPARE(sim.misfires(), (std::array<int, 8>{}));

        const TroubleCodeScan after = qem_test::await(sim.readCodes());
        QVERIFY(!after.mil);
        QVERIFY(after.stored.isEmpty());
        QVERIFY(after.pending.isEmpty());
        QVERIFY(!qem_test::await(sim.readFreezeFrame()));
        sim.tick();
        QCOMPARE(state.value(Sig::ltft2), 2.3);
    }

    // The engine's monitors complete one after another as the demo drives,
    // both since the clear and in this driving cycle; a clear starts the
    // first count again, not the second. The gearbox only checks components.
    void monitorsCompleteAsTheCarDrives_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("clearAt"); // negative: no clear
        QTest::addColumn<QString>("sinceClear");
        QTest::addColumn<QString>("thisCycle");
        const QString all =
            QStringLiteral("catalyst,evaporative_system,oxygen_sensor,oxygen_sensor_heater,egr_vvt");
        QTest::newRow("at the start") << 1.0 << -1.0 << all << all;
        QTest::newRow("heater warm") << DemoSimulator::kHeaterSeconds << -1.0
                                     << "catalyst,evaporative_system,oxygen_sensor,egr_vvt"
                                     << "catalyst,evaporative_system,oxygen_sensor,egr_vvt";
        QTest::newRow("oxygen sensor tested")
            << DemoSimulator::kOxygenSensorSeconds << -1.0 << "catalyst,evaporative_system,egr_vvt"
            << "catalyst,evaporative_system,egr_vvt";
        QTest::newRow("EGR and catalyst") << DemoSimulator::kCatalystSeconds << -1.0 << "evaporative_system"
                                          << "evaporative_system";
        QTest::newRow("every monitor") << DemoSimulator::kEvaporativeSeconds << -1.0 << ""
                                       << "";
        QTest::newRow("cleared after a full cycle") << DemoSimulator::kEvaporativeSeconds + 30 << 160.0
                                                    << "catalyst,evaporative_system,oxygen_sensor,egr_vvt"
                                                    << "";
    }
    void monitorsCompleteAsTheCarDrives() {
        QFETCH(double, seconds);
        QFETCH(double, clearAt);
        QFETCH(QString, sinceClear);
        QFETCH(QString, thisCycle);
        LiveState state;
        DemoSimulator::Timings timings = shortTimings();
        timings.readCodes = 1ms;
        timings.clearCodes = 1ms;
        DemoSimulator sim(state, nullptr, constant(0.5), timings);
        if (clearAt >= 0) {
            driveTo(sim, clearAt);
            QVERIFY(qem_test::await(sim.clearCodes()));
        }
        driveTo(sim, seconds);
        auto incomplete = [](const QList<MonitorStatus>& monitors) {
            QStringList keys;
            for (const MonitorStatus& m : monitors)
                if (m.state == MonitorState::incomplete)
                    keys << monitorKey(m.monitor);
            return keys.join(u',');
        };
        const TroubleCodeScan scan = qem_test::await(sim.readCodes());
        QCOMPARE(scan.readiness.size(), 2);
        const ModuleReadiness& engine = scan.readiness[0];
        QCOMPARE(engine.module, QStringLiteral("Moteur (ECM)"));
        QCOMPARE(engine.sinceClear.mil, clearAt < 0);
        QCOMPARE(incomplete(engine.sinceClear.monitors), sinceClear);
        QVERIFY(engine.thisCycle);
        QCOMPARE(incomplete(engine.thisCycle->monitors), thisCycle);
        const ModuleReadiness& gearbox = scan.readiness[1];
        QCOMPARE(gearbox.module, QStringLiteral("Boîte (TCM)"));
        QCOMPARE(summarizeReadiness({gearbox}).monitors,
                 (QList<MonitorStatus>{{Monitor::components, MonitorState::complete}}));
        QCOMPARE(summarizeReadiness(scan.readiness).incomplete(),
                 int(sinceClear.count(u',')) + !sinceClear.isEmpty());
    }

    void identityFollowsLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("transmission");
        QTest::addColumn<QString>("codeModule");

        QTest::newRow("fr") << "fr"
                            << "Simulateur QEM"
                            << "Démo"
                            << "MODE DÉMO"
                            << "Moteur"
                            << "Boîte de vitesses"
                            << "Moteur (ECM)";
        QTest::newRow("en") << "en"
                            << "QEM simulator"
                            << "Demo"
                            << "DEMO MODE"
                            << "Engine"
                            << "Transmission"
                            << "Engine (ECM)";
    }

    void identityFollowsLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, adapter);
        QFETCH(QString, protocol);
        QFETCH(QString, status);
        QFETCH(QString, engine);
        QFETCH(QString, transmission);
        QFETCH(QString, codeModule);

        applyLanguage(language);
        QCOMPARE(DemoSimulator::adapterName(), adapter);
        QCOMPARE(DemoSimulator::protocolName(), protocol);
        QCOMPARE(DemoSimulator::statusMessage(), status);
        const QList<ModuleCalibration> expected{
            {engine,
             {{QString(), QStringLiteral("12654321"), QStringLiteral("A1B2C3D4")},
              {QString(), QStringLiteral("12655432"), QStringLiteral("0F1E2D3C")}},
             {}},
            {transmission, {{QString(), QStringLiteral("24259876"), QStringLiteral("5E6F7A8B")}}, {}}};
        QCOMPARE(DemoSimulator::calibrations(), expected);

        LiveState state;
        DemoSimulator::Timings timings = shortTimings();
        timings.readCodes = 1ms;
        DemoSimulator sim(state, nullptr, {}, timings);
        QCOMPARE(qem_test::await(sim.readCodes()).stored.value(0).module, codeModule);
    }

    void destroyedWhileWaitingFails_data() {
        QTest::addColumn<bool>("clearing");
        QTest::newRow("reading codes") << false;
        QTest::newRow("clearing codes") << true;
    }

    void destroyedWhileWaitingFails() {
        QFETCH(bool, clearing);
        LiveState state;
        auto sim = std::make_unique<DemoSimulator>(state, nullptr, constant(0.5), shortTimings());
        sim->start();
        if (clearing) {
            QCoro::Task<bool> task = sim->clearCodes();
            sim.reset();
            QVERIFY_THROWS_EXCEPTION(ObdError, qem_test::await(std::move(task)));
        } else {
            QCoro::Task<TroubleCodeScan> task = sim->readCodes();
            sim.reset();
            QVERIFY_THROWS_EXCEPTION(ObdError, qem_test::await(std::move(task)));
        }
    }

    void detachStopsWritingState() {
        qem_test::FakeRecording recording;
        recording.ids = {QStringLiteral("misfire_1"), QStringLiteral("knock")};
        recording.channels = {{QStringLiteral("knock"), {QStringLiteral("7E0"), 0x11A6}, {}}};
        LiveState state;
        state.addMisfireViewer();
        DemoSimulator sim(state, &recording, constant(0.5), shortTimings());
        sim.start();
        sim.tick();
        QVERIFY(!state.current().isEmpty());

        sim.detach();
        QVERIFY(!sim.isRunning());
        state.resetLive();
        sim.start();
        sim.tick();
        QTest::qWait(30);
        QVERIFY(state.current().isEmpty());
        QVERIFY(state.custom().isEmpty());
        QVERIFY(state.misfires().isEmpty());
    }
};

QEM_TEST_MAIN(TestDemoSimulator)
#include "test_demo_simulator.moc"
