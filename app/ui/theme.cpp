#include "theme.h"

#include "fonts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <algorithm>

namespace theme {

QFont titleFont(qreal pointSize, QFont::Weight weight) {
    QFont font(titleFamily());
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont bodyFont(qreal pointSize, QFont::Weight weight) {
    QFont font(bodyFamily());
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

namespace {

// How much larger the body face is set for its capitals to match the title
// face's; measured once per pair of families (both are the system font when
// the program's fonts are missing).
qreal figureScale() {
    static QString title;
    static QString body;
    static qreal scale = 1.0;
    if (title != titleFamily() || body != bodyFamily()) {
        title = titleFamily();
        body = bodyFamily();
        QFont titleSample(title);
        QFont bodySample(body);
        for (QFont* sample : {&titleSample, &bodySample}) {
            sample->setPixelSize(100);
            sample->setWeight(QFont::Bold);
        }
        const qreal bodyCap = QFontMetricsF(bodySample).capHeight();
        scale = bodyCap > 0 ? QFontMetricsF(titleSample).capHeight() / bodyCap : 1.0;
    }
    return scale;
}

} // namespace

QFont figureFont(qreal pointSize, QFont::Weight weight) {
    return bodyFont(pointSize * figureScale(), weight);
}

QFont figurePixelFont(qreal pixels, QFont::Weight weight) {
    return pixelFont(bodyFont(10, weight), pixels * figureScale());
}

QFont pixelFont(QFont font, qreal pixels) {
    font.setPixelSize(std::max(1, qRound(pixels)));
    return font;
}

QColor faded(const QColor& colour, qreal opacity) {
    QColor result = colour;
    result.setAlphaF(float(colour.alphaF() * opacity));
    return result;
}

void apply(QApplication& app) {
    loadFonts();
    app.setStyle(QStringLiteral("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, accent);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondaryText);
    app.setPalette(palette);
    app.setFont(bodyFont(11));
}

} // namespace theme
