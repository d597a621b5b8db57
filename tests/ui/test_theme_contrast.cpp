#include "test_main.h"
#include "ui/theme.h"

#include <QColor>
#include <cmath>

namespace {

// WCAG 2 relative luminance of an opaque colour.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Every colour text is drawn in reads on every panel it is drawn on (WCAG AA).
class TestThemeContrast : public QObject {
    Q_OBJECT
private slots:
    void contrastFollowsTheDefinition_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(0x4A, 0x51, 0x60) << QColor(0x4A, 0x51, 0x60) << 1.0;
        QTest::newRow("mid grey on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    }
    void contrastFollowsTheDefinition() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(contrast(a, b) - ratio) < 0.01, qPrintable(QString::number(contrast(a, b))));
        QVERIFY(std::abs(contrast(b, a) - ratio) < 0.01);
    }

    void everyTextColourReadsOnEveryPanel_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("surface");
        for (const QColor& colour : theme::kTextColours)
            for (const QColor& surface : theme::kTextSurfaces)
                QTest::addRow("%s on %s", qPrintable(colour.name()), qPrintable(surface.name()))
                    << colour << surface;
    }
    void everyTextColourReadsOnEveryPanel() {
        QFETCH(QColor, colour);
        QFETCH(QColor, surface);
        const double ratio = contrast(colour, surface);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
    }

    // The shapes' grey is no text colour: it would read at about 2.3:1.
    void theShapesGreyIsKeptForShapes() {
        QVERIFY(contrast(theme::dim, theme::panel) < 4.5);
        for (const QColor& colour : theme::kTextColours)
            QVERIFY(colour != theme::dim);
        // Quiet text stays quieter than secondary text: the hierarchy of the look.
        QVERIFY(luminance(theme::dimText) < luminance(theme::secondaryText));
    }
};

QEM_TEST_MAIN(TestThemeContrast)
#include "test_theme_contrast.moc"
