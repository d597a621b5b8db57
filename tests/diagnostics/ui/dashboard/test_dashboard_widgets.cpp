#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/dashboard_cards.h"
#include "diagnostics/ui/dashboard_screen.h"
#include "diagnostics/ui/ethanol_ring.h"
#include "diagnostics/ui/gauge_math.h"
#include "diagnostics/ui/simple_screen.h"
#include "diagnostics/ui/sparkline.h"
#include "diagnostics/ui/speed_rpm_gauge.h"
#include "diagnostics/ui/throttle_bar.h"
#include "diagnostics/ui/tile.h"
#include "diagnostics/ui/trim_tile.h"
#include "shell/app_controller.h"
#include "test_main.h"
#include "ui/shell_actions.h"
#include "ui/stale_look.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <optional>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(Sig)

using namespace std::chrono_literals;

namespace {

// Gauges reach their targets at once.
constexpr DashboardTimings kNoAnimation{0ms, 0ms, 0ms};

class FakeShell : public ShellActions {
public:
    void showNotice(const QString&, std::chrono::milliseconds, std::optional<NoticeAction>) override {}
    void openConnectionDialog() override {}
};

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The colour drawn at a point of a gauge, on a black background.
QColor pixelAt(QWidget& widget, const QPointF& point) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image.pixelColor(point.toPoint());
}

} // namespace

class TestDashboardWidgets : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { applyLanguage(QStringLiteral("fr")); }

    // A row per trim of each bank the car reports, the bar from the centre,
    // lean and rich coloured beyond 10 %, what is not reported left out.
    void trimTileShowsEachReportedBank_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QList<int>>("supported"); // Sig values
        QTest::addColumn<QList<double>>("values"); // stft1, ltft1, stft2, ltft2; NaN: none yet
        QTest::addColumn<QStringList>("rows");     // label=value:level
        const double none = qQNaN();
        const QList<int> both{int(Sig::stft1), int(Sig::ltft1), int(Sig::stft2), int(Sig::ltft2)};
        QTest::newRow("two banks, within 10 %")
            << "fr" << both << QList<double>{3.1, -4.7, 0, 9.9}
            << QStringList{"BANC 1 · COURT TERME=+3.1 %:normal", "BANC 1 · LONG TERME=-4.7 %:normal",
                           "BANC 2 · COURT TERME=0.0 %:normal", "BANC 2 · LONG TERME=+9.9 %:normal"};
        QTest::newRow("lean and rich beyond 10 %, English")
            << "en" << both << QList<double>{10.2, 17.2, -10.1, -30}
            << QStringList{"BANK 1 · SHORT TERM=+10.2 %:lean", "BANK 1 · LONG TERM=+17.2 %:lean",
                           "BANK 2 · SHORT TERM=-10.1 %:rich", "BANK 2 · LONG TERM=-30.0 %:rich"};
        QTest::newRow("one bank, its long-term trim not read yet")
            << "fr" << QList<int>{int(Sig::stft1), int(Sig::ltft1)} << QList<double>{2.0, none, 12, 12}
            << QStringList{"BANC 1 · COURT TERME=+2.0 %:normal", "BANC 1 · LONG TERME=—:none"};
        QTest::newRow("long-term trims only")
            << "en" << QList<int>{int(Sig::ltft1), int(Sig::ltft2)} << QList<double>{none, 4, none, -11}
            << QStringList{"BANK 1 · SHORT TERM=—:none", "BANK 1 · LONG TERM=+4.0 %:normal",
                           "BANK 2 · SHORT TERM=—:none", "BANK 2 · LONG TERM=-11.0 %:rich"};
        QTest::newRow("no trim reported")
            << "fr" << QList<int>{} << QList<double>{1, 2, 3, 4} << QStringList{};
    }
    void trimTileShowsEachReportedBank() {
        QFETCH(QString, lang);
        QFETCH(QList<int>, supported);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, rows);
        applyLanguage(lang);
        LiveState live;
        std::set<Sig> sigs;
        for (int sig : supported)
            sigs.insert(Sig(sig));
        live.setSupported(sigs);
        const Sig order[] = {Sig::stft1, Sig::ltft1, Sig::stft2, Sig::ltft2};
        QMap<Sig, double> published;
        for (int i = 0; i < 4; ++i)
            if (!std::isnan(values[i]))
                published.insert(order[i], values[i]);
        live.publish(published);
        TrimTile tile(live);
        tile.resize(560, 170);
        tile.refresh();
        QStringList shown;
        for (const TrimRow& row : tile.rows()) {
            const char* level = !row.hasValue                  ? "none"
                                : row.level == TrimLevel::lean ? "lean"
                                : row.level == TrimLevel::rich ? "rich"
                                                               : "normal";
            shown << row.label + u'=' + row.value + u':' + QLatin1String(level);
        }
        QCOMPARE(shown, rows);
        for (const TrimRow& row : tile.rows())
            QVERIFY(row.fraction >= -1 && row.fraction <= 1);
        // It paints whatever it holds, the unsupported line included, without a display.
        QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        tile.render(&image);
    }

    // The bar's end and colour as drawn: lean to the right in warning, rich
    // to the left in blue, a normal trim in good.
    void trimBarsAreDrawnFromTheCentre_data() {
        QTest::addColumn<double>("trim");
        QTest::addColumn<double>("probe"); // share of the half width, signed
        QTest::addColumn<QColor>("colour");
        QTest::newRow("lean 20 %") << 20.0 << 0.6 << TrimTile::levelColour(TrimLevel::lean);
        QTest::newRow("rich 20 %") << -20.0 << -0.6 << TrimTile::levelColour(TrimLevel::rich);
        QTest::newRow("normal 8 %") << 8.0 << 0.2 << TrimTile::levelColour(TrimLevel::normal);
        QTest::newRow("beyond the scale: the bar stops at its end") << 60.0 << 0.97 << theme::warning;
    }
    void trimBarsAreDrawnFromTheCentre() {
        QFETCH(double, trim);
        QFETCH(double, probe);
        QFETCH(QColor, colour);
        LiveState live;
        live.setSupported({Sig::stft1});
        live.publish({{Sig::stft1, trim}});
        TrimTile tile(live);
        tile.resize(400, 120);
        tile.refresh();
        QCOMPARE(tile.rows().size(), 2);
        QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        tile.render(&image);
        // Find the short-term bar's track: the row of the first bar, scanning down the middle column.
        const int centre = tile.width() / 2;
        const int x = centre + int(probe * (tile.width() / 2.0 - 12));
        bool found = false;
        for (int y = 0; y < tile.height() / 2 + 10 && !found; ++y)
            found = near(image.pixelColor(x, y), colour, 30);
        QVERIFY2(found, qPrintable(QStringLiteral("no %1 at x=%2").arg(colour.name()).arg(x)));
        // Nothing of the bar on the other side of the centre.
        const int mirrored = centre - int(probe * (tile.width() / 2.0 - 12));
        for (int y = 0; y < tile.height() / 2 + 10; ++y)
            QVERIFY(!near(image.pixelColor(mirrored, y), colour, 30));
    }

    void dashboardHasTheTrimTileBesideLambdaAndMap() {
        AppController controller;
        DashboardScreen screen(controller.live(), controller.connection(), controller.changes(),
                               kNoAnimation);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        TrimTile* trims = screen.trimTile();
        QVERIFY(trims);
        Tile* map = screen.tile(Sig::map);
        QCOMPARE(trims->geometry().top(), map->geometry().top());
        QVERIFY(trims->geometry().left() > map->geometry().right());
        QVERIFY2(trims->width() >= 2 * map->width() - 20, qPrintable(QString::number(trims->width())));
        QVERIFY(trims->height() >= 140); // four rows stay readable at 1280×720
        controller.live().setSupported({Sig::stft1, Sig::ltft1});
        controller.live().publish({{Sig::stft1, 12.5}, {Sig::ltft1, 3}});
        screen.refresh();
        QCOMPARE(trims->rows().size(), 2);
        QCOMPARE(trims->rows().constFirst().value, QStringLiteral("+12.5 %"));
        QCOMPARE(trims->rows().constFirst().level, TrimLevel::lean);
    }

    void ringWritesContentAndStoichiometricRatio_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("pill");
        QTest::newRow("E85 fr") << "fr" << std::optional(85.0)
                                << QStringList{"TAUX D'ÉTHANOL", "E85", "STŒCHIO ≈ 9,8 : 1"} << true;
        QTest::newRow("E85 en") << "en" << std::optional(85.0)
                                << QStringList{"ETHANOL CONTENT", "E85", "STOICH ≈ 9.8:1"} << true;
        QTest::newRow("69.6 rounds to E70")
            << "fr" << std::optional(69.6) << QStringList{"TAUX D'ÉTHANOL", "E70", "STŒCHIO ≈ 10,7 : 1"}
            << true;
        QTest::newRow("none fr") << "fr" << std::optional<double>()
                                 << QStringList{"TAUX D'ÉTHANOL", "E--", "PID 52 non disponible"} << false;
        QTest::newRow("none en") << "en" << std::optional<double>()
                                 << QStringList{"ETHANOL CONTENT", "E--", "PID 52 not available"} << false;
    }
    void ringWritesContentAndStoichiometricRatio() {
        QFETCH(QString, lang);
        QFETCH(std::optional<double>, percent);
        QFETCH(QStringList, texts);
        QFETCH(bool, pill);
        applyLanguage(lang);
        EthanolRing ring(0ms);
        ring.setValue(percent);
        QCOMPARE(ring.centreTexts(), texts);
        QCOMPARE(ring.lineInPill(), pill);
        QVERIFY(!ring.isAnimating());
    }

    void ringAnimatesTowardsANewValue() {
        EthanolRing ring(900ms);
        ring.resize(300, 300);
        ring.show();
        ring.setValue(85);
        QVERIFY(ring.isAnimating());
        QVERIFY(ring.shownValue() < 85);
        // The stoichiometric line tells the real value at once.
        QCOMPARE(ring.centreTexts().at(2), QStringLiteral("STŒCHIO ≈ 9,8 : 1"));
        ring.setValue(std::nullopt);
        QVERIFY(!ring.isAnimating());
        QCOMPARE(ring.centreTexts().at(1), QStringLiteral("E--"));
    }

    // E85 is drawn teal at the arc's end and amber at its start; the value arc
    // stops at the value (nothing drawn beyond the knob on the track).
    void ringArcRunsFromAmberToTealUpToTheValue() {
        EthanolRing ring(0ms);
        ring.resize(400, 400);
        ring.setValue(85);
        const gauge::RingGeometry g = gauge::ringGeometry(QSizeF(400, 400));
        const QColor start = pixelAt(ring, gauge::polar(g.centre, g.radius, gauge::ringAngle(3)));
        const QColor end = pixelAt(ring, gauge::polar(g.centre, g.radius, gauge::ringAngle(80)));
        const QColor beyond = pixelAt(ring, gauge::polar(g.centre, g.radius, gauge::ringAngle(95)));
        QVERIFY2(near(start, gauge::kEthanolLow, 60), qPrintable(start.name()));
        QVERIFY2(near(end, gauge::ethanolColour(80), 60), qPrintable(end.name()));
        QVERIFY2(end.blue() > 100 && end.red() < 90, qPrintable(end.name()));
        QVERIFY2(beyond.red() < 60 && beyond.green() < 90, qPrintable(beyond.name()));
    }

    void tachometerTextsAndRedline_data() {
        QTest::addColumn<std::optional<double>>("rpm");
        QTest::addColumn<QString>("rpmText");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("redline");
        QTest::newRow("5799 orange, no blinking")
            << std::optional(5799.0) << "5 799 tr/min" << theme::accentLight << false;
        QTest::newRow("5800 red and blinking")
            << std::optional(5800.0) << "5 800 tr/min" << theme::alert << true;
        QTest::newRow("12500 written in full")
            << std::optional(12500.0) << "12 500 tr/min" << theme::alert << true;
        QTest::newRow("idle") << std::optional(800.0) << "800 tr/min" << theme::accentLight << false;
        QTest::newRow("none") << std::optional<double>() << "— tr/min" << theme::accentLight << false;
    }
    void tachometerTextsAndRedline() {
        QFETCH(std::optional<double>, rpm);
        QFETCH(QString, rpmText);
        QFETCH(QColor, colour);
        QFETCH(bool, redline);
        SpeedRpmGauge gauge(0ms);
        gauge.setValues(87.6, rpm);
        QCOMPARE(gauge.centreTexts(), (QStringList{"VITESSE", "88", "KM/H", rpmText}));
        QCOMPARE(gauge.rpmTextColour(), colour);
        QCOMPARE(gauge.isRedlining(), redline);
        QCOMPARE(gauge.isBlinking(), redline);
    }

    void tachometerWithoutValues() {
        applyLanguage(QStringLiteral("en"));
        SpeedRpmGauge gauge(0ms);
        gauge.setValues(std::nullopt, std::nullopt);
        QCOMPARE(gauge.centreTexts(), (QStringList{"SPEED", "--", "KM/H", "— rpm"}));
    }

    // The red zone is part of the scale: drawn from 6000 rpm whatever the value.
    void redZoneStartsAt6000() {
        SpeedRpmGauge gauge(0ms);
        gauge.resize(400, 400);
        gauge.setValues(std::nullopt, std::nullopt);
        const gauge::DialGeometry g = gauge::dialGeometry(QSizeF(400, 400));
        const QColor red = pixelAt(gauge, gauge::polar(g.centre, g.radius, gauge::rpmAngle(6500)));
        const QColor plain = pixelAt(gauge, gauge::polar(g.centre, g.radius, gauge::rpmAngle(5700)));
        QVERIFY2(red.red() > 60 && red.red() > 2 * red.green(), qPrintable(red.name()));
        QVERIFY2(plain.red() < 30, qPrintable(plain.name()));
    }

    void throttleBar_data() {
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("half") << std::optional(50.4) << "50 %" << 0.504 << theme::accent;
        QTest::newRow("90 still accent") << std::optional(90.0) << "90 %" << 0.9 << theme::accent;
        QTest::newRow("above 90 alert") << std::optional(95.0) << "95 %" << 0.95 << theme::alert;
        QTest::newRow("clamped") << std::optional(130.0) << "130 %" << 1.0 << theme::alert;
        QTest::newRow("missing reads 0") << std::optional<double>() << "0 %" << 0.0 << theme::accent;
    }
    void throttleBar() {
        QFETCH(std::optional<double>, percent);
        QFETCH(QString, text);
        QFETCH(double, fill);
        QFETCH(QColor, colour);
        ThrottleBar bar;
        bar.setValue(percent);
        QCOMPARE(bar.caption(), QStringLiteral("PAPILLON"));
        QCOMPARE(bar.valueText(), text);
        QCOMPARE(bar.fill(), fill);
        QCOMPARE(bar.barColour(), colour);
    }

    void tileLevels_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("tinted");
        QTest::newRow("coolant normal") << "fr" << Sig::ect << 90.0 << "90"
                                        << "" << theme::text << false;
        QTest::newRow("coolant 105 warning") << "fr" << Sig::ect << 105.0 << "105"
                                             << "ATTENTION" << theme::warning << false;
        QTest::newRow("coolant 105 warning en") << "en" << Sig::ect << 105.0 << "105"
                                                << "ATTENTION" << theme::warning << false;
        QTest::newRow("coolant 112 alert") << "fr" << Sig::ect << 112.0 << "112"
                                           << "ALERTE" << theme::alert << true;
        QTest::newRow("coolant 112 alert en") << "en" << Sig::ect << 112.0 << "112"
                                              << "ALERT" << theme::alert << true;
        QTest::newRow("voltage alert") << "fr" << Sig::volt << 15.8 << "15.8"
                                       << "ALERTE" << theme::alert << true;
        QTest::newRow("lambda has no thresholds") << "fr" << Sig::lambda << 1.19 << "1.19"
                                                  << "" << theme::text << false;
    }
    void tileLevels() {
        QFETCH(QString, lang);
        QFETCH(Sig, sig);
        QFETCH(double, value);
        QFETCH(QString, valueText);
        QFETCH(QString, badge);
        QFETCH(QColor, colour);
        QFETCH(bool, tinted);
        applyLanguage(lang);
        Tile tile(sig, 0ms);
        tile.resize(260, 180);
        tile.setState(value, true, {value - 1, value});
        QCOMPARE(tile.valueText(), valueText);
        QCOMPARE(tile.badgeText(), badge);
        QCOMPARE(tile.valueColour(), colour);
        QCOMPARE(tile.isTinted(), tinted);
        QVERIFY(tile.hasSparkline());
        QCOMPARE(tile.trendColour(), badge.isEmpty() ? theme::accent : colour);
        QVERIFY(tile.notSupportedText().isEmpty());
    }

    void tileOfAnUnsupportedSignal_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("line");
        QTest::newRow("fr") << "fr"
                            << "non géré par ce calculateur";
        QTest::newRow("en") << "en"
                            << "not supported by this ECU";
    }
    void tileOfAnUnsupportedSignal() {
        QFETCH(QString, lang);
        QFETCH(QString, line);
        applyLanguage(lang);
        Tile tile(Sig::map, 0ms);
        tile.resize(260, 180);
        tile.setState(55, true, {50, 55});
        QVERIFY(tile.barTarget() > 0);
        // The same values, now from a car that does not offer the signal.
        tile.setState(55, false, {50, 55});
        QCOMPARE(tile.valueText(), QStringLiteral("—"));
        QCOMPARE(tile.unitText(), QStringLiteral("kPa"));
        QCOMPARE(tile.notSupportedText(), line);
        QCOMPARE(tile.valueColour(), theme::dimText); // quiet, yet readable
        QVERIFY(!tile.hasSparkline());
        QCOMPARE(tile.barTarget(), 0.0);
        QCOMPARE(tile.shownBar(), 0.0);
    }

    // Each frame arms the next one until the target is reached, then the
    // animation stops where the value is.
    void animationsRunToTheirTarget() {
        QWidget window;
        auto* ring = new EthanolRing(150ms, &window);
        auto* gauge = new SpeedRpmGauge(150ms, &window);
        auto* tile = new Tile(Sig::ect, 150ms, &window);
        ring->setGeometry(0, 0, 200, 200);
        gauge->setGeometry(200, 0, 220, 200);
        tile->setGeometry(0, 200, 260, 180);
        window.resize(420, 380);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ring->setValue(85);
        gauge->setValues(50, 3000);
        tile->setState(110, true, {});
        QVERIFY(ring->isAnimating());
        QVERIFY(gauge->isAnimating());
        QVERIFY(tile->shownBar() < tile->barTarget());
        QTRY_VERIFY(!ring->isAnimating() && !gauge->isAnimating());
        QCOMPARE(ring->shownValue(), 85.0);
        QCOMPARE(gauge->shownRpm(), 3000.0);
        QCOMPARE(ring->centreTexts().at(1), QStringLiteral("E85"));
        QTRY_COMPARE(tile->shownBar(), tile->barTarget());
    }

    void tileUnitAndBar_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("bar");
        QTest::newRow("rpm unit fr") << "fr" << Sig::rpm << 3500.0 << "tr/min" << 0.5;
        QTest::newRow("rpm unit en") << "en" << Sig::rpm << 3500.0 << "rpm" << 0.5;
        QTest::newRow("coolant mid-range") << "en" << Sig::ect << 85.0 << "°C" << 0.5;
        QTest::newRow("intake below range") << "fr" << Sig::iat << -30.0 << "°C" << 0.0;
        QTest::newRow("map above range") << "fr" << Sig::map << 250.0 << "kPa" << 1.0;
    }
    void tileUnitAndBar() {
        QFETCH(QString, lang);
        QFETCH(Sig, sig);
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(double, bar);
        applyLanguage(lang);
        Tile tile(sig, 0ms);
        tile.setState(value, true, {});
        QCOMPARE(tile.unitText(), unit);
        QCOMPARE(tile.barTarget(), bar);
        QCOMPARE(tile.shownBar(), bar);
    }

    // A tile's trend is never flatter than a tenth of the signal's range, so a
    // quiet coolant does not look like a storm.
    void tileTrendUsesTheMinimumSpan() {
        Tile tile(Sig::ect, 0ms);
        tile.resize(260, 180);
        tile.setState(90.5, true, {90, 91});
        const QPolygonF points = tile.trend().points();
        QCOMPARE(points.size(), 2);
        const qreal height = tile.trend().plotArea().height();
        // 90…91 widened to 9 °C, then ±12 %: one degree is 1/11.16 of the height.
        QVERIFY(qAbs((points[0].y() - points[1].y()) - height / 11.16) < 0.01);
    }

    void sparklineWidgetFlatTrendIsHorizontalInTheMiddle() {
        Sparkline line;
        line.resize(300, 80);
        line.show();
        line.setSamples(QList<double>(50, 85.0));
        const QPolygonF points = line.shape().points();
        QCOMPARE(points.size(), 50);
        const qreal middle = line.shape().plotArea().height() / 2;
        for (const QPointF& point : points)
            QCOMPARE(point.y(), middle);
        QCOMPARE(points.last().x(), line.shape().plotArea().width());
    }

    void ethanolCardSaysWhatTheContentMeans_data() {
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("message");
        QTest::newRow("E85") << std::optional(85.0) << "E85"
                             << "Mélange E85 : tout est normal.";
        QTest::newRow("69.6") << std::optional(69.6) << "E70"
                              << "Mélange intermédiaire (essence + E85).";
        QTest::newRow("E10") << std::optional(10.0) << "E10"
                             << "Quasiment de l'essence.";
    }
    void ethanolCardSaysWhatTheContentMeans() {
        QFETCH(std::optional<double>, percent);
        QFETCH(QString, figure);
        QFETCH(QString, message);
        EthanolCard card(kNoAnimation);
        card.setState(percent, LinkStatus::live);
        QCOMPARE(card.title(), QStringLiteral("% E85"));
        QCOMPARE(card.ring()->centreTexts().at(1), figure);
        QCOMPARE(card.message(), message);
        QCOMPARE(card.footnote(), QStringLiteral("Le taux se stabilise quelques minutes après un plein."));
        // The tint follows the content in steps of 2 %.
        QCOMPARE(card.tint(), std::optional(gauge::ethanolColour(std::round(*percent / 2) * 2)));
    }

    void fuelCardBadgeAndFigures() {
        FuelCard card(kNoAnimation);
        card.setState(std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(card.badge()->text(), QStringLiteral("CAPTEUR ?"));
        QCOMPARE(card.badge()->colour(), theme::dimText);
        QVERIFY(!card.tint());
        QCOMPARE(card.minMaxText(), QStringLiteral("—"));
        QCOMPARE(card.tankText(), QStringLiteral("—"));
        card.setState(85, {84, 85}, 78.4, 86.6, 42.4);
        QCOMPARE(card.title(), QStringLiteral("CARBURANT"));
        QCOMPARE(card.badge()->text(), QStringLiteral("FLEX FUEL"));
        QCOMPARE(card.badge()->colour(), gauge::ethanolColour(86));
        QCOMPARE(card.trendCaption(), QStringLiteral("TENDANCE 1 MIN"));
        QCOMPARE(card.minMaxText(), QStringLiteral("78–87 %"));
        QCOMPARE(card.tankText(), QStringLiteral("42 %"));
        QCOMPARE(card.trend()->shape().colour(), gauge::ethanolColour(86));
    }

    // While live, ethanol shows up only once the car has given a real reading;
    // in demo (or disconnected) the cards stay.
    void ethanolCardsFollowTheFirstReading_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<bool>("ethSupported");
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<bool>("shown");
        QTest::newRow("live, nothing yet") << LinkStatus::live << true << QList<double>{} << false;
        QTest::newRow("live, 0.5 % is not a reading")
            << LinkStatus::live << true << QList<double>{0.5} << false;
        QTest::newRow("live, first real reading")
            << LinkStatus::live << true << QList<double>{0.2, 0.6} << true;
        QTest::newRow("live, stays after a drop") << LinkStatus::live << true << QList<double>{80, 0} << true;
        QTest::newRow("live, no ethanol reading") << LinkStatus::live << false << QList<double>{} << false;
        QTest::newRow("demo, nothing yet") << LinkStatus::demo << true << QList<double>{} << true;
        QTest::newRow("disconnected") << LinkStatus::off << true << QList<double>{} << true;
    }
    void ethanolCardsFollowTheFirstReading() {
        QFETCH(LinkStatus, status);
        QFETCH(bool, ethSupported);
        QFETCH(QList<double>, readings);
        QFETCH(bool, shown);
        AppController controller;
        FakeShell shell;
        SimpleScreen simple(controller.live(), controller.connection(), controller.changes(), kNoAnimation);
        DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes(),
                                  kNoAnimation);
        simple.show();
        dashboard.show();
        std::set<Sig> supported = allSignals();
        if (!ethSupported)
            supported.erase(Sig::eth);
        controller.live().setSupported(supported);
        controller.connection().setStatus(status, {});
        for (double reading : readings)
            controller.live().publish({{Sig::eth, reading}});
        controller.notifyNow();
        QCOMPARE(simple.ethanolCard()->isVisible(), shown);
        QCOMPARE(dashboard.fuelCard()->isVisible(), shown);
        QVERIFY(dashboard.engineCard()->isVisible());
    }

    // Values stop arriving as soon as the link leaves live: they turn grey then.
    void valuesTurnGreyOnceTheyStopArriving_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<bool>("stale");
        QTest::newRow("live") << LinkStatus::live << false;
        QTest::newRow("demo") << LinkStatus::demo << false;
        QTest::newRow("link lost") << LinkStatus::error << true;
        QTest::newRow("disconnected") << LinkStatus::off << true;
        QTest::newRow("reconnecting") << LinkStatus::connecting << true;
    }
    void valuesTurnGreyOnceTheyStopArriving() {
        QFETCH(LinkStatus, status);
        QFETCH(bool, stale);
        AppController controller;
        SimpleScreen simple(controller.live(), controller.connection(), controller.changes(), kNoAnimation);
        DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes(),
                                  kNoAnimation);
        simple.show();
        dashboard.show();
        controller.connection().setStatus(LinkStatus::demo, {});
        controller.live().publish({{Sig::eth, 85.0}, {Sig::ect, 90.0}, {Sig::rpm, 2000.0}});
        controller.notifyNow();
        QVERIFY(!hasStaleLook(dashboard.tile(Sig::ect)));
        controller.connection().setStatus(status, {});
        controller.notifyNow();
        QCOMPARE(hasStaleLook(dashboard.tile(Sig::ect)), stale);
        QCOMPARE(hasStaleLook(dashboard.fuelCard()), stale);
        QCOMPARE(hasStaleLook(dashboard.engineCard()), stale);
        QCOMPARE(hasStaleLook(simple.ethanolCard()), stale);
        // The last figures stay readable.
        QCOMPARE(dashboard.tile(Sig::ect)->valueText(), QStringLiteral("90"));
        controller.connection().setStatus(LinkStatus::demo, {});
        controller.notifyNow();
        QVERIFY(!hasStaleLook(dashboard.tile(Sig::ect)));
    }

    void lambdaTileShowsTheTargetAirFuelRatio_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<double>("ethanol");
        QTest::addColumn<QString>("note");
        QTest::newRow("demo E85") << LinkStatus::demo << 85.0 << "AFR 9,8 : 1 en E85";
        QTest::newRow("live E85") << LinkStatus::live << 85.0 << "AFR 9,8 : 1 en E85";
        // A live car that never gave a real ethanol reading gets no note.
        QTest::newRow("live E0") << LinkStatus::live << 0.0 << "";
    }
    void lambdaTileShowsTheTargetAirFuelRatio() {
        QFETCH(LinkStatus, status);
        QFETCH(double, ethanol);
        QFETCH(QString, note);
        AppController controller;
        DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes(),
                                  kNoAnimation);
        dashboard.show();
        controller.connection().setStatus(status, {});
        controller.live().publish({{Sig::eth, ethanol}, {Sig::lambda, 1.0}});
        controller.notifyNow();
        QCOMPARE(dashboard.tile(Sig::lambda)->noteText(), note);
        QVERIFY(dashboard.tile(Sig::map)->noteText().isEmpty());
    }

    void languageSwitchChangesEveryText() {
        AppController controller;
        FakeShell shell;
        SimpleScreen simple(controller.live(), controller.connection(), controller.changes(), kNoAnimation);
        DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes(),
                                  kNoAnimation);
        simple.show();
        dashboard.show();
        controller.connection().setStatus(LinkStatus::demo, {});
        controller.live().publish({{Sig::eth, 85}, {Sig::rpm, 6000}, {Sig::lambda, 1.0}, {Sig::ect, 112}});
        controller.notifyNow();
        QCOMPARE(dashboard.fuelCard()->title(), QStringLiteral("CARBURANT"));

        controller.setLanguage(QStringLiteral("en"));
        QCOMPARE(simple.ethanolCard()->message(), QStringLiteral("E85 blend: everything is normal."));
        QCOMPARE(simple.ethanolCard()->footnote(),
                 QStringLiteral("The reading settles a few minutes after filling up."));
        QCOMPARE(simple.ethanolCard()->ring()->centreTexts(),
                 (QStringList{"ETHANOL CONTENT", "E85", "STOICH ≈ 9.8:1"}));
        QCOMPARE(dashboard.fuelCard()->title(), QStringLiteral("FUEL"));
        QCOMPARE(dashboard.fuelCard()->trendCaption(), QStringLiteral("1 MIN TREND"));
        QCOMPARE(dashboard.engineCard()->title(), QStringLiteral("ENGINE"));
        QCOMPARE(dashboard.engineCard()->throttle()->caption(), QStringLiteral("THROTTLE"));
        QCOMPARE(dashboard.engineCard()->gauge()->centreTexts().at(0), QStringLiteral("SPEED"));
        QCOMPARE(dashboard.engineCard()->gauge()->centreTexts().at(3), QStringLiteral("6 000 rpm"));
        QCOMPARE(dashboard.tile(Sig::ect)->label(), QStringLiteral("COOLANT"));
        QCOMPARE(dashboard.tile(Sig::ect)->badgeText(), QStringLiteral("ALERT"));
        QCOMPARE(dashboard.tile(Sig::lambda)->noteText(), QStringLiteral("AFR 9.8:1 at E85"));

        controller.setLanguage(QStringLiteral("fr"));
        QCOMPARE(dashboard.tile(Sig::ect)->label(), QStringLiteral("EAU"));
        QCOMPARE(dashboard.tile(Sig::ect)->badgeText(), QStringLiteral("ALERTE"));
        QCOMPARE(dashboard.engineCard()->gauge()->centreTexts().at(3), QStringLiteral("6 000 tr/min"));
    }

    void simpleScreenKeepsCardsOfEqualWidth() {
        AppController controller;
        FakeShell shell;
        SimpleScreen simple(controller.live(), controller.connection(), controller.changes(), kNoAnimation);
        auto* codes = new QLabel(QStringLiteral("a card with a rather long text that would like more room"));
        auto* drive = new QWidget;
        simple.addCard(codes);
        simple.addCard(drive);
        simple.resize(1200, 600);
        simple.show();
        QVERIFY(QTest::qWaitForWindowExposed(&simple));
        controller.connection().setStatus(LinkStatus::demo, {});
        controller.notifyNow();
        QCoreApplication::processEvents();
        const int width = simple.ethanolCard()->width();
        QVERIFY(qAbs(codes->width() - width) <= 1 && qAbs(drive->width() - width) <= 1);
        QVERIFY(simple.ethanolCard()->x() < codes->x() && codes->x() < drive->x());

        controller.connection().setStatus(LinkStatus::live, {});
        controller.notifyNow();
        QCoreApplication::processEvents();
        QVERIFY(!simple.ethanolCard()->isVisible());
        QVERIFY(qAbs(codes->width() - drive->width()) <= 1);
        QVERIFY(codes->width() > width);
    }

    void dashboardSharesTheSpaceSevenToThree() {
        AppController controller;
        DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes(),
                                  kNoAnimation);
        dashboard.resize(1600, 900);
        dashboard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
        const QWidget* fuel = dashboard.fuelCard();
        const QWidget* engine = dashboard.engineCard();
        const QWidget* grid = dashboard.findChild<QWidget*>(QStringLiteral("tileGrid"));
        QVERIFY(grid);
        QVERIFY(qAbs(fuel->width() - engine->width()) <= 1);
        QVERIFY(qAbs(grid->width() * 5.0 / 4 - engine->width()) <= 2);
        const Tile* lambda = dashboard.tile(Sig::lambda);
        QVERIFY(qAbs(engine->height() * 3.0 / 7 - lambda->height()) <= 2);
        QVERIFY(lambda->y() > engine->geometry().bottom());
        QCOMPARE(dashboard.tile(Sig::map)->y(), lambda->y());
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestDashboardWidgets)
#include "test_dashboard_widgets.moc"
