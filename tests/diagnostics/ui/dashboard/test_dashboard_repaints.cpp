#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/dashboard_cards.h"
#include "diagnostics/ui/ethanol_ring.h"
#include "diagnostics/ui/gauge_math.h"
#include "diagnostics/ui/glow.h"
#include "diagnostics/ui/sparse_layer.h"
#include "diagnostics/ui/speed_rpm_gauge.h"
#include "diagnostics/ui/tile.h"
#include "diagnostics/ui/trim_tile.h"
#include "test_main.h"
#include "ui/card.h"
#include "ui/paint_bands.h"
#include "ui/theme.h"

#include <QApplication>
#include <QConicalGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(Sig)

using namespace std::chrono_literals;

// The gauges and tiles repaint only what a new state changes. These tests
// check the pixels on screen against a full render after each change, so an
// area left out of a repaint shows as stale pixels.
namespace {

// Collects what a widget is asked to repaint.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget& widget) { widget.installEventFilter(this); }
    QRegion painted;
    int paints = 0;
    // Off while the test renders the widget itself.
    bool listening = true;
    bool coversAllOf(const QWidget& widget) const { return (QRegion(widget.rect()) - painted).isEmpty(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (listening && event->type() == QEvent::Paint) {
            painted |= static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

void deliverRepaints() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool clearlyDifferent(QRgb a, QRgb b) {
    constexpr int kLevels = 48;
    return qAbs(qRed(a) - qRed(b)) > kLevels || qAbs(qGreen(a) - qGreen(b)) > kLevels ||
           qAbs(qBlue(a) - qBlue(b)) > kLevels;
}

// The largest difference of a colour channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A ring drawn with `pen` on a transparent 200 × 200 image at the pixel ratio `dpr`.
QImage ringImage(qreal dpr, const QPen& pen, qreal radius) {
    QImage ring(QSize(200, 200) * dpr, QImage::Format_ARGB32_Premultiplied);
    ring.setDevicePixelRatio(dpr);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.drawEllipse(QPointF(100, 100), radius, radius);
    return ring;
}

// What `draw` paints on a dark 220 × 220 canvas, within `clip` unless it is empty.
QImage canvas(qreal dpr, const QRegion& clip, const std::function<void(QPainter&)>& draw) {
    QImage image(QSize(220, 220) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(20, 24, 30));
    QPainter p(&image);
    if (!clip.isEmpty())
        p.setClipRegion(clip);
    draw(p);
    return image;
}

// Pixels of the window that its last repaints left clearly different from a
// full render of it: what a repaint of only part of the widget missed (a
// needle, an arc's end or a figure left behind). The edges of large figures
// may differ by up to about 25 levels from one paint to the next.
int stalePixels(QWidget& widget) {
    deliverRepaints();
    QWidget& window = *widget.window();
    const QImage partial = window.screen()->grabWindow(window.winId()).toImage();
    QImage full(partial.size(), partial.format());
    window.render(&full);
    if (partial.size() != full.size() || partial.isNull())
        return -1;
    int stale = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (clearlyDifferent(partial.pixel(x, y), full.pixel(x, y)))
                ++stale;
    return stale;
}

// The widget in a window of its size, as it sits in a screen.
void showAndSettle(QWidget& window, QWidget& widget, QSize size) {
    widget.setParent(&window);
    widget.setGeometry(QRect(QPoint(0, 0), size));
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    deliverRepaints();
}

} // namespace

class TestDashboardRepaints : public QObject {
    Q_OBJECT

private slots:
    void tileRepaintsWhatChanged_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QList<double>>("trend");
        QTest::addColumn<int>("layouts"); // texts laid out again
        QTest::addColumn<bool>("whole");  // the whole tile repaints
        const QSize tall(260, 180);
        const QSize wide(520, 150);
        const QList<double> trend{88, 89, 90};
        QTest::newRow("same state") << tall << Sig::ect << 90.0 << 90.0 << true << trend << 0 << false;
        QTest::newRow("new value") << tall << Sig::ect << 90.0 << 91.0 << true << trend << 1 << false;
        QTest::newRow("wider value moves the unit")
            << tall << Sig::ect << 9.0 << 100.0 << true << trend << 1 << false;
        QTest::newRow("new trend sample")
            << tall << Sig::ect << 90.0 << 90.0 << true << QList<double>{88, 89, 90, 95} << 0 << false;
        QTest::newRow("warning level") << tall << Sig::ect << 90.0 << 105.0 << true << trend << 2 << true;
        QTest::newRow("alert level tints the tile")
            << tall << Sig::ect << 90.0 << 112.0 << true << trend << 2 << true;
        QTest::newRow("signal no longer supported")
            << tall << Sig::map << 55.0 << 55.0 << false << trend << 2 << true;
        QTest::newRow("wide tile, new value")
            << wide << Sig::map << 55.0 << 56.0 << true << trend << 1 << false;
        QTest::newRow("wide tile, wider value")
            << wide << Sig::map << 5.0 << 155.0 << true << trend << 1 << false;
        QTest::newRow("wide tile, new trend sample")
            << wide << Sig::map << 55.0 << 55.0 << true << QList<double>{50, 20, 90, 55} << 0 << false;
    }
    void tileRepaintsWhatChanged() {
        QFETCH(QSize, size);
        QFETCH(Sig, sig);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, supported);
        QFETCH(QList<double>, trend);
        QFETCH(int, layouts);
        QFETCH(bool, whole);
        // Declared first: the widget leaves its window before the window goes.
        QWidget window;
        Tile tile(sig, 0ms);
        tile.setState(from, true, {88, 89, 90});
        showAndSettle(window, tile, size);
        QCOMPARE(stalePixels(tile), 0);
        PaintSpy spy(tile);
        const int before = tile.textLayouts();
        tile.setState(to, supported, trend);
        deliverRepaints();
        spy.listening = false;
        QCOMPARE(tile.textLayouts() - before, layouts);
        QCOMPARE(stalePixels(tile), 0);
        QCOMPARE(spy.coversAllOf(tile), whole);
        if (from == to && supported && trend == QList<double>{88, 89, 90})
            QCOMPARE(spy.paints, 0);
        else
            QVERIFY(spy.paints > 0);
    }

    // The fuel trims move several times a second: a moved trim repaints its
    // own row, and what the window shows is the tile painted whole.
    void trimTileRepaintsTheRowsThatChanged_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("supported"); // Sig values after the change
        QTest::addColumn<QList<double>>("trims");  // stft1, ltft1, stft2, ltft2 after the change
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("paints"); // -1: some
        QTest::addColumn<bool>("whole");
        const QList<int> both{int(Sig::stft1), int(Sig::ltft1), int(Sig::stft2), int(Sig::ltft2)};
        const QSize narrow(420, 170);
        const QSize wide(700, 120);
        QTest::newRow("same trims") << narrow << both << QList<double>{3, -4, 0, 9} << "fr" << 0 << false;
        QTest::newRow("a short-term trim moves")
            << narrow << both << QList<double>{3.4, -4, 0, 9} << "fr" << -1 << false;
        QTest::newRow("a trim turns lean")
            << narrow << both << QList<double>{3, -4, 14, 9} << "fr" << -1 << false;
        QTest::newRow("banks side by side, two trims move")
            << wide << both << QList<double>{-3, -4, 0, 2} << "fr" << -1 << false;
        QTest::newRow("a bank is no longer reported")
            << narrow << QList<int>{int(Sig::stft1), int(Sig::ltft1)} << QList<double>{3, -4, 0, 9} << "fr"
            << -1 << true;
        QTest::newRow("another language")
            << narrow << both << QList<double>{3, -4, 0, 9} << "en" << -1 << true;
    }
    void trimTileRepaintsTheRowsThatChanged() {
        QFETCH(QSize, size);
        QFETCH(QList<int>, supported);
        QFETCH(QList<double>, trims);
        QFETCH(QString, lang);
        QFETCH(int, paints);
        QFETCH(bool, whole);
        const Sig order[] = {Sig::stft1, Sig::ltft1, Sig::stft2, Sig::ltft2};
        LiveState live;
        live.setSupported({Sig::stft1, Sig::ltft1, Sig::stft2, Sig::ltft2});
        live.publish({{Sig::stft1, 3}, {Sig::ltft1, -4}, {Sig::stft2, 0}, {Sig::ltft2, 9}});
        QWidget window;
        TrimTile tile(live);
        showAndSettle(window, tile, size);
        QCOMPARE(stalePixels(tile), 0);
        PaintSpy spy(tile);
        std::set<Sig> sigs;
        for (int sig : supported)
            sigs.insert(Sig(sig));
        live.setSupported(sigs);
        QMap<Sig, double> published;
        for (int i = 0; i < 4; ++i)
            published.insert(order[i], trims[i]);
        live.publish(published);
        applyLanguage(lang);
        tile.refresh();
        deliverRepaints();
        spy.listening = false;
        applyLanguage(QStringLiteral("fr"));
        if (paints == 0)
            QCOMPARE(spy.paints, 0);
        else
            QVERIFY(spy.paints > 0);
        QCOMPARE(spy.coversAllOf(tile), whole);
        QCOMPARE(stalePixels(tile), 0);
    }

    // A new trend sample repaints only the trend's part of the tile: what the
    // window then shows must be exactly a tile painted whole with that trend.
    void tileTrendRedrawnInPlaceMatchesAWholeDrawing_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<double>("value");
        QTest::newRow("tall") << QSize(260, 180) << Sig::ect << 90.0;
        QTest::newRow("wide") << QSize(520, 150) << Sig::map << 55.0;
        QTest::newRow("tinted by an alert") << QSize(260, 180) << Sig::ect << 115.0;
    }
    void tileTrendRedrawnInPlaceMatchesAWholeDrawing() {
        QFETCH(QSize, size);
        QFETCH(Sig, sig);
        QFETCH(double, value);
        const QList<double> trend{value - 3, value + 2, value - 1, value};
        QWidget window;
        Tile inPlace(sig, 0ms);
        Tile whole(sig, 0ms);
        inPlace.setState(value, true, trend.mid(0, 3));
        whole.setState(value, true, trend.mid(0, 3));
        showAndSettle(window, inPlace, QSize(size.width(), 2 * size.height()));
        inPlace.resize(size);
        whole.setParent(&window);
        whole.setGeometry(QRect(QPoint(0, size.height()), size));
        whole.show();
        deliverRepaints();
        PaintSpy spy(inPlace);
        inPlace.setState(value, true, trend);
        whole.setState(value, true, trend);
        whole.update();
        deliverRepaints();
        QVERIFY(spy.paints > 0 && !spy.coversAllOf(inPlace));
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        // A gradient filled over part of the panel may round a level differently.
        QVERIFY(largestDifference(shown.copy(inPlace.geometry()), shown.copy(whole.geometry())) <= 1);
    }

    // A trend moved on by each new sample (its image moved by whole pixels,
    // only its ends drawn again) is, at every step, the very image of the same
    // trend drawn whole; three minutes of samples, a window of one minute.
    void scrollingTrendMatchesTheWholeTrend_data() {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("pattern"); // 0: a steady wave, 1: a random walk, 2: flat
        QTest::addColumn<int>("movedOn"); // at least this many steps drew only the ends
        const QRectF tall(12.0, 71.5, 236.0, 57.0);
        const QRectF wide(180.25, 38.0, 328.0, 90.0);
        QTest::newRow("a wave, tall tile") << tall << 1.0 << 0 << 500;
        QTest::newRow("a wave, wide tile, pixel ratio 2") << wide << 2.0 << 0 << 500;
        QTest::newRow("a wave, pixel ratio 1.5") << tall << 1.5 << 0 << 500;
        QTest::newRow("a random walk: its range moves") << tall << 1.0 << 1 << 50;
        // Once the minute is full a flat trend looks the same: nothing to draw.
        QTest::newRow("flat") << wide << 1.0 << 2 << 280;
    }
    void scrollingTrendMatchesTheWholeTrend() {
        QFETCH(QRectF, area);
        QFETCH(qreal, dpr);
        QFETCH(int, pattern);
        QFETCH(int, movedOn);
        SparklineShape trend;
        trend.setScrolling(true);
        trend.setPixelRatio(dpr);
        trend.setMinSpan(9);
        trend.setColour(QColor(0x4f, 0xc3, 0xf7));
        trend.setArea(area);
        QList<double> window;
        std::uint32_t seed = 12345;
        double walk = 90;
        for (int i = 0; i < 900; ++i) {
            seed = seed * 1664525u + 1013904223u;
            walk += (double(seed >> 8) / double(1u << 24) - 0.5) * 2;
            const double value = pattern == 0   ? 90 + 6 * std::sin(2 * M_PI * i / 100.0)
                                 : pattern == 1 ? walk
                                                : 90.0;
            // As the live state keeps it: append, then drop the oldest past a minute.
            window.append(value);
            if (window.size() > gauge::kSparklineSamples)
                window.removeFirst();
            trend.setSamples(window);
            if (window.size() < 2)
                continue;
            const QImage kept = trend.image();
            const QImage whole = trend.wholeImage();
            QVERIFY2(!kept.isNull() && kept.size() == whole.size(), qPrintable(QString::number(i)));
            if (kept != whole) {
                int differing = 0;
                QString where;
                for (int y = 0; y < kept.height(); ++y)
                    for (int x = 0; x < kept.width(); ++x)
                        if (kept.pixel(x, y) != whole.pixel(x, y)) {
                            ++differing;
                            where += QStringLiteral(" (%1,%2 %3/%4)")
                                         .arg(x)
                                         .arg(y)
                                         .arg(kept.pixel(x, y), 0, 16)
                                         .arg(whole.pixel(x, y), 0, 16);
                        }
                QFAIL(qPrintable(QStringLiteral("sample %1: %2 pixels differ, width %3:%4")
                                     .arg(i)
                                     .arg(differing)
                                     .arg(kept.width())
                                     .arg(where)));
            }
        }
        QVERIFY2(
            trend.endDraws() >= movedOn,
            qPrintable(
                QStringLiteral("%1 moved on, %2 drawn whole").arg(trend.endDraws()).arg(trend.wholeDraws())));
    }

    // A glow kept as tiles (drawn band by band when it is blurred at full
    // resolution) holds the very pixels of the whole glow with the same
    // drawing over it, at any pixel ratio, for arcs crossing every band's edge.
    void glowLayerHoldsTheWholeGlow_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("sigma");
        QTest::addColumn<QSize>("size");
        for (const qreal dpr : {1.0, 1.25, 1.5, 2.0}) {
            QTest::addRow("narrow, ratio %g", dpr) << dpr << 2.0 << QSize(300, 300);
            QTest::addRow("wide, ratio %g", dpr) << dpr << 9.0 << QSize(300, 300);
        }
        // Bands that do not fill the last one, a side that is not a whole tile.
        QTest::newRow("narrow, odd size") << 1.0 << 2.0 << QSize(333, 517);
        QTest::newRow("narrow, odd size, ratio 1.25") << 1.25 << 1.5 << QSize(271, 401);
    }
    void glowLayerHoldsTheWholeGlow() {
        QFETCH(qreal, dpr);
        QFETCH(qreal, sigma);
        QFETCH(QSize, size);
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        const qreal radius = std::min(size.width(), size.height()) * 0.42;
        const QPainterPath arc = gauge::arcPath(centre, radius, 135, 270);
        const QPainterPath inner = gauge::arcPath(centre, radius * 0.7, 200, 250);
        const glow::Draw shape = [&](QPainter& p) {
            p.setPen(QPen(QColor(255, 60, 40), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(arc);
            p.setPen(QPen(QColor(40, 200, 255, 160), 9, Qt::SolidLine, Qt::FlatCap));
            p.drawPath(inner);
        };
        QConicalGradient sweep(centre, 225);
        sweep.setColorAt(0, QColor(255, 60, 40));
        sweep.setColorAt(1, QColor(40, 200, 255, 120));
        const glow::Draw over = [&](QPainter& p) {
            p.setPen(QPen(QBrush(sweep), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(arc);
            p.drawPath(inner);
        };
        QImage whole = glow::renderImage(size, dpr, sigma, shape);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            over(p);
        }
        const SparseLayer layer = glow::renderLayer(size, dpr, sigma, shape, over);
        QCOMPARE(layer.size(), whole.size());
        // The middle of the ring is not kept.
        QVERIFY2(layer.bytes() < whole.sizeInBytes(), qPrintable(QString::number(layer.bytes())));
        // The tiles put back together, device pixel for device pixel.
        QImage tiled(whole.size(), QImage::Format_ARGB32_Premultiplied);
        tiled.fill(Qt::transparent);
        {
            QPainter p(&tiled);
            layer.draw(p, QPoint(), QRegion(QRect(QPoint(), size)));
        }
        whole.setDevicePixelRatio(1);
        QCOMPARE(tiled, whole);
    }

    // A ring kept as tiles draws, within any repainted area and at any pixel
    // ratio, the very pixels of the whole image, and keeps far fewer of them.
    void sparseLayerDrawsTheWholeImage_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRegion>("area"); // logical, in the layer; empty: all of it
        QTest::newRow("all, ratio 1") << 1.0 << QRegion();
        QTest::newRow("all, ratio 2") << 2.0 << QRegion();
        QTest::newRow("all, ratio 1.25") << 1.25 << QRegion();
        QRegion parts(QRect(10, 100, 40, 30));
        parts += QRect(120, 0, 3, 3);
        parts += QRect(60, 60, 90, 90); // the empty middle and a little of the ring
        QTest::newRow("parts, ratio 1") << 1.0 << parts;
        QTest::newRow("parts, ratio 1.25") << 1.25 << parts;
        QTest::newRow("parts, ratio 1.5") << 1.5 << parts;
    }
    void sparseLayerDrawsTheWholeImage() {
        QFETCH(qreal, dpr);
        QFETCH(QRegion, area);
        const QImage ring = ringImage(dpr, QPen(QColor(255, 90, 40, 200), 9), 85);
        const SparseLayer layer(ring, 16);
        QCOMPARE(layer.size(), ring.size());
        QVERIFY2(layer.bytes() < ring.sizeInBytes() / 2, qPrintable(QString::number(layer.bytes())));
        const QPoint origin(7, 5);
        const QRegion clip = area.translated(origin);
        // The whole image, on whole device pixels.
        const QImage whole = canvas(dpr, clip, [&](QPainter& p) {
            const QPointF corner = p.deviceTransform().map(QPointF(origin));
            const QRect device(QPoint(qRound(corner.x()), qRound(corner.y())), ring.size());
            p.drawImage(p.deviceTransform().inverted().mapRect(QRectF(device)), ring, QRectF(ring.rect()));
        });
        const QImage tiled = canvas(dpr, clip, [&](QPainter& p) {
            layer.draw(p, origin, area.isEmpty() ? QRegion(QRect(0, 0, 200, 200)) : area);
        });
        QCOMPARE(tiled, whole);
        // Nothing to keep of an empty image.
        QImage empty(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        QCOMPARE(SparseLayer(empty).tileCount(), 0);
    }

    // A band filled from the tiles (a gauge's arc up to its value) has the
    // pixels of the band filled from the whole image, antialiased edge and
    // all, at any pixel ratio and within the painter's own clip.
    void sparseLayerFillsABandAsTheWholeImage_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRegion>("clip"); // logical, on the canvas; empty: none
        for (const qreal dpr : {1.0, 2.0, 1.25, 1.5})
            QTest::addRow("ratio %g", dpr) << dpr << QRegion();
        QRegion parts(QRect(0, 0, 120, 90));
        parts += QRect(150, 40, 13, 70);
        QTest::newRow("clipped, ratio 1") << 1.0 << parts;
        QTest::newRow("clipped, ratio 1.5") << 1.5 << parts;
    }
    void sparseLayerFillsABandAsTheWholeImage() {
        QFETCH(qreal, dpr);
        QFETCH(QRegion, clip);
        QConicalGradient sweep(QPointF(100, 100), 90);
        sweep.setColorAt(0, QColor(255, 60, 40));
        sweep.setColorAt(1, QColor(40, 200, 255, 120));
        const QImage ring = ringImage(dpr, QPen(QBrush(sweep), 18), 80);
        const SparseLayer layer(ring, 16);
        const QPoint origin(7, 5);
        // From the scale's start to the value, wider than the arc.
        const QPainterPath band = gauge::bandPath(QPointF(origin) + QPointF(100, 100), 60, 100, 135, 200.7);
        const QImage whole = canvas(dpr, clip, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QPointF corner = p.deviceTransform().map(QPointF(origin));
            QImage pixels = ring;
            pixels.setDevicePixelRatio(1);
            QBrush texture(QPixmap::fromImage(pixels));
            texture.setTransform(QTransform::fromTranslate(qRound(corner.x()), qRound(corner.y())) *
                                 p.deviceTransform().inverted());
            p.setPen(Qt::NoPen);
            p.setBrush(texture);
            p.drawPath(band);
        });
        const QImage tiled = canvas(dpr, clip, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            layer.fill(p, origin, band);
        });
        // At a fractional ratio the clip's coverage rounds a level apart from a fill's.
        QVERIFY(largestDifference(tiled, whole) <= 1);
        // The band reached far beyond the clip: what lies outside it stays as it was.
        if (!clip.isEmpty())
            QCOMPARE(tiled.pixelColor(QPoint(100, 190) * dpr), QColor(20, 24, 30));
    }

    // Cards paint their panel in the parts they repaint: any set of parts,
    // inside, on the border or in a corner, must come out as the whole panel.
    // Drawn in bands or a rectangle at a time (what keeps Qt's fills on the
    // painting thread), a turned glow, an image and a gradient look as drawn
    // at once: no band or rectangle left out, no seam.
    void drawingInPartsMatchesOneDrawing_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("angle");
        QTest::addColumn<QRegion>("clip");
        const QRegion three = QRegion(10, 10, 120, 90) | QRegion(60, 120, 140, 70) | QRegion(150, 20, 50, 50);
        for (qreal dpr : {1.0, 1.5, 2.0})
            for (qreal angle : {0.0, 17.0, 45.0, 90.0, 133.0, 251.0}) {
                QTest::addRow("x%.1f, %.0f°", dpr, angle) << dpr << angle << QRegion();
                QTest::addRow("x%.1f, %.0f°, three rectangles", dpr, angle) << dpr << angle << three;
            }
    }
    void drawingInPartsMatchesOneDrawing() {
        QFETCH(qreal, dpr);
        QFETCH(qreal, angle);
        QFETCH(QRegion, clip);
        // The needle's glow: transparent at its edges.
        const int margin = 12;
        const QPixmap shadow = glow::render(QSize(96 + 2 * margin, 2 * margin), dpr, 3, [&](QPainter& p) {
            p.setPen(QPen(QColor(80, 170, 255, 128), 7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(margin, margin), QPointF(margin + 96, margin));
        });
        QTransform turn;
        turn.translate(110, 110);
        turn.rotate(angle);
        const QPointF at(-20, -margin);
        const QImage once = canvas(dpr, clip, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setTransform(turn, true);
            p.drawPixmap(at, shadow);
        });
        const QImage banded = canvas(dpr, clip, [&](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            paintInBands(p, turn.mapRect(QRectF(at, shadow.deviceIndependentSize())).toAlignedRect(), [&] {
                p.setTransform(turn, true);
                p.drawPixmap(at, shadow);
            });
        });
        QVERIFY2(largestDifference(once, banded) <= 1,
                 qPrintable(QString::number(largestDifference(once, banded))));

        QImage picture(QSize(180, 160) * dpr, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(200, 90, 40, 160));
            p.drawEllipse(QRectF(10, 10, 160, 140));
        }
        QLinearGradient gradient(0, 0, 0, 220);
        gradient.setColorAt(0, QColor(40, 50, 70));
        gradient.setColorAt(1, QColor(10, 12, 20));
        const auto draw = [&](QPainter& p) {
            p.drawImage(QPointF(20, 30), picture);
            p.fillRect(QRect(0, 150, 220, 70), gradient);
        };
        const QRegion area = clip.isEmpty() ? QRegion(0, 0, 220, 220) : clip;
        const QImage whole = canvas(dpr, area, draw);
        const QImage perRect = canvas(dpr, {}, [&](QPainter& p) {
            paintPerRect(p, area, [&] { paintInBands(p, area.boundingRect(), [&] { draw(p); }); });
        });
        QCOMPARE(largestDifference(whole, perRect), 0);
    }

    void cardPanelPaintedInPartsMatchesTheWholePanel_data() {
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<QList<QRect>>("parts");
        const QList<QRect> parts{QRect(40, 60, 50, 30), QRect(0, 0, 30, 30), QRect(2, 178, 14, 20),
                                 QRect(100, 190, 60, 10), QRect(150, 20, 120, 150),
                                 // A tile's bar: across the plain middle, its ends in the bottom corners.
                                 QRect(11, 182, 278, 6)};
        QTest::newRow("plain") << false << parts;
        QTest::newRow("tinted") << true << parts;
    }
    void cardPanelPaintedInPartsMatchesTheWholePanel() {
        QFETCH(bool, tinted);
        QFETCH(QList<QRect>, parts);
        Card card;
        card.setBackdrop(theme::background);
        if (tinted)
            card.setTint(theme::alert);
        card.resize(300, 200);
        // The panel rasterised whole, as a reference.
        QImage whole(card.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::magenta);
        {
            QPainter painter(&whole);
            paintPanel(painter, card.size(), tinted ? std::optional(theme::alert) : std::nullopt, 14,
                       theme::background);
        }
        QRegion region;
        for (const QRect& part : parts)
            region |= part;
        QImage inParts(card.size(), QImage::Format_ARGB32_Premultiplied);
        inParts.fill(Qt::magenta);
        card.render(&inParts, QPoint(), region);
        for (const QRect& rect : region)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    QCOMPARE(inParts.pixel(x, y), whole.pixel(x, y));
    }

    void gaugeRepaintsWhatChanged_data() {
        QTest::addColumn<std::optional<double>>("speedFrom");
        QTest::addColumn<std::optional<double>>("rpmFrom");
        QTest::addColumn<std::optional<double>>("speedTo");
        QTest::addColumn<std::optional<double>>("rpmTo");
        QTest::addColumn<int>("layouts");
        QTest::addColumn<bool>("whole");
        using V = std::optional<double>;
        QTest::newRow("same values") << V(50) << V(2000) << V(50) << V(2000) << 0 << false;
        QTest::newRow("needle moves a little") << V(50) << V(2000) << V(50) << V(2040) << 1 << false;
        QTest::newRow("needle moves far") << V(50) << V(800) << V(50) << V(4500) << 1 << false;
        QTest::newRow("needle falls") << V(50) << V(4500) << V(50) << V(900) << 1 << false;
        QTest::newRow("speed alone") << V(50) << V(2000) << V(51) << V(2000) << 1 << false;
        QTest::newRow("up to the red zone") << V(90) << V(4000) << V(90) << V(5750) << 1 << false;
        // The red arc and rim are built on entering the red zone and let go on leaving it.
        QTest::newRow("into the red zone") << V(90) << V(4000) << V(90) << V(6200) << 1 << true;
        QTest::newRow("out of the red zone") << V(90) << V(6300) << V(90) << V(4000) << 1 << true;
        QTest::newRow("engine stops answering") << V(50) << V(2000) << V(50) << V() << 1 << true;
        QTest::newRow("first engine speed") << V() << V() << V(0) << V(800) << 2 << true;
    }
    void gaugeRepaintsWhatChanged() {
        QFETCH(std::optional<double>, speedFrom);
        QFETCH(std::optional<double>, rpmFrom);
        QFETCH(std::optional<double>, speedTo);
        QFETCH(std::optional<double>, rpmTo);
        QFETCH(int, layouts);
        QFETCH(bool, whole);
        // Declared first: the widget leaves its window before the window goes.
        QWidget window;
        SpeedRpmGauge gauge(0ms);
        gauge.setValues(speedFrom, rpmFrom);
        showAndSettle(window, gauge, QSize(420, 400));
        QCOMPARE(stalePixels(gauge), 0);
        PaintSpy spy(gauge);
        const int before = gauge.textLayouts();
        gauge.setValues(speedTo, rpmTo);
        deliverRepaints();
        spy.listening = false;
        QCOMPARE(gauge.textLayouts() - before, layouts);
        QCOMPARE(stalePixels(gauge), 0);
        QCOMPARE(spy.coversAllOf(gauge), whole);
        QCOMPARE(spy.paints > 0, speedFrom != speedTo || rpmFrom != rpmTo);
    }

    // The red arc is drawn from a layer built on entering the red zone, kept a
    // while after leaving it (gear changes at full throttle) and built again
    // once it was let go: the arc's start stays lit either way.
    void gaugeDrawsItsArcInAndOutOfTheRedZone_data() {
        QTest::addColumn<int>("keptMs");
        QTest::addColumn<int>("builds");
        QTest::newRow("kept through a gear change") << 10000 << 1;
        QTest::newRow("let go at once") << 0 << 2;
    }
    void gaugeDrawsItsArcInAndOutOfTheRedZone() {
        QFETCH(int, keptMs);
        QFETCH(int, builds);
        QWidget window;
        SpeedRpmGauge gauge(0ms);
        gauge.setRedLayersKept(std::chrono::milliseconds(keptMs));
        const QSize size(420, 400);
        showAndSettle(window, gauge, size);
        const gauge::DialGeometry outer = gauge::dialGeometry(QSizeF(size));
        const gauge::DialGeometry dial = gauge::dialGeometry(QSizeF(int(outer.side), int(outer.side)));
        const QPoint onArc =
            (dial.centre + outer.topLeft.toPoint() + gauge::polar({}, dial.radius, gauge::rpmAngle(2500)))
                .toPoint();
        const auto brightness = [&] {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            window.render(&image);
            return qGray(image.pixel(onArc));
        };
        const int unlit = brightness();
        for (const double rpm : {4000.0, 6200.0, 4000.0, 6300.0}) {
            gauge.setValues(90, rpm);
            deliverRepaints();
            QVERIFY2(brightness() > unlit + 40, qPrintable(QString::number(rpm)));
        }
        QCOMPARE(gauge.redLayerBuilds(), builds);
    }

    // The glow behind the ring is round: as bright straight above the centre
    // as straight below it, where the scale's gap is.
    void ringGlowIsTheSameAboveAndBelow() {
        EthanolRing ring(0ms);
        ring.setValue(5);
        ring.resize(360, 360);
        QImage image(ring.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const gauge::RingGeometry g = gauge::ringGeometry(QSizeF(360, 360));
        const QColor above = image.pixelColor((g.centre - QPointF(0, 0.78 * g.radius)).toPoint());
        const QColor below = image.pixelColor((g.centre + QPointF(0, 0.78 * g.radius)).toPoint());
        QVERIFY2(below.green() > 10, qPrintable(below.name()));
        QVERIFY2(qAbs(above.green() - below.green()) <= 3 && qAbs(above.red() - below.red()) <= 3,
                 qPrintable(above.name() + QStringLiteral(" / ") + below.name()));
    }

    void ringRepaintsWhatChanged_data() {
        QTest::addColumn<std::optional<double>>("from");
        QTest::addColumn<std::optional<double>>("to");
        QTest::addColumn<int>("layouts");
        QTest::addColumn<bool>("whole");
        using V = std::optional<double>;
        QTest::newRow("same content") << V(80) << V(80) << 0 << false;
        QTest::newRow("a tenth more") << V(80) << V(80.1) << 0 << false;
        QTest::newRow("the figure changes") << V(80) << V(80.6) << 1 << false;
        QTest::newRow("noise at the edge of a glow's step") << V(78.9) << V(79.1) << 0 << false;
        QTest::newRow("another colour of glow") << V(20) << V(85) << 2 << true;
        QTest::newRow("first reading") << V() << V(85) << 2 << true;
        QTest::newRow("reading lost") << V(85) << V() << 2 << true;
    }
    void ringRepaintsWhatChanged() {
        QFETCH(std::optional<double>, from);
        QFETCH(std::optional<double>, to);
        QFETCH(int, layouts);
        QFETCH(bool, whole);
        // Declared first: the widget leaves its window before the window goes.
        QWidget window;
        EthanolRing ring(0ms);
        ring.setValue(from);
        showAndSettle(window, ring, QSize(360, 360));
        QCOMPARE(stalePixels(ring), 0);
        PaintSpy spy(ring);
        const int before = ring.textLayouts();
        ring.setValue(to);
        deliverRepaints();
        spy.listening = false;
        QCOMPARE(ring.textLayouts() - before, layouts);
        QCOMPARE(stalePixels(ring), 0);
        QCOMPARE(spy.coversAllOf(ring), whole);
        QCOMPARE(spy.paints > 0, from != to);
    }

    // The fuel card's tint (glow, border, badge, trend) repaints the whole card:
    // a reading that only wanders around the edge of a step must not change it.
    void fuelCardKeepsItsTintThroughNoise_data() {
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<bool>("whole");
        QTest::newRow("noise around 80.5") << QList<double>{80.6, 80.4, 80.7, 80.45} << false;
        QTest::newRow("a real move") << QList<double>{80.6, 82.1} << true;
    }
    void fuelCardKeepsItsTintThroughNoise() {
        QFETCH(QList<double>, readings);
        QFETCH(bool, whole);
        QWidget window;
        FuelCard card(DashboardTimings{0ms, 0ms, 0ms});
        card.setState(80.3, {80.3, 80.3}, 80.3, 80.3, 50);
        showAndSettle(window, card, QSize(420, 620));
        const std::optional<QColor> tint = card.tint();
        PaintSpy spy(card);
        for (const double reading : readings) {
            card.setState(reading, {80.3, reading}, 80.3, 82.1, 50);
            deliverRepaints();
        }
        spy.listening = false;
        QCOMPARE(spy.coversAllOf(card), whole);
        QCOMPARE(card.tint() != tint, whole);
        QCOMPARE(stalePixels(card), 0);
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestDashboardRepaints)
#include "test_dashboard_repaints.moc"
