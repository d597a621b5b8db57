#include "card.h"

#include "elided_label.h"
#include "paint_bands.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The same value as the default radius of paintPanel in the header, so cards and panels painted
// with that default have matching corners.
constexpr qreal kRadius = 14;
constexpr int kPadding = 16;
} // namespace

Card::Card(QWidget* parent)
    : QWidget(parent), m_title(new ElidedLabel), m_titleRow(new QHBoxLayout), m_body(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding - 2, kPadding, kPadding);
    layout->setSpacing(10);

    auto* mark = new QWidget;
    mark->setFixedSize(4, 16);
    mark->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(theme::accent.name()));
    m_title->setObjectName(QStringLiteral("cardTitle"));
    QFont font = theme::titleFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    m_title->setFont(font);
    m_title->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    m_titleRow->setSpacing(10);
    m_titleRow->addWidget(mark, 0, Qt::AlignVCenter);
    // The title gives way (elided, whole in its tooltip) before the accessory
    // at its right, which usually says something the title does not.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setMinimumWidth(m_title->minimumSizeHint().width());
    m_titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    layout->addLayout(m_titleRow);

    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    layout->addLayout(m_body, 1);
}

void Card::setTitle(const QString& title) {
    m_title->setFullText(title.toUpper());
}

QString Card::title() const {
    return m_title->text();
}

void Card::addTitleAccessory(QWidget* widget) {
    m_titleRow->addWidget(widget, 0, Qt::AlignVCenter);
}

void Card::setTint(std::optional<QColor> tint) {
    // Setting the same tint again costs no repaint.
    if (tint == m_tint)
        return;
    m_tint = std::move(tint);
    update();
}

void Card::setBackdrop(const QColor& backdrop) {
    m_backdrop = backdrop;
    // With this attribute Qt no longer paints what lies under the card, so the card must cover
    // every pixel itself. A translucent or invalid backdrop would let stale pixels show in the
    // corners, hence the test for full opacity.
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop.isValid() && backdrop.alpha() == 255);
    update();
}

void Card::paintEvent(QPaintEvent* event) {
    // The panel is painted where the card repaints rather than kept in a
    // pixmap as large as the card: inside its border it is two gradient
    // fills, about as quick as copying it.
    QPainter painter(this);
    paintPanelArea(painter, size(), m_tint, kRadius, m_backdrop, event->region());
}

namespace {

// The panel's fills: a faint vertical sheen keeps large panels from looking
// flat; the tint glows from the top-left corner, where the title sits.
QBrush sheenBrush(const QRectF& box) {
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    sheen.setColorAt(0, theme::panel.lighter(112));
    sheen.setColorAt(1, theme::panel);
    return sheen;
}

QBrush glowBrush(const QRectF& box, const QColor& tint) {
    // The glow reaches 0.9 of the longer side: a 400 by 200 panel has a box 399 wide, so the tint
    // has faded out 359.1 pixels from the corner.
    QRadialGradient glow(box.topLeft(), qMax(box.width(), box.height()) * 0.9);
    glow.setColorAt(0, theme::faded(tint, 0.16));
    glow.setColorAt(1, theme::faded(tint, 0.0));
    return glow;
}

QRectF panelBox(QSize size) {
    // Half a pixel in on each side, a one-pixel pen centred on the outline covers whole pixels and
    // the border stays sharp.
    return QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace

void paintPanel(QPainter& painter, QSize size, std::optional<QColor> tint, qreal radius,
                const QColor& backdrop) {
    painter.save();
    // Fills the whole rectangle first; the rounded panel then goes over it, which leaves the
    // backdrop showing in the corners.
    if (backdrop.isValid())
        painter.fillRect(QRect(QPoint(0, 0), size), backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = panelBox(size);
    QPainterPath outline;
    outline.addRoundedRect(box, radius, radius);
    painter.fillPath(outline, sheenBrush(box));
    if (tint)
        painter.fillPath(outline, glowBrush(box, *tint));
    painter.setPen(QPen(tint ? theme::faded(*tint, 0.35) : theme::faded(Qt::white, 0.07), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

namespace {

void paintPanelRect(QPainter& painter, QSize size, std::optional<QColor> tint, qreal radius,
                    const QColor& backdrop, const QRect& area) {
    // Inside, clear of the border and the rounded corners, the panel is its
    // two fills alone: filling the rectangle gives the same pixels as
    // rasterising the whole outline clipped to it, for a fraction of the work.
    const QRect inside = QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2);
    const int corner = int(std::ceil(radius)) + 2;
    const int right = size.width() - corner;
    const int bottom = size.height() - corner;
    bool plain = inside.contains(area);
    for (const QRect& square : {QRect(0, 0, corner, corner), QRect(right, 0, corner, corner),
                                QRect(0, bottom, corner, corner), QRect(right, bottom, corner, corner)})
        plain = plain && !square.intersects(area);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    if (plain) {
        // Gradients are filled span by span, a row each: in bands they stay on this thread.
        const QRectF box = panelBox(size);
        paintInBands(painter, area, [&] {
            painter.fillRect(area, sheenBrush(box));
            if (tint)
                painter.fillRect(area, glowBrush(box, *tint));
        });
    } else {
        paintPanel(painter, size, tint, radius, backdrop);
    }
    painter.restore();
}

} // namespace

void paintPanelArea(QPainter& painter, QSize size, std::optional<QColor> tint, qreal radius,
                    const QColor& backdrop, const QRegion& area) {
    // A repaint of all of it (shown, resized): one outline, whose large fills
    // Qt spreads over its threads, costs less than the pieces.
    if (area.boundingRect() == QRect(QPoint(0, 0), size)) {
        painter.save();
        painter.setClipRegion(area, Qt::IntersectClip);
        paintPanel(painter, size, tint, radius, backdrop);
        painter.restore();
        return;
    }
    for (const QRect& rect : area)
        paintPanelRect(painter, size, tint, radius, backdrop, rect);
}

Badge::Badge(const QString& text, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_text(text.toUpper()), m_colour(colour.isValid() ? colour : theme::muted) {
    QFont font = theme::titleFont(7.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setText(const QString& text) {
    const QString upper = text.toUpper();
    if (upper == m_text)
        return;
    m_text = upper;
    // The size policy is fixed at the size hint, so the layout has to be told when the text
    // changes its width.
    updateGeometry();
    update();
}

void Badge::setColour(const QColor& colour) {
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize Badge::sizeHint() const {
    const QFontMetrics metrics(font());
    // Leaves 8 pixels at each side of the text and 3 above and below.
    return {metrics.horizontalAdvance(m_text) + 16, metrics.height() + 6};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius turns the ends into half circles.
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(theme::faded(m_colour, 0.6), 1));
    painter.setBrush(theme::faded(m_colour, 0.14));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(m_colour);
    painter.drawText(box, Qt::AlignCenter, m_text);
}
