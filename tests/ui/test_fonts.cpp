/*
 * Checks which faces the theme's fonts really resolve to, and how their digits look once drawn.
 * The first test points QEM_FONTS_DIR at an empty directory to see the fallback, then puts the
 * variable back. The others call loadFonts() themselves and look at the result through QFontInfo,
 * QFontMetricsF or a rendered glyph. Loaded fonts belong to the whole process and Qt Test runs
 * slots in declaration order, so a test that needs an unloaded state must stay ahead of those that
 * load.
 */
#include "test_main.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// One file stands for the whole set. When it is absent the tests that need real fonts are skipped
// instead of failing.
bool fontsFetched() {
    return QFileInfo(qEnvironmentVariable("QEM_FONTS_DIR") + "/Rajdhani-500.ttf").exists();
}

// Whether a large "0" has ink in its middle, as a slashed or dotted zero has.
bool zeroHasInkInItsMiddle(const QFont& font) {
    // The tight box is measured from the baseline origin, so its top is negative for a digit
    // standing on the baseline.
    const QFontMetricsF metrics(font);
    const QRectF glyph = metrics.tightBoundingRect(QStringLiteral("0"));
    QImage image(int(glyph.width()) + 20, int(glyph.height()) + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Subtracting left and top puts the corner of the ink at (10, 10), inside the margin: with a
    // top of -42 the baseline lands at y = 52.
    painter.drawText(QPointF(10 - glyph.left(), 10 - glyph.top()), QStringLiteral("0"));
    painter.end();
    const QPoint middle(10 + int(glyph.width() / 2), 10 + int(glyph.height() / 2));
    // Samples a 5 by 5 patch. The threshold of 96 out of 255 lets faint antialiasing pass as
    // empty.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (qAlpha(image.pixel(middle + QPoint(dx, dy))) > 96)
                return true;
    return false;
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing is loaded yet.
    void missingFontsFallBackWithOneWarning() {
        const QByteArray cache = qgetenv("QEM_FONTS_DIR");
        QTemporaryDir empty;
        qputenv("QEM_FONTS_DIR", QFile::encodeName(empty.path()));
        // Has to be registered before the call. Qt Test also fails the test if the expected
        // message never arrives.
        QTest::ignoreMessage(QtWarningMsg,
                             "Orbitron/Rajdhani fonts not found (built without them: run scripts/setup, "
                             "then build again); using the system sans-serif");
        QVERIFY(!loadFonts());
        qputenv("QEM_FONTS_DIR", cache);
        const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QCOMPARE(titleFamily(), system);
        QCOMPARE(bodyFamily(), system);
    }

    void everyWeightSelectsItsOwnFace_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        QTest::newRow("Rajdhani Light") << "Rajdhani" << int(QFont::Light) << "Light";
        QTest::newRow("Rajdhani Regular") << "Rajdhani" << int(QFont::Normal) << "Regular";
        QTest::newRow("Rajdhani Medium") << "Rajdhani" << int(QFont::Medium) << "Medium";
        QTest::newRow("Rajdhani SemiBold") << "Rajdhani" << int(QFont::DemiBold) << "SemiBold";
        QTest::newRow("Rajdhani Bold") << "Rajdhani" << int(QFont::Bold) << "Bold";
        QTest::newRow("Orbitron Medium") << "Orbitron" << int(QFont::Medium) << "Medium";
        QTest::newRow("Orbitron SemiBold") << "Orbitron" << int(QFont::DemiBold) << "SemiBold";
        QTest::newRow("Orbitron Black") << "Orbitron" << int(QFont::Black) << "Black";
    }

    void everyWeightSelectsItsOwnFace() {
        if (!fontsFetched())
            QSKIP("fonts not fetched: run scripts/setup");
        QVERIFY(loadFonts());
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(QString, style);
        const QFont font = family == "Orbitron" ? theme::titleFont(12, QFont::Weight(weight))
                                                : theme::bodyFont(12, QFont::Weight(weight));
        // QFontInfo describes the face Qt actually picked, while QFont only repeats the request,
        // so a silent substitution shows up here.
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.styleName(), style);
    }

    void bigFiguresHaveAPlainZero_data() {
        QTest::addColumn<bool>("figures");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("ink");
        QTest::newRow("figures Medium") << true << int(QFont::Medium) << false;
        QTest::newRow("figures SemiBold") << true << int(QFont::DemiBold) << false;
        QTest::newRow("figures Bold") << true << int(QFont::Bold) << false;
        // What the figures avoid, and proof that the check sees a slash.
        QTest::newRow("titles Bold, slashed") << false << int(QFont::Bold) << true;
        QTest::newRow("titles Black, slashed") << false << int(QFont::Black) << true;
    }

    void bigFiguresHaveAPlainZero() {
        if (!fontsFetched())
            QSKIP("fonts not fetched: run scripts/setup");
        QVERIFY(loadFonts());
        QFETCH(bool, figures);
        QFETCH(int, weight);
        QFETCH(bool, ink);
        const auto w = QFont::Weight(weight);
        // The large size keeps the sampled patch well within the hollow of a plain zero.
        QCOMPARE(zeroHasInkInItsMiddle(figures ? theme::figureFont(60, w) : theme::titleFont(60, w)), ink);
    }

    void figuresStandAsTallAsTitles() {
        if (!fontsFetched())
            QSKIP("fonts not fetched: run scripts/setup");
        QVERIFY(loadFonts());
        const qreal title = QFontMetricsF(theme::titleFont(20)).capHeight();
        QCOMPARE(QFontInfo(theme::figureFont(20)).family(), QStringLiteral("Rajdhani"));
        // The tolerance is relative: a title cap height of 20 accepts anything strictly between 19
        // and 21.
        QVERIFY(qAbs(QFontMetricsF(theme::figureFont(20)).capHeight() - title) < 0.05 * title);
        // The pixel-sized fonts come from separate functions, so the same proportion is checked
        // again for them.
        const qreal pixels = QFontMetricsF(theme::pixelFont(theme::titleFont(10), 80)).capHeight();
        QVERIFY(qAbs(QFontMetricsF(theme::figurePixelFont(80)).capHeight() - pixels) < 0.05 * pixels);
    }
};

QEM_WIDGET_TEST_MAIN(TestFonts)
#include "test_fonts.moc"
