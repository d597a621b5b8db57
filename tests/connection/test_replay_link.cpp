#include "await.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/replay_link.h"
#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "recording/recorder.h"
#include "review/drive_review.h"
#include "review/replay_follow.h"
#include "review_fixtures.h"
#include "shell/app_controller.h"
#include "test_main.h"
#include "vehicle/tuned_vehicles.h"

#include <QSignalSpy>

using namespace qem_test;

namespace {

// The review's drive: 10 samples 0.5 s apart, rpm null at 1.5 s and 2 s.
std::shared_ptr<const Drive> replayedDrive() {
    const std::string json = logObject(reviewDrive()).dump();
    return std::make_shared<const Drive>(driveFromJson(QByteArray::fromStdString(json)));
}

// A clock the test moves by hand.
struct HandClock {
    std::shared_ptr<qint64> now = std::make_shared<qint64>(1000);
    ReplayLink::Clock clock() const {
        return [now = now] {
            return *now;
        };
    }
    void advance(qint64 ms) const { *now += ms; }
};

struct Played {
    std::vector<std::size_t> indexes;
    std::vector<std::optional<double>> rpm;
    std::vector<std::optional<double>> speed;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<std::size_t>)

// A recorded drive played through the vehicle link: the log's values reach
// the live state at the log's times, times the speed, under a hand clock.
class TestReplayLink : public QObject {
    Q_OBJECT

private slots:
    void theLogsSamplesArriveAtTheLogsTimes_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QList<int>>("steps"); // real milliseconds between ticks
        QTest::addColumn<std::vector<std::size_t>>("published");
        // Sample 0 is published on start in every row.
        QTest::newRow("1x") << 1.0 << false << QList<int>{499, 1, 1000, 2000}
                            << std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("8x") << 8.0 << false << QList<int>{50, 13, 200}
                            << std::vector<std::size_t>{0, 1, 2, 3, 4};
        QTest::newRow("a quarter") << 0.25 << false << QList<int>{1000, 1000, 4000}
                                   << std::vector<std::size_t>{0, 1, 2, 3};
        QTest::newRow("paused") << 1.0 << true << QList<int>{1000, 5000} << std::vector<std::size_t>{0};
        QTest::newRow("past the end")
            << 8.0 << false << QList<int>{60000} << std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }

    void theLogsSamplesArriveAtTheLogsTimes() {
        QFETCH(double, speed);
        QFETCH(bool, paused);
        QFETCH(QList<int>, steps);
        QFETCH(std::vector<std::size_t>, published);
        const std::shared_ptr<const Drive> drive = replayedDrive();
        LiveState live;
        HandClock clock;
        ReplayLink link(drive, live, clock.clock());
        Played played;
        link.setSampleListener([&](std::size_t index) {
            played.indexes.push_back(index);
            played.rpm.push_back(live.value(Sig::rpm));
            played.speed.push_back(live.value(Sig::speed));
        });
        link.setSpeed(speed);
        link.start();
        if (paused)
            link.pause();
        for (int step : steps) {
            clock.advance(step);
            link.tick();
        }
        QCOMPARE(played.indexes, published);
        // Each sample's values as the log holds them; a null keeps the value before.
        const std::vector<double>& rpm = drive->channels[*drive->channelIndex("rpm")].values;
        const std::vector<double>& kmh = drive->channels[*drive->channelIndex("speed")].values;
        std::optional<double> lastRpm;
        for (std::size_t i = 0; i < played.indexes.size(); ++i) {
            const std::size_t index = played.indexes[i];
            if (std::isfinite(rpm[index]))
                lastRpm = rpm[index];
            QCOMPARE(played.rpm[i], lastRpm);
            QCOMPARE(played.speed[i], std::optional(kmh[index]));
        }
        QCOMPARE(live.updateCount(Sig::speed), qint64(published.size()));
        QCOMPARE(link.isPlaying(), !paused && published.size() < drive->t.size());
        if (published.size() == drive->t.size())
            QCOMPARE(link.position(), 4.5);
    }

    void theScrubberAndTheSteps() {
        const std::shared_ptr<const Drive> drive = replayedDrive();
        LiveState live;
        HandClock clock;
        ReplayLink link(drive, live, clock.clock());
        link.start(2.7); // the review's cursor: the sample at 2.5 s shows
        QCOMPARE(link.position(), 2.7);
        QCOMPARE(live.value(Sig::rpm), std::optional(3100.0));
        QCOMPARE(live.value(Sig::speed), std::optional(40.0));
        link.seek(1.0);
        // The minimum starts again from the sample scrubbed to, not from what came after.
        QCOMPARE(live.value(Sig::rpm), std::optional(2500.0));
        QCOMPARE(live.minimum().value(Sig::speed), 12.0);
        QCOMPARE(live.maximum().value(Sig::speed), 12.0);
        clock.advance(500);
        link.tick();
        QCOMPARE(live.value(Sig::speed), std::optional(20.0));
        link.step(true);
        QVERIFY(!link.isPlaying());
        QCOMPARE(link.position(), 2.0);
        QCOMPARE(live.value(Sig::speed), std::optional(31.0));
        clock.advance(5000);
        link.tick(); // paused by the step
        QCOMPARE(live.value(Sig::speed), std::optional(31.0));
        link.step(false);
        QCOMPARE(link.position(), 1.5);
        QCOMPARE(live.value(Sig::speed), std::optional(20.0));
        link.seek(-3);
        QCOMPARE(link.position(), 0.0);
        link.seek(99);
        QCOMPARE(link.position(), 4.5);
        QCOMPARE(live.value(Sig::speed), std::optional(22.0));
        link.play(); // at the end: starts over
        QCOMPARE(link.position(), 0.0);
        QVERIFY(link.isPlaying());
    }

    void speedsStayWithinTheirRange() {
        LiveState live;
        ReplayLink link(replayedDrive(), live);
        link.setSpeed(20);
        QCOMPARE(link.speed(), ReplayLink::kMaxSpeed);
        link.setSpeed(0.01);
        QCOMPARE(link.speed(), ReplayLink::kMinSpeed);
    }

    void codesComeFromTheLogAndAreNeverCleared() {
        LiveState live;
        ReplayLink link(replayedDrive(), live);
        // The log's end reading: no code, lamp off; its freeze frame stored by P0171.
        const TroubleCodeScan scan = await(link.readCodes());
        QVERIFY(!scan.mil);
        QVERIFY(scan.stored.isEmpty());
        const std::optional<FreezeFrame> frame = await(link.readFreezeFrame());
        QVERIFY(frame);
        QCOMPARE(frame->code, QStringLiteral("P0171"));
        QCOMPARE(frame->value("rpm"), std::optional(2400.0));
        QVERIFY(!await(link.clearCodes()));
        // Without an end reading, the start one.
        DriveLog log = reviewDrive();
        log.dtcEnd = nullptr;
        const Drive drive = driveFromJson(QByteArray::fromStdString(logObject(log).dump()));
        ReplayLink startOnly(std::make_shared<const Drive>(drive), live);
        const std::optional<TroubleCodeScan> start = startOnly.storedCodes();
        QVERIFY(start);
        QVERIFY(start->mil);
        QCOMPARE(start->stored.size(), 1);
        QCOMPARE(start->stored.front().code, QStringLiteral("P0171"));
    }

    void aDetachedReplayTouchesNothing() {
        LiveState live;
        HandClock clock;
        ReplayLink link(replayedDrive(), live, clock.clock());
        link.start();
        const qint64 before = live.updateCount(Sig::speed);
        link.detach();
        clock.advance(3000);
        link.tick();
        link.seek(3);
        link.step(true);
        QCOMPARE(live.updateCount(Sig::speed), before);
    }

    // The review's cursor follows the replay of its own drive, and only it.
    void theReviewCursorFollowsTheReplay() {
        QTemporaryDir dir;
        const LogInfo log = writeReviewLog(dir.filePath("logs"), std::nullopt);
        DriveReview review;
        await(review.open(log.path));
        QVERIFY(review.drive());
        QSignalSpy changed(&review, &DriveReview::changed);
        LiveState live;
        HandClock clock;
        ReplayLink other(replayedDrive(), live, clock.clock()); // the same samples, another drive
        other.start(3.0);
        QVERIFY(!followReplay(review, &other));
        QVERIFY(!followReplay(review, nullptr));
        review.view().setRange(0, 1.5);
        ReplayLink link(review.sharedDrive(), live, clock.clock());
        link.start(1.0);
        QVERIFY(followReplay(review, &link));
        QCOMPARE(review.view().cursor(), std::optional(1.0));
        QVERIFY(!followReplay(review, &link)); // nothing moved
        clock.advance(2500);
        link.tick();
        QVERIFY(followReplay(review, &link));
        QCOMPARE(review.view().cursor(), std::optional(3.5));
        // The stretch shown came along with the cursor.
        QVERIFY(review.view().start() <= 3.5 && review.view().end() >= 3.5);
        QCOMPARE(changed.count(), 2);
    }

    // Through the controller as one more link: nothing recorded, sent or
    // asked of a car; the codes on screen are the log's; the demo ends it.
    void aReplayRecordsAndSendsNothing() {
        AppController controller;
        await(controller.waitInitialised());
        const std::size_t eventsBefore = controller.telemetry().queuedEvents().size();
        await(controller.connection().startReplay(replayedDrive(), 1.0));
        QCOMPARE(controller.connection().status(), LinkStatus::replay);
        QVERIFY(controller.connection().replay());
        QCOMPARE(controller.connection().adapter().name, std::optional<QString>("05/03/2026 14:07"));
        QVERIFY(controller.connection().statusMessage().contains("05/03/2026 14:07"));
        QCOMPARE(controller.live().value(Sig::rpm), std::optional(2500.0));
        QCOMPARE(controller.connection().vin(), std::optional<QString>("1QEME85DEMO000085"));
        // The diagnostic tab shows the log's codes and freeze frame.
        QVERIFY(controller.codes().lastScan());
        QVERIFY(!controller.codes().lastScan()->mil);
        QVERIFY(controller.codes().freezeFrame());
        QCOMPARE(controller.codes().freezeFrame()->code, QStringLiteral("P0171"));
        // Nothing recorded, nothing cleared, no shop record asked.
        await(controller.recorder().startRecording());
        QVERIFY(!controller.recorder().isRecording());
        QVERIFY(!await(controller.codes().clear()));
        await(controller.codes().read());
        QCOMPARE(controller.codes().freezeFrame()->code, QStringLiteral("P0171"));
        QVERIFY(!controller.tuned().status());
        QCOMPARE(controller.telemetry().queuedEvents().size(), eventsBefore);
        // The demo takes over; the replay is retired.
        await(controller.connection().startDemo());
        QCOMPARE(controller.connection().status(), LinkStatus::demo);
        QVERIFY(!controller.connection().replay());
        QVERIFY(!controller.codes().freezeFrame());
    }
};

QEM_TEST_MAIN(TestReplayLink)
#include "test_replay_link.moc"
