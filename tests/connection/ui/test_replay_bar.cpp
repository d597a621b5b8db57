#include "await.h"
#include "connection/replay_link.h"
#include "connection/ui/replay_bar.h"
#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "review_fixtures.h"
#include "shell/app_controller.h"
#include "test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace qem_test;

// The replay's controls act on the replay link the connection holds.
class TestReplayBar : public QObject {
    Q_OBJECT

private slots:
    void theControlsDriveTheReplay() {
        AppController controller;
        await(controller.waitInitialised());
        ReplayBar bar(controller.connection(), controller.changes());
        bar.refresh();
        QVERIFY(bar.isHidden()); // no replay
        const std::string json = logObject(reviewDrive()).dump();
        await(controller.connection().startReplay(
            std::make_shared<const Drive>(driveFromJson(QByteArray::fromStdString(json))), 1.0));
        bar.refresh();
        QVERIFY(!bar.isHidden());
        ReplayLink* replay = controller.connection().replay();
        QVERIFY(replay);
        QCOMPARE(bar.findChild<QLabel*>("replayTitle")->text(),
                 QStringLiteral("RELECTURE · 05/03/2026 14:07"));
        QCOMPARE(bar.findChild<QLabel*>("replayTime")->text(), QStringLiteral("00:01 / 00:04"));
        auto* play = bar.findChild<QPushButton*>("replayPlay");
        QCOMPARE(play->text(), QStringLiteral("PAUSE"));
        play->click();
        QVERIFY(!replay->isPlaying());
        bar.refresh();
        QCOMPARE(play->text(), QStringLiteral("LECTURE"));
        auto* speed = bar.findChild<QComboBox*>("replaySpeed");
        QCOMPARE(speed->currentText(), QStringLiteral("1×"));
        speed->setCurrentIndex(speed->count() - 1);
        QCOMPARE(replay->speed(), 8.0);
        QCOMPARE(speed->itemText(0), QStringLiteral("0,25×"));
        bar.findChild<QSlider*>("replayScrubber")->setValue(30); // tenths of a second
        QCOMPARE(replay->position(), 3.0);
        QCOMPARE(controller.live().value(Sig::speed), std::optional(44.0));
        bar.findChild<QPushButton*>("replayForward")->click();
        QCOMPARE(replay->position(), 3.5);
        bar.findChild<QPushButton*>("replayBack")->click();
        bar.findChild<QPushButton*>("replayBack")->click();
        QCOMPARE(replay->position(), 2.5);
        QCOMPARE(replayTimeText(3725.4), QStringLiteral("1:02:05"));
        // A refresh with the speed shown does not move the replay.
        bar.refresh();
        QCOMPARE(replay->position(), 2.5);
        await(controller.connection().disconnect());
        bar.refresh();
        QVERIFY(bar.isHidden());
    }
};

QEM_WIDGET_TEST_MAIN(TestReplayBar)
#include "test_replay_bar.moc"
