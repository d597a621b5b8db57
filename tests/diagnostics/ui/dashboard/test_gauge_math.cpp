#include "core/texts.h"
#include "diagnostics/ui/dashboard_texts.h"
#include "diagnostics/ui/gauge_math.h"
#include "test_main.h"

#include <QGuiApplication>
#include <QRegion>
#include <QtMath>
#include <cmath>
#include <limits>
#include <optional>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(Sig)

namespace {

QList<double> constant(int count, double value) {
    return QList<double>(count, value);
}

} // namespace

// The pure parts of the dashboard: colours, angles, geometry, trends, motion
// and the texts built from values.
class TestGaugeMath : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { applyLanguage(QStringLiteral("fr")); }

    void ethanolColourBlendsThroughThreeStops_data() {
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("none is dim") << std::optional<double>() << QColor(0x4A, 0x51, 0x60);
        QTest::newRow("E0 amber") << std::optional(0.0) << QColor(0xF5, 0xB7, 0x00);
        QTest::newRow("E25 halfway amber-green") << std::optional(25.0) << QColor(0xC8, 0xCC, 0x2F);
        QTest::newRow("E50 green") << std::optional(50.0) << QColor(0x9B, 0xE1, 0x5D);
        QTest::newRow("E100 teal") << std::optional(100.0) << QColor(0x00, 0xE3, 0xAE);
        QTest::newRow("below 0 clamps") << std::optional(-20.0) << QColor(0xF5, 0xB7, 0x00);
        QTest::newRow("above 100 clamps") << std::optional(140.0) << QColor(0x00, 0xE3, 0xAE);
    }
    void ethanolColourBlendsThroughThreeStops() {
        QFETCH(std::optional<double>, percent);
        QFETCH(QColor, expected);
        const QColor colour = gauge::ethanolColour(percent);
        QVERIFY2(qAbs(colour.red() - expected.red()) <= 1 && qAbs(colour.green() - expected.green()) <= 1 &&
                     qAbs(colour.blue() - expected.blue()) <= 1,
                 qPrintable(colour.name() + QStringLiteral(" ≠ ") + expected.name()));
    }

    // Each row feeds readings in turn; the step after each must match.
    void ethanolStepsIgnoreNoiseAtAStepsEdge_data() {
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<QList<double>>("steps");
        QTest::newRow("nearest step") << QList<double>{85, 69.6, 10.2} << QList<double>{86, 70, 10};
        QTest::newRow("noise around 79 keeps 78")
            << QList<double>{78.9, 79.1, 78.95, 79.4, 79.5} << QList<double>{78, 78, 78, 78, 78};
        QTest::newRow("half a percent past the edge moves")
            << QList<double>{78.9, 79.6, 79.2, 78.6} << QList<double>{78, 80, 80, 80};
        QTest::newRow("and back down") << QList<double>{80, 78.4, 78.6} << QList<double>{80, 78, 78};
        QTest::newRow("a jump lands on its own step") << QList<double>{10, 90.2} << QList<double>{10, 90};
    }
    void ethanolStepsIgnoreNoiseAtAStepsEdge() {
        QFETCH(QList<double>, readings);
        QFETCH(QList<double>, steps);
        gauge::EthanolSteps follower;
        for (int i = 0; i < readings.size(); ++i)
            QCOMPARE(follower.follow(readings[i]), std::optional(steps[i]));
        // Losing the value forgets the step; the next one starts afresh.
        QVERIFY(!follower.follow(std::nullopt));
        QVERIFY(!follower.follow(std::numeric_limits<double>::quiet_NaN()));
        QCOMPARE(follower.follow(79.1), std::optional(80.0));
    }

    // A band around (100, 100) between radii 60 and 80, from 150° to 390° (30°
    // past a turn): where it must start to be whole inside a repainted region.
    void bandStartsWhereTheRepaintFirstReachesIt_data() {
        QTest::addColumn<QList<QRect>>("rects");
        QTest::addColumn<double>("start");
        const double atTheRight = qRadiansToDegrees(std::atan2(-5.0, 70.0)) + 360 - 1;
        const QRect right(QPoint(170, 95), QPoint(179, 104));
        QTest::newRow("nothing repainted") << QList<QRect>{} << 390.0;
        QTest::newRow("the needle at the right") << QList<QRect>{right} << atTheRight;
        QTest::newRow("and a text inside the ring")
            << QList<QRect>{right, QRect(QPoint(110, 95), QPoint(119, 104))} << atTheRight;
        QTest::newRow("outside the ring") << QList<QRect>{QRect(QPoint(185, 95), QPoint(199, 104))} << 390.0;
        QTest::newRow("in the gap below") << QList<QRect>{QRect(QPoint(95, 165), QPoint(104, 174))} << 390.0;
        QTest::newRow("at the band's start")
            << QList<QRect>{QRect(QPoint(35, 130), QPoint(44, 139))} << 150.0;
        QTest::newRow("over the centre") << QList<QRect>{QRect(QPoint(90, 90), QPoint(109, 109))} << 150.0;
        QTest::newRow("over both ends") << QList<QRect>{QRect(QPoint(20, 140), QPoint(179, 179))} << 150.0;
        QTest::newRow("above, from 10 to 2 o'clock") << QList<QRect>{QRect(QPoint(40, 20), QPoint(159, 39))}
                                                     << qRadiansToDegrees(std::atan2(-60.0, -60.0)) + 360 - 1;
    }
    void bandStartsWhereTheRepaintFirstReachesIt() {
        QFETCH(QList<QRect>, rects);
        QFETCH(double, start);
        QRegion region;
        for (const QRect& rect : rects)
            region |= rect;
        const qreal found = gauge::bandStartWithin(region, QPointF(100, 100), 60, 80, 150, 390);
        QVERIFY2(qAbs(found - start) < 1e-6, qPrintable(QString::number(found)));
    }

    void scalesMapValuesToClockwiseAngles_data() {
        QTest::addColumn<bool>("rpm");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("degrees");
        QTest::newRow("idle at the start") << true << 0.0 << 150.0;
        QTest::newRow("3500 rpm straight up") << true << 3500.0 << 270.0;
        QTest::newRow("7000 rpm at the end") << true << 7000.0 << 390.0;
        QTest::newRow("12500 rpm stays at the end") << true << 12500.0 << 390.0;
        QTest::newRow("negative rpm at the start") << true << -50.0 << 150.0;
        QTest::newRow("E0 at 135°") << false << 0.0 << 135.0;
        QTest::newRow("E70 starts the E85 window") << false << 70.0 << 324.0;
        QTest::newRow("E85 ends it") << false << 85.0 << 364.5;
        QTest::newRow("E100 at 405°") << false << 100.0 << 405.0;
    }
    void scalesMapValuesToClockwiseAngles() {
        QFETCH(bool, rpm);
        QFETCH(double, value);
        QFETCH(double, degrees);
        QCOMPARE(rpm ? gauge::rpmAngle(value) : gauge::ringAngle(value), degrees);
    }

    void conicalGradientRunsAgainstTheScale_data() {
        QTest::addColumn<bool>("rpm");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("position");
        // The seam sits at the bottom (270° counter-clockwise), inside both gaps.
        QTest::newRow("ring start") << false << 0.0 << 0.875;
        QTest::newRow("ring middle") << false << 0.5 << 0.5;
        QTest::newRow("ring end") << false << 1.0 << 0.125;
        QTest::newRow("rpm start") << true << 0.0 << 300.0 / 360;
        QTest::newRow("rpm end") << true << 1.0 << 60.0 / 360;
    }
    void conicalGradientRunsAgainstTheScale() {
        QFETCH(bool, rpm);
        QFETCH(double, fraction);
        QFETCH(double, position);
        const gauge::Scale& scale = rpm ? gauge::kRpmScale : gauge::kRingScale;
        QCOMPARE(gauge::conicalStartAngle(scale), 270.0);
        QVERIFY(qAbs(gauge::conicalPosition(scale, fraction) - position) < 1e-9);
    }

    void gaugesFitTheirSquare_data() {
        QTest::addColumn<bool>("dial");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<double>("side");
        QTest::addColumn<bool>("drawable");
        QTest::newRow("ring takes the smaller side") << false << QSizeF(500, 300) << 300.0 << true;
        QTest::newRow("ring of 40 is not drawn") << false << QSizeF(40, 200) << 40.0 << false;
        QTest::newRow("ring of 41 is drawn") << false << QSizeF(41, 200) << 41.0 << true;
        QTest::newRow("dial may be 8 % wider than high") << true << QSizeF(500, 300) << 324.0 << true;
        QTest::newRow("dial limited by width") << true << QSizeF(300, 500) << 300.0 << true;
        QTest::newRow("dial of 40 is not drawn") << true << QSizeF(40, 300) << 40.0 << false;
    }
    void gaugesFitTheirSquare() {
        QFETCH(bool, dial);
        QFETCH(QSizeF, area);
        QFETCH(double, side);
        QFETCH(bool, drawable);
        if (dial) {
            const gauge::DialGeometry g = gauge::dialGeometry(area);
            QCOMPARE(g.side, side);
            QCOMPARE(g.drawable, drawable);
            QCOMPARE(g.stroke, 0.055 * side);
            QCOMPARE(g.radius, side / 2 - 2.1 * g.stroke);
            QVERIFY(g.topLeft.y() >= 0);
        } else {
            const gauge::RingGeometry g = gauge::ringGeometry(area);
            QCOMPARE(g.side, side);
            QCOMPARE(g.drawable, drawable);
            QCOMPARE(g.stroke, 0.07 * side);
            QCOMPARE(g.radius, side / 2 - 1.9 * g.stroke);
            QCOMPARE(g.centre, QPointF(area.width() / 2, area.height() / 2));
        }
    }

    void sparklinePlacesSamples_data() {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<double>("minSpan");
        QTest::addColumn<QList<double>>("expectedY");
        const QSizeF area(200, 100);
        QTest::newRow("flat without span runs through the middle")
            << constant(5, 80.0) << 0.0 << QList<double>(5, 50.0);
        QTest::newRow("flat with span runs through the middle")
            << constant(4, 80.0) << 9.0 << QList<double>(4, 50.0);
        // Range 0…10 plus 12 % each side: −1.2…11.2.
        QTest::newRow("rising") << QList<double>{0, 10} << 0.0
                                << QList<double>{100 * (1 - 1.2 / 12.4), 100 * (1 - 11.2 / 12.4)};
        // 50…51 is widened to 45.5…55.5, then 44.3…56.7.
        QTest::newRow("quiet trend widened to the span")
            << QList<double>{50, 51} << 10.0 << QList<double>{100 * (1 - 5.7 / 12.4), 100 * (1 - 6.7 / 12.4)};
        QTest::newRow("one sample draws nothing") << QList<double>{3} << 0.0 << QList<double>{};
        QTest::newRow("no sample draws nothing") << QList<double>{} << 0.0 << QList<double>{};
    }
    void sparklinePlacesSamples() {
        QFETCH(QList<double>, samples);
        QFETCH(double, minSpan);
        QFETCH(QList<double>, expectedY);
        const QPolygonF points = gauge::sparklinePoints(samples, QSizeF(200, 100), minSpan);
        QCOMPARE(points.size(), expectedY.size());
        for (qsizetype j = 0; j < points.size(); ++j) {
            QVERIFY(qAbs(points[j].x() - 200.0 * double(j) / double(points.size() - 1)) < 1e-9);
            QVERIFY2(qAbs(points[j].y() - expectedY[j]) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2 ≠ %3").arg(j).arg(points[j].y()).arg(expectedY[j])));
        }
    }

    void sparklineShowsTheLastMinuteOnly() {
        QList<double> samples = constant(301, 20.0);
        samples[0] = 1000; // out of the window: must not stretch the range
        const QPolygonF points = gauge::sparklinePoints(samples, QSizeF(300, 60), 0);
        QCOMPARE(points.size(), 300);
        for (const QPointF& point : points)
            QCOMPARE(point.y(), 30.0);
        QVERIFY(gauge::sparklinePoints(constant(3, 1), QSizeF(0, 60), 0).isEmpty());
    }

    void sparklineCurvePassesThroughEverySample() {
        const QPolygonF points{{0, 10}, {10, 40}, {11, 0}, {40, 20}};
        QPolygonF curve;
        gauge::sparklineCurve(points, curve, 3);
        for (const QPointF& point : points)
            QVERIFY(curve.contains(point));
        // Control points at the heights of the ends: a segment never overshoots them.
        for (const QPointF& point : curve)
            QVERIFY(point.y() >= 0 && point.y() <= 40);
        for (qsizetype i = 1; i < curve.size(); ++i)
            QVERIFY(curve[i].x() - curve[i - 1].x() <= 3 + 1e-9);
    }

    void tweenEasesToItsTarget_data() {
        QTest::addColumn<bool>("cubic");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("expected");
        QTest::newRow("linear start") << false << qint64(0) << 0.0;
        QTest::newRow("linear half") << false << qint64(60) << 50.0;
        QTest::newRow("linear done") << false << qint64(120) << 100.0;
        QTest::newRow("ease-out half") << true << qint64(60) << 87.5;
        QTest::newRow("ease-out after the end") << true << qint64(500) << 100.0;
    }
    void tweenEasesToItsTarget() {
        QFETCH(bool, cubic);
        QFETCH(qint64, elapsed);
        QFETCH(double, expected);
        gauge::Tween tween(cubic ? gauge::Easing::outCubic : gauge::Easing::linear);
        tween.jumpTo(0);
        tween.retarget(100, 1000, 120);
        QCOMPARE(tween.valueAt(1000 + elapsed), expected);
        QCOMPARE(tween.runningAt(1000 + elapsed), elapsed < 120);
    }

    void tweenRetargetsFromWhereItIs() {
        gauge::Tween tween(gauge::Easing::linear);
        tween.jumpTo(0);
        tween.retarget(100, 0, 100);
        tween.retarget(0, 50, 100); // turns back halfway
        QCOMPARE(tween.valueAt(50), 50.0);
        QCOMPARE(tween.valueAt(100), 25.0);
        tween.retarget(7, 200, 0); // no animation: at once
        QCOMPARE(tween.valueAt(200), 7.0);
    }

    void rpmTextGroupsThousands_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<std::optional<double>>("rpm");
        QTest::addColumn<QString>("expected");
        QTest::newRow("idle") << "fr" << std::optional(750.4) << "750 tr/min";
        QTest::newRow("5799") << "fr" << std::optional(5799.0) << "5 799 tr/min";
        QTest::newRow("5800") << "fr" << std::optional(5800.0) << "5 800 tr/min";
        QTest::newRow("12500") << "fr" << std::optional(12500.0) << "12 500 tr/min";
        QTest::newRow("english") << "en" << std::optional(5800.0) << "5 800 rpm";
        QTest::newRow("none fr") << "fr" << std::optional<double>() << "— tr/min";
        QTest::newRow("none en") << "en" << std::optional<double>() << "— rpm";
    }
    void rpmTextGroupsThousands() {
        QFETCH(QString, lang);
        QFETCH(std::optional<double>, rpm);
        QFETCH(QString, expected);
        applyLanguage(lang);
        QCOMPARE(dashboard::rpmText(rpm), expected);
    }

    void ethanolMessageJudgesTheUnroundedContent_data() {
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        const QString e85fr = QStringLiteral("Mélange E85 : tout est normal.");
        const QString e85en = QStringLiteral("E85 blend: everything is normal.");
        const QString midFr = QStringLiteral("Mélange intermédiaire (essence + E85).");
        const QString midEn = QStringLiteral("Intermediate blend (gasoline + E85).");
        const QString lowFr = QStringLiteral("Quasiment de l'essence.");
        const QString lowEn = QStringLiteral("Almost pure gasoline.");
        const QString silentFr = QStringLiteral("Ce véhicule n'indique pas son taux d'éthanol.");
        const QString silentEn = QStringLiteral("This vehicle does not report its ethanol content.");
        const QString plugFr = QStringLiteral("Branchez votre véhicule.");
        const QString plugEn = QStringLiteral("Plug in your vehicle.");
        QTest::newRow("E85") << std::optional(85.0) << LinkStatus::live << e85fr << e85en;
        QTest::newRow("E70 exactly") << std::optional(70.0) << LinkStatus::live << e85fr << e85en;
        QTest::newRow("69.6 reads E70 but is intermediate")
            << std::optional(69.6) << LinkStatus::live << midFr << midEn;
        QTest::newRow("E25 exactly") << std::optional(25.0) << LinkStatus::demo << midFr << midEn;
        QTest::newRow("24.9") << std::optional(24.9) << LinkStatus::off << lowFr << lowEn;
        QTest::newRow("E0") << std::optional(0.0) << LinkStatus::live << lowFr << lowEn;
        QTest::newRow("none while live")
            << std::optional<double>() << LinkStatus::live << silentFr << silentEn;
        QTest::newRow("none in demo") << std::optional<double>() << LinkStatus::demo << silentFr << silentEn;
        QTest::newRow("none disconnected") << std::optional<double>() << LinkStatus::off << plugFr << plugEn;
        QTest::newRow("none connecting")
            << std::optional<double>() << LinkStatus::connecting << plugFr << plugEn;
        QTest::newRow("none after an error")
            << std::optional<double>() << LinkStatus::error << plugFr << plugEn;
    }
    void ethanolMessageJudgesTheUnroundedContent() {
        QFETCH(std::optional<double>, percent);
        QFETCH(LinkStatus, status);
        QFETCH(QString, french);
        QFETCH(QString, english);
        QCOMPARE(dashboard::ethanolMessage(percent, status), french);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(dashboard::ethanolMessage(percent, status), english);
    }

    void valuesUseADecimalPointInBothLanguages_data() {
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timing one decimal") << Sig::timing << std::optional(12.345) << true << "12.3";
        QTest::newRow("lambda two decimals") << Sig::lambda << std::optional(0.987) << true << "0.99";
        QTest::newRow("coolant whole") << Sig::ect << std::optional(104.6) << true << "105";
        QTest::newRow("no minus zero") << Sig::timing << std::optional(-0.04) << true << "0.0";
        QTest::newRow("missing") << Sig::map << std::optional<double>() << true << "—";
        QTest::newRow("unsupported") << Sig::map << std::optional(50.0) << false << "—";
    }
    void valuesUseADecimalPointInBothLanguages() {
        QFETCH(Sig, sig);
        QFETCH(std::optional<double>, value);
        QFETCH(bool, supported);
        QFETCH(QString, expected);
        QCOMPARE(dashboard::tileValueText(sig, value, supported), expected);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(dashboard::tileValueText(sig, value, supported), expected);
    }

    void figuresOfTheFuelCard() {
        QCOMPARE(dashboard::minMaxText(78.4, 86.6), QStringLiteral("78–87 %"));
        QCOMPARE(dashboard::minMaxText(78.4, std::nullopt), QStringLiteral("—"));
        QCOMPARE(dashboard::percentText(42.5), QStringLiteral("43 %"));
        QCOMPARE(dashboard::percentText(std::nullopt), QStringLiteral("—"));
        QCOMPARE(dashboard::throttleText(std::nullopt), QStringLiteral("0 %"));
    }
};

QEM_TEST_MAIN_WITH(QGuiApplication, TestGaugeMath)
#include "test_gauge_math.moc"
