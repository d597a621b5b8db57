#include "code_widgets.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace codeui {

QLabel* label(const QString& objectName, const QFont& font, const QColor& colour, bool wrap) {
    auto* result = new QLabel;
    result->setObjectName(objectName);
    result->setFont(font);
    result->setWordWrap(wrap);
    result->setTextFormat(Qt::PlainText);
    setColour(result, colour);
    return result;
}

void setColour(QLabel* label, const QColor& colour) {
    if (colourOf(label) == colour && label->testAttribute(Qt::WA_SetPalette))
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour);
    label->setPalette(palette);
}

QColor colourOf(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

QScrollArea* scrollColumn(const QString& objectName, QVBoxLayout*& column) {
    auto* area = new QScrollArea;
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                       "QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
                                       "QScrollBar::handle:vertical{background:%1;border-radius:3px;"
                                       "min-height:24px;}"
                                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                                       "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
                            .arg(theme::dim.name()));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    area->setWidget(content);
    // setWidget() turns the background on; the card's panel shows through instead.
    content->setAutoFillBackground(false);
    return area;
}

void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        if (QLayout* inner = item->layout())
            while (QLayoutItem* nested = inner->takeAt(0)) {
                delete nested->widget();
                delete nested;
            }
        delete item;
    }
}

namespace {
qreal digitWidth(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

qreal advance(const QFontMetricsF& metrics, QChar c, qreal digit) {
    return c.isDigit() ? digit : metrics.horizontalAdvance(c);
}
} // namespace

qreal tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const qreal digit = digitWidth(metrics);
    qreal width = 0;
    for (QChar c : text)
        width += advance(metrics, c, digit);
    return width + font.letterSpacing() * std::max<qsizetype>(text.size() - 1, 0);
}

void drawTabular(QPainter& painter, const QRectF& box, const QString& text) {
    const QFont& font = painter.font();
    const QFontMetricsF metrics(font);
    const qreal digit = digitWidth(metrics);
    qreal x = box.center().x() - tabularWidth(font, text) / 2;
    for (QChar c : text) {
        const qreal width = advance(metrics, c, digit);
        painter.drawText(QRectF(x, box.top(), width, box.height()), Qt::AlignCenter, QString(c));
        x += width + font.letterSpacing();
    }
}

} // namespace codeui

IconView::IconView(Icon icon, int size, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_colour(colour) {
    setFixedSize(size, size);
}

void IconView::set(Icon icon, const QColor& colour) {
    if (icon == m_icon && colour == m_colour)
        return;
    m_icon = icon;
    m_colour = colour;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    icons::paint(painter, m_icon, QRectF(rect()), m_colour);
}

namespace {
QFont chipFont() {
    QFont font = theme::titleFont(9.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}
} // namespace

CodeChip::CodeChip(const QString& code, const QColor& colour, bool framed, QWidget* parent)
    : QWidget(parent), m_code(code), m_colour(colour), m_framed(framed) {
    setObjectName(QStringLiteral("codeChip"));
    setFont(chipFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CodeChip::sizeHint() const {
    const int text = qCeil(codeui::tabularWidth(font(), m_code));
    if (!m_framed)
        return {text + 2, QFontMetrics(font()).height() + 2};
    return {std::max(text + 24, kMinimumWidth), QFontMetrics(font()).height() + 12};
}

void CodeChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_framed) {
        painter.setPen(m_colour);
        const qreal width = codeui::tabularWidth(font(), m_code);
        codeui::drawTabular(painter, QRectF(0, 0, width, height()), m_code);
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme::faded(m_colour, 0.7), 1));
    painter.setBrush(theme::faded(m_colour, 0.16));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(m_colour);
    codeui::drawTabular(painter, box, m_code);
}
