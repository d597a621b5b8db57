#include "sparkline.h"

#include "gauge_math.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {
// A 2-pixel line is drawn as 1-pixel strokes this far apart: thick
// antialiased polylines leave the painter's fast path.
constexpr qreal kStrokeOffset = 0.7;
constexpr qreal kHalo = 5;
constexpr qreal kDot = 2.6;
// A new sample changes the line this many pixels around its old end (the
// stroke's antialiasing and the curve's bend), at most.
constexpr int kChangedReach = 3;
// Points drawn beyond the columns redrawn, so the strokes entering them are whole.
constexpr int kDrawnBeyond = 6;
// The curve's pieces are about this long (logical pixels).
constexpr qreal kCurveStep = 3;
// Device pixels drawn beyond each side of the columns drawn again.
constexpr int kScratchMargin = 16;
// Samples dropped at once that still count as the trend moving on.
constexpr qsizetype kMaxDropped = 8;
} // namespace

void SparklineShape::setScrolling(bool on) {
    if (on == m_scrolling)
        return;
    m_scrolling = on;
    m_firstIndex = 0;
    rebuild();
}

void SparklineShape::setPixelRatio(qreal dpr) {
    if (dpr <= 0 || dpr == m_dpr)
        return;
    m_dpr = dpr;
    rebuild();
}

void SparklineShape::setMinSpan(double minSpan) {
    if (minSpan == m_minSpan)
        return;
    m_minSpan = minSpan;
    rebuild();
}

bool SparklineShape::setSamples(const QList<double>& samples) {
    if (!m_scrolling) {
        if (samples == m_samples)
            return false;
        m_samples = samples;
        rebuild();
        return true;
    }
    // Only the last minute is drawn.
    const qsizetype from = std::max<qsizetype>(0, samples.size() - gauge::kSparklineSamples);
    const qsizetype size = samples.size() - from;
    if (size == m_samples.size() && std::equal(m_samples.cbegin(), m_samples.cend(), samples.cbegin() + from))
        return false;
    // The trend moved on: the samples kept are the old ones less the oldest
    // few, followed by at least one new sample.
    qsizetype dropped = -1;
    for (qsizetype d = 0; d <= std::min(kMaxDropped, m_samples.size()); ++d) {
        const qsizetype kept = m_samples.size() - d;
        if (kept >= 2 && kept < size &&
            std::equal(m_samples.cbegin() + d, m_samples.cend(), samples.cbegin() + from)) {
            dropped = d;
            break;
        }
    }
    const qint64 oldLast = m_firstIndex + m_samples.size() - 1;
    m_samples = samples.mid(from);
    if (dropped < 0 || !extend(dropped, oldLast)) {
        m_firstIndex = 0;
        rebuild();
    }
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

qint64 SparklineShape::devicePosition(qint64 k) const {
    const double step = plotArea().width() * m_dpr / (gauge::kSparklineSamples - 1);
    return std::llround(double(k) * step);
}

double SparklineShape::xOf(qint64 k) const {
    const qint64 last = m_firstIndex + m_samples.size() - 1;
    return double(devicePosition(k) - devicePosition(last)) / m_dpr + plotArea().width();
}

void SparklineShape::placePoints() {
    const QRectF plot = plotArea();
    if (!m_scrolling) {
        gauge::sparklinePoints(m_samples, plot.size(), m_minSpan, m_points);
        return;
    }
    m_points.clear();
    m_devicePoints.clear();
    if (m_samples.size() < 2 || plot.isEmpty())
        return;
    // The image sits on whole device pixels, so that it is drawn as painted.
    m_imageOrigin =
        QPointF(std::floor(m_area.left() * m_dpr) / m_dpr, std::floor(m_area.top() * m_dpr) / m_dpr);
    m_range = gauge::sparklineRange(m_samples, m_minSpan);
    const double span = m_range.top - m_range.bottom;
    m_points.reserve(m_samples.size());
    m_devicePoints.reserve(m_samples.size());
    // The image is drawn in device pixels, where a sample's column is a whole
    // number plus the same fraction for all: moved on, the trend is the same
    // drawing shifted by whole pixels, exactly.
    const qint64 last = m_firstIndex + m_samples.size() - 1;
    const double right = (plot.right() - m_imageOrigin.x()) * m_dpr;
    const double top = (plot.top() - m_imageOrigin.y()) * m_dpr;
    for (qsizetype j = 0; j < m_samples.size(); ++j) {
        // A flat trend without a minimum span has no range: it runs through the middle.
        const double level = span > 0 ? std::clamp((m_samples[j] - m_range.bottom) / span, 0.0, 1.0) : 0.5;
        m_points.append({xOf(m_firstIndex + j), plot.height() * (1 - level)});
        m_devicePoints.append({double(devicePosition(m_firstIndex + j) - devicePosition(last)) + right,
                               top + plot.height() * m_dpr * (1 - level)});
    }
}

void SparklineShape::rebuild() {
    placePoints();
    if (m_points.size() < 2) {
        m_line.clear();
        m_fill.clear();
        m_image = QImage();
        return;
    }
    if (m_scrolling)
        keepEnd();
    else
        shapeOf(m_points, m_line, m_fill);
    QLinearGradient gradient(m_area.topLeft(), m_area.bottomLeft());
    gradient.setColorAt(0, theme::faded(m_colour, 0.28));
    gradient.setColorAt(1, theme::faded(m_colour, 0));
    m_fillBrush = QBrush(gradient);
    if (m_scrolling)
        drawImage();
}

void SparklineShape::keepEnd() {
    // The image holds the line: only its end, where the dot goes, is kept.
    const QPointF corner = plotArea().topLeft();
    m_line = {corner + m_points[m_points.size() - 2], corner + m_points.last()};
    m_fill.clear();
}

bool SparklineShape::extend(qsizetype dropped, qint64 oldLast) {
    if (m_image.isNull())
        return false;
    const gauge::Range before = m_range;
    m_firstIndex += dropped;
    placePoints();
    // Another scale moves every sample: the whole trend is drawn again.
    if (m_points.size() < 2 || m_range.bottom != before.bottom || m_range.top != before.top)
        return false;
    keepEnd();

    // Everything moves left by whole device pixels.
    const qint64 last = m_firstIndex + m_samples.size() - 1;
    const int shift = int(devicePosition(last) - devicePosition(oldLast));
    const int width = m_image.width();
    if (shift < 0 || shift >= width)
        return false;
    if (shift > 0) {
        for (int y = 0; y < m_image.height(); ++y) {
            uchar* line = m_image.scanLine(y);
            std::memmove(line, line + shift * 4, std::size_t(width - shift) * 4);
            std::memset(line + (width - shift) * 4, 0, std::size_t(shift) * 4);
        }
    }
    // The old end became a bend, the new samples came after it; the oldest
    // samples left, so the line now starts at another one.
    const int reach = int(std::ceil(kChangedReach * m_dpr));
    const qsizetype oldEnd = qsizetype(oldLast - m_firstIndex);
    const int right = int(std::floor(m_devicePoints[oldEnd].x())) - reach;
    const int left = int(std::ceil(m_devicePoints.first().x())) + reach;
    if (left >= right)
        return false;
    drawColumns(0, left);
    drawColumns(right, width);
    ++m_endDraws;
    return true;
}

void SparklineShape::shapeOf(const QPolygonF& points, QPolygonF& line, QPolygonF& fill) const {
    gauge::sparklineCurve(points, line);
    line.translate(plotArea().topLeft());
    fill = line;
    fill.append(QPointF(line.last().x(), m_area.bottom()));
    fill.append(QPointF(line.first().x(), m_area.bottom()));
}

void SparklineShape::strokeShape(QPainter& painter, const QPolygonF& line, const QPolygonF& fill,
                                 const QBrush& brush, qreal dpr, qreal unit) const {
    painter.save();
    // The fill's upper edge lies under the line: antialiasing it would only cost.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPolygon(fill);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Two strokes at 1×, more at higher ratios, so the line stays ~2 pixels wide.
    const int strokes = std::max(2, qRound(2 * dpr));
    const qreal step = kStrokeOffset / std::max(1.0, dpr) * unit;
    painter.translate(0, -step * (strokes - 1) / 2);
    for (int i = 0; i < strokes; ++i) {
        painter.drawPolyline(line);
        painter.translate(0, step);
    }
    painter.restore();
}

void SparklineShape::drawDevicePoints(QPainter& painter, const QPolygonF& points) const {
    QPolygonF line;
    gauge::sparklineCurve(points, line, kCurveStep * m_dpr);
    const double bottom = (m_area.bottom() - m_imageOrigin.y()) * m_dpr;
    QPolygonF fill = line;
    fill.append(QPointF(line.last().x(), bottom));
    fill.append(QPointF(line.first().x(), bottom));
    QLinearGradient gradient(QPointF(0, (m_area.top() - m_imageOrigin.y()) * m_dpr), QPointF(0, bottom));
    gradient.setColorAt(0, theme::faded(m_colour, 0.28));
    gradient.setColorAt(1, theme::faded(m_colour, 0));
    strokeShape(painter, line, fill, QBrush(gradient), m_dpr, m_dpr);
}

QImage SparklineShape::wholeImage() const {
    if (m_image.isNull())
        return {};
    return drawnWhole(m_image.size());
}

QImage SparklineShape::drawnWhole(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawDevicePoints(painter, m_devicePoints);
    }
    image.setDevicePixelRatio(m_dpr);
    return image;
}

void SparklineShape::drawImage() {
    const QSize size(int(std::ceil(m_area.right() * m_dpr - m_imageOrigin.x() * m_dpr)),
                     int(std::ceil(m_area.bottom() * m_dpr - m_imageOrigin.y() * m_dpr)));
    // The old image goes first: the two are never held together.
    m_image = QImage();
    m_image = drawnWhole(size);
    ++m_wholeDraws;
}

void SparklineShape::drawColumns(int x0, int x1) {
    x0 = std::max(0, x0);
    x1 = std::min(m_image.width(), x1);
    if (x0 >= x1)
        return;
    // The points whose strokes reach these columns, and one more on each side.
    const QPolygonF& points = m_devicePoints;
    qsizetype from = 0;
    while (from + 1 < points.size() && points[from + 1].x() < x0 - kDrawnBeyond)
        ++from;
    qsizetype to = points.size() - 1;
    while (to - 1 > from && points[to - 1].x() > x1 + kDrawnBeyond)
        --to;
    // Drawn on an image wider than the columns: a stroke cut at an image's
    // edge ends there, which would change the pixels next to the cut.
    const int left = x0 - kScratchMargin;
    QImage scratch(x1 - x0 + 2 * kScratchMargin, m_image.height(), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    if (to > from) {
        QPainter painter(&scratch);
        painter.translate(-left, 0);
        drawDevicePoints(painter, points.mid(from, to - from + 1));
    }
    for (int y = 0; y < m_image.height(); ++y)
        std::memcpy(m_image.scanLine(y) + x0 * 4, scratch.constScanLine(y) + kScratchMargin * 4,
                    std::size_t(x1 - x0) * 4);
}

void SparklineShape::paint(QPainter& painter) const {
    if (m_line.size() < 2)
        return;
    if (m_scrolling) {
        if (!m_image.isNull())
            painter.drawImage(m_imageOrigin, m_image);
    } else {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        strokeShape(painter, m_line, m_fill, m_fillBrush, dpr, 1);
    }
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
    // A new sample moves the trend on rather than drawing it all again.
    m_shape.setScrolling(true);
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
    m_shape.setPixelRatio(devicePixelRatioF());
    m_shape.setArea(QRectF(rect()));
    refresh();
}

void Sparkline::refresh() {
    update();
}

void Sparkline::paintEvent(QPaintEvent*) {
    // The shape keeps the trend as an image: painting only places it and the dot.
    m_shape.setPixelRatio(devicePixelRatioF());
    QPainter painter(this);
    m_shape.paint(painter);
}
