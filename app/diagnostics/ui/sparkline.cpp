#include "sparkline.h"

#include "gauge_math.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// A 2-pixel line is drawn as 1-pixel strokes this far apart: thick
// antialiased polylines leave the painter's fast path.
constexpr qreal kStrokeOffset = 0.7;
constexpr qreal kHalo = 5;
constexpr qreal kDot = 2.6;
} // namespace

void SparklineShape::setMinSpan(double minSpan) {
    if (minSpan == m_minSpan)
        return;
    m_minSpan = minSpan;
    rebuild();
}

bool SparklineShape::setSamples(const QList<double>& samples) {
    if (samples == m_samples)
        return false;
    m_samples = samples;
    rebuild();
    return true;
}

bool SparklineShape::setColour(const QColor& colour) {
    if (colour == m_colour)
        return false;
    m_colour = colour;
    rebuild();
    return true;
}

bool SparklineShape::setArea(const QRectF& area) {
    if (area == m_area)
        return false;
    m_area = area;
    rebuild();
    return true;
}

QRectF SparklineShape::plotArea() const {
    // The last sample's halo must stay inside the area at the top, bottom and right.
    return m_area.adjusted(0, kHalo, -kHalo, -kHalo);
}

void SparklineShape::rebuild() {
    const QRectF plot = plotArea();
    gauge::sparklinePoints(m_samples, plot.size(), m_minSpan, m_points);
    if (m_points.size() < 2) {
        m_line.clear();
        m_fill.clear();
        return;
    }
    gauge::sparklineCurve(m_points, m_line);
    m_line.translate(plot.topLeft());
    m_fill = m_line;
    m_fill.append(QPointF(m_line.last().x(), m_area.bottom()));
    m_fill.append(QPointF(m_line.first().x(), m_area.bottom()));
    QLinearGradient gradient(m_area.topLeft(), m_area.bottomLeft());
    gradient.setColorAt(0, theme::faded(m_colour, 0.28));
    gradient.setColorAt(1, theme::faded(m_colour, 0));
    m_fillBrush = QBrush(gradient);
}

void SparklineShape::paint(QPainter& painter) const {
    if (m_line.size() < 2)
        return;
    painter.save();
    // The fill's upper edge lies under the line: antialiasing it would only cost.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fillBrush);
    painter.drawPolygon(m_fill);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Two strokes at 1×, more at higher ratios, so the line stays ~2 pixels wide.
    const int strokes = std::max(2, qRound(2 * dpr));
    const qreal step = kStrokeOffset / std::max(1.0, dpr);
    painter.translate(0, -step * (strokes - 1) / 2);
    for (int i = 0; i < strokes; ++i) {
        painter.drawPolyline(m_line);
        painter.translate(0, step);
    }
    painter.restore();
    const QPointF last = m_line.last();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::faded(m_colour, 0.3));
    painter.drawEllipse(last, kHalo, kHalo);
    painter.setBrush(m_colour);
    painter.drawEllipse(last, kDot, kDot);
    painter.restore();
}

Sparkline::Sparkline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sparkline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_shape.setColour(theme::accent);
}

void Sparkline::setMinSpan(double minSpan) {
    m_shape.setMinSpan(minSpan);
    refresh();
}

void Sparkline::setSamples(const QList<double>& samples) {
    if (m_shape.setSamples(samples))
        refresh();
}

void Sparkline::setColour(const QColor& colour) {
    if (m_shape.setColour(colour))
        refresh();
}

void Sparkline::resizeEvent(QResizeEvent*) {
    m_shape.setArea(QRectF(rect()));
    refresh();
}

void Sparkline::showEvent(QShowEvent*) {
    if (m_stale)
        buildCache();
}

void Sparkline::refresh() {
    m_stale = true;
    // A hidden trend is drawn when it is shown.
    if (isVisible())
        buildCache();
    update();
}

void Sparkline::buildCache() {
    const qreal dpr = devicePixelRatioF();
    if (m_cache.deviceIndependentSize().toSize() != size() || m_cacheDpr != dpr) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cacheDpr = dpr;
    }
    m_cache.fill(Qt::transparent);
    QPainter painter(&m_cache);
    m_shape.paint(painter);
    m_stale = false;
}

void Sparkline::paintEvent(QPaintEvent*) {
    if (m_stale || m_cacheDpr != devicePixelRatioF())
        buildCache();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}
