#include "test_main.h"
#include "ui/icons.h"

#include <QApplication>
#include <QImage>

namespace {

bool hasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y);
                pixel.alpha() == 255 && pixel.rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace

// Icons are drawn at the size and pixel ratio a widget asks for, once; logos
// are scaled to the height asked for.
class TestIcons : public QObject {
    Q_OBJECT
private slots:
    void anIconIsDrawnOnlyAtTheRatioAskedFor_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }

    void anIconIsDrawnOnlyAtTheRatioAskedFor() {
        QFETCH(qreal, ratio);
        // A colour of its own per row, so that no row finds another's drawing.
        const QColor colour = QColor::fromRgb(0x20, 0x80, int(ratio * 100));
        const qsizetype before = icons::cachedBytes();
        const QIcon icon = icons::icon(Icon::check, colour, 18);
        QCOMPARE(icons::cachedBytes(), before);

        const QPixmap shown = icon.pixmap(QSize(18, 18), ratio);
        const int side = qRound(18 * ratio);
        QCOMPARE(shown.size(), QSize(side, side));
        QCOMPARE(shown.devicePixelRatio(), ratio);
        QImage drawn = shown.toImage();
        drawn.setDevicePixelRatio(1);
        QCOMPARE(drawn, icons::pixmap(Icon::check, colour, side).toImage());
        QVERIFY(hasColour(drawn, colour));
        // Only that drawing is kept, and asking again draws nothing new.
        QCOMPARE(icons::cachedBytes(), before + qsizetype(side) * side * 4);
        icon.pixmap(QSize(18, 18), ratio);
        QCOMPARE(icons::cachedBytes(), before + qsizetype(side) * side * 4);
    }

    void aDisabledIconIsDrawnInItsOwnColourOrGreyedByTheStyle() {
        const QColor normal(0x30, 0xC0, 0xF0);
        const QColor dimmed(0x30, 0xC0, 0xF0, 100);
        const QImage withColour =
            icons::icon(Icon::send, normal, dimmed, 18).pixmap(QSize(18, 18), 1.0, QIcon::Disabled).toImage();
        QCOMPARE(withColour, icons::pixmap(Icon::send, dimmed, 18).toImage());

        const QIcon plain = icons::icon(Icon::send, normal, 18);
        const QImage greyed = plain.pixmap(QSize(18, 18), 1.0, QIcon::Disabled).toImage();
        QCOMPARE(greyed.size(), QSize(18, 18));
        QVERIFY(hasColour(plain.pixmap(QSize(18, 18), 1.0).toImage(), normal));
        QVERIFY(!hasColour(greyed, normal));
    }

    void aLogoIsScaledToTheHeightAskedFor_data() {
        QTest::addColumn<int>("logo");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("pixels");
        // The pictures are 270 × 104 and 385 × 104.
        QTest::newRow("QEM at 1") << int(Logo::qem) << 1.0 << QSize(68, 26);
        QTest::newRow("QEM at 2") << int(Logo::qem) << 2.0 << QSize(135, 52);
        QTest::newRow("calibration at 1.5") << int(Logo::qemCalibration) << 1.5 << QSize(144, 39);
    }

    void aLogoIsScaledToTheHeightAskedFor() {
        QFETCH(int, logo);
        QFETCH(qreal, ratio);
        QFETCH(QSize, pixels);
        const QPixmap shown = icons::logo(Logo(logo), 26, ratio);
        QCOMPARE(shown.size(), pixels);
        QCOMPARE(shown.devicePixelRatio(), ratio);
    }
};

QEM_TEST_MAIN_WITH(QApplication, TestIcons)
#include "test_icons.moc"
