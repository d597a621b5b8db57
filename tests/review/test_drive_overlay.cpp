#include "review/drive_overlay.h"
#include "review_fixtures.h"
#include "test_main.h"

using namespace qem_test;

namespace {

std::shared_ptr<const Drive> driveOf(const DriveLog& log) {
    return std::make_shared<const Drive>(driveFromJson(QByteArray::fromStdString(logObject(log).dump())));
}

// The review's drive (rpm, speed, lambda, coolant, a custom channel) under
// the trim drive (rpm, load, throttle, lambda, ethanol, trims): two profiles
// that share the engine speed and the lambda.
DriveOverlay overlay() {
    return DriveOverlay(driveOf(reviewDrive()), driveOf(trimDrive()));
}

constexpr std::size_t kRpm = 0; // shared() positions
constexpr std::size_t kLambda = 1;

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)

// A second drive over the first: the offset, the alignment at the cursor,
// the values of both at the cursor and the statistics of the visible range.
class TestDriveOverlay : public QObject {
    Q_OBJECT

private slots:
    void drivesOfDifferentProfilesShareTheirCommonChannels() {
        const DriveOverlay shown = overlay();
        QCOMPARE(shown.shared().size(), std::size_t(2));
        QCOMPARE(shown.base().channels[shown.shared()[kRpm].base].id, QStringLiteral("rpm"));
        QCOMPARE(shown.other().channels[shown.shared()[kRpm].other].id, QStringLiteral("rpm"));
        QCOMPARE(shown.shared()[kLambda].base, std::size_t(2));
        QCOMPARE(shown.shared()[kLambda].other, std::size_t(3));
        QCOMPARE(shown.otherIndex(2), std::optional<std::size_t>(3));
        QVERIFY(!shown.otherIndex(1)); // the speed: only the first drive has it
    }

    void bothValuesAtTheCursor_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("cursor");
        QTest::addColumn<int>("channel");
        QTest::addColumn<std::optional<double>>("base");
        QTest::addColumn<std::optional<double>>("other");
        QTest::addColumn<std::optional<double>>("difference");
        const std::optional<double> none;
        QTest::newRow("no offset") << 0.0 << 1.0 << int(kRpm) << std::optional(2500.0)
                                   << std::optional(2100.0) << std::optional(-400.0);
        QTest::newRow("the other two seconds later") << 2.0 << 3.0 << int(kRpm) << std::optional(2900.0)
                                                     << std::optional(2100.0) << std::optional(-800.0);
        QTest::newRow("the other a second earlier") << -1.0 << 2.5 << int(kLambda) << std::optional(0.91)
                                                    << std::optional(1.0) << std::optional(1.0 - 0.91);
        QTest::newRow("a null on one side, before the other's start")
            << 2.0 << 1.5 << int(kRpm) << none << none << none;
        QTest::newRow("half a second") << 0.5 << 4.5 << int(kRpm) << std::optional(850.0)
                                       << std::optional(1000.0) << std::optional(150.0);
    }

    void bothValuesAtTheCursor() {
        QFETCH(double, offset);
        QFETCH(double, cursor);
        QFETCH(int, channel);
        QFETCH(std::optional<double>, base);
        QFETCH(std::optional<double>, other);
        QFETCH(std::optional<double>, difference);
        DriveOverlay shown = overlay();
        shown.setOffset(offset);
        const DriveOverlay::CursorValues values = shown.valuesAt(std::size_t(channel), cursor);
        QCOMPARE(values.base, base);
        QCOMPARE(values.other, other);
        QCOMPARE(bool(values.difference()), bool(difference));
        if (difference)
            QVERIFY(std::abs(*values.difference() - *difference) < 1e-12);
    }

    void theOffsetIsDraggedTypedOrAligned() {
        DriveOverlay shown = overlay();
        shown.dragBy(1.25);
        shown.dragBy(-0.5);
        QCOMPARE(shown.offset(), 0.75);
        shown.setOffset(qQNaN());
        QCOMPARE(shown.offset(), 0.75);
        // The other drive's start at the cursor.
        shown.alignAt(3.0);
        QCOMPARE(shown.offset(), 3.0);
        QCOMPARE(shown.otherTime(3.0), 0.0);
        // A point picked on the other drive (its tip-in at 1.5 s) at the cursor.
        shown.alignAt(2.5, 1.5);
        QCOMPARE(shown.offset(), 1.0);
        QCOMPARE(shown.valuesAt(kRpm, 2.5).other, std::optional(2400.0));
        QCOMPARE(shown.valuesAt(kRpm, 2.5).base, std::optional(3100.0));
    }

    void statisticsOfBothOverTheVisibleRange() {
        DriveOverlay shown = overlay();
        shown.setOffset(1.0);
        // Shown 1 s to 3 s: the first drive's samples there, the other's from 0 s to 2 s.
        const DriveOverlay::Stats stats = shown.statsOver(kRpm, 1.0, 3.0);
        QCOMPARE(stats.base.count, std::size_t(3)); // 1.5 s and 2 s are null
        QCOMPARE(stats.base.min, 2500.0);
        QCOMPARE(stats.base.max, 3100.0);
        QVERIFY(std::abs(stats.base.mean - 8500.0 / 3) < 1e-9);
        QCOMPARE(stats.other.count, std::size_t(5));
        QCOMPARE(stats.other.min, 1000.0);
        QCOMPARE(stats.other.max, 3000.0);
        QCOMPARE(stats.other.mean, 1920.0);
        // Shifted out of the other drive entirely.
        shown.setOffset(-20);
        QCOMPARE(shown.statsOver(kRpm, 1.0, 3.0).other.count, std::size_t(0));
    }

    void typedOffsets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("point") << "12.5" << std::optional(12.5);
        QTest::newRow("comma") << "-3,2" << std::optional(-3.2);
        QTest::newRow("with its unit") << "+4 s" << std::optional(4.0);
        QTest::newRow("a minus sign") << "\u22122" << std::optional(-2.0);
        QTest::newRow("a word") << "tôt" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
    }

    void typedOffsets() {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(parseOffset(text), seconds);
    }
};

QEM_TEST_MAIN(TestDriveOverlay)
#include "test_drive_overlay.moc"
