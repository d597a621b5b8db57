/*
 * Computes the angles, paths, colours and timing the gauges need, without painting anything.
 * Scales turn a fraction into a clockwise angle, the band functions turn angles into paths and cut
 * them down to the region being repainted, and the geometry functions fit a gauge into an area.
 * For a trend, samples give a range, the range gives points, and the points give a flattened
 * curve. State is kept only in EthanolSteps, in Tween and in the clock; the rest depends on its
 * arguments alone.
 */
#include "gauge_math.h"

#include "ui/theme.h"

#include <QElapsedTimer>
#include <QRectF>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>

namespace gauge {

namespace {

// Blends each channel linearly, from a at t = 0 to b at t = 1. It does not clamp t, so the caller
// keeps it within 0 to 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QRectF square(const QPointF& centre, qreal radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

} // namespace

QPointF polar(const QPointF& centre, qreal radius, qreal degrees) {
    const qreal radians = qDegreesToRadians(degrees);
    return {centre.x() + radius * std::cos(radians), centre.y() + radius * std::sin(radians)};
}

QPainterPath arcPath(const QPointF& centre, qreal radius, qreal startDegrees, qreal spanDegrees) {
    // QPainterPath counts angles counter-clockwise.
    QPainterPath path;
    path.arcMoveTo(square(centre, radius), -startDegrees);
    path.arcTo(square(centre, radius), -startDegrees, -spanDegrees);
    return path;
}

// Runs along the outer arc, then back along the inner one. arcTo() joins the two with a straight
// line at the far end, and closing the path draws the edge at the start. For 135° over 270°, Qt
// gets −135 sweeping −270, then −405 sweeping +270.
QPainterPath bandPath(const QPointF& centre, qreal inner, qreal outer, qreal startDegrees,
                      qreal spanDegrees) {
    QPainterPath path;
    path.arcMoveTo(square(centre, outer), -startDegrees);
    path.arcTo(square(centre, outer), -startDegrees, -spanDegrees);
    path.arcTo(square(centre, inner), -(startDegrees + spanDegrees), spanDegrees);
    path.closeSubpath();
    return path;
}

// Finds the angles each rectangle of the region spans as seen from the centre, and keeps the
// smallest one that falls on the band. Starting from endDegrees makes "nothing reached" the
// default result.
qreal bandStartWithin(const QRegion& region, const QPointF& centre, qreal inner, qreal outer,
                      qreal startDegrees, qreal endDegrees) {
    constexpr qreal kCutMargin = 1;
    qreal first = endDegrees;
    for (const QRect& pixels : region) {
        const QRectF rect(pixels);
        // Around the centre a rectangle can reach every angle, and the corner angles below would
        // mean nothing.
        if (rect.contains(centre))
            return startDegrees;
        // A rectangle wholly inside the inner circle or outside the outer one misses the band.
        const QPointF nearest(std::clamp(centre.x(), rect.left(), rect.right()),
                              std::clamp(centre.y(), rect.top(), rect.bottom()));
        const std::array<QPointF, 4> corners{rect.topLeft(), rect.topRight(), rect.bottomLeft(),
                                             rect.bottomRight()};
        qreal farthest = 0;
        for (const QPointF& corner : corners)
            farthest = std::max(farthest, std::hypot(corner.x() - centre.x(), corner.y() - centre.y()));
        if (farthest < inner || std::hypot(nearest.x() - centre.x(), nearest.y() - centre.y()) > outer)
            continue;
        // Seen from outside, a rectangle spans less than half a turn, between
        // the angles of two of its corners.
        const auto angleOf = [&](const QPointF& at) {
            return qRadiansToDegrees(std::atan2(at.y() - centre.y(), at.x() - centre.x()));
        };
        const qreal middle = angleOf(rect.center());
        qreal low = middle;
        qreal high = middle;
        for (const QPointF& corner : corners) {
            // Measures each corner from the rectangle's middle, so the jump of atan2 at ±180° does
            // not split it: with the middle at 178° and a corner at −179°, the remainder is 3 and
            // the corner counts as 181°.
            const qreal angle = middle + std::remainder(angleOf(corner) - middle, 360.0);
            low = std::min(low, angle);
            high = std::max(high, angle);
        }
        int overlaps = 0;
        // atan2 gives −180 to 180 while a band may run past 360, so whole turns are tried. On a
        // band from 135° to 405°, a rectangle from −10° to 10° matches as 350° to 370° and gives a
        // start of 349°.
        for (int turn = -2; turn <= 2; ++turn) {
            const qreal from = low + 360 * turn;
            const qreal to = high + 360 * turn;
            if (to < startDegrees || from > endDegrees)
                continue;
            ++overlaps;
            first = std::min(first, std::max(startDegrees, from - kCutMargin));
        }
        // Reaching both ends of the band: draw it all.
        if (overlaps > 1)
            return startDegrees;
    }
    return first;
}

QPainterPath bandWithin(const QRegion& region, const QPointF& centre, qreal inner, qreal outer,
                        qreal startDegrees, qreal endDegrees, const QPainterPath& whole) {
    const qreal from = bandStartWithin(region, centre, inner, outer, startDegrees, endDegrees);
    if (from >= endDegrees)
        return {};
    // The exact comparison is sound: bandStartWithin() clamps to startDegrees and then returns
    // that very value. Reusing the whole path saves building it again.
    if (from == startDegrees)
        return whole;
    return bandPath(centre, inner, outer, from, endDegrees - from);
}

// An empty box reaches nothing; without that test the 2 pixels added for the soft edge would give
// it an area.
bool reaches(const QRegion& region, const QRectF& box) {
    return !box.isEmpty() && region.intersects(box.toAlignedRect().adjusted(-2, -2, 2, 2));
}

qreal angleAt(const Scale& scale, qreal fraction) {
    return scale.startDegrees + std::clamp(fraction, 0.0, 1.0) * scale.spanDegrees;
}

qreal conicalStartAngle(const Scale& scale) {
    // The middle of the gap, counter-clockwise from the x axis.
    const qreal gapMiddleClockwise = scale.startDegrees + scale.spanDegrees + (360 - scale.spanDegrees) / 2;
    // Taking the angle from 720 keeps the operand of fmod positive for these scales. For the ring
    // the gap's middle is 135 + 270 + 45 = 450, which gives 270: straight down, counter-clockwise.
    return std::fmod(720 - gapMiddleClockwise, 360);
}

// Positions fall as the fraction grows, since the gradient turns the other way: on the ring,
// fraction 0 lies at 315/360 = 0.875 and fraction 1 at 45/360 = 0.125. Gradient stops must be
// placed in that order. Adding 1440 keeps the operand of fmod positive, as its result takes the
// operand's sign.
qreal conicalPosition(const Scale& scale, qreal fraction) {
    const qreal counterClockwise = -(scale.startDegrees + std::clamp(fraction, 0.0, 1.0) * scale.spanDegrees);
    const qreal offset = std::fmod(counterClockwise - conicalStartAngle(scale) + 1440, 360);
    return offset / 360;
}

QColor ethanolColour(std::optional<double> percent) {
    if (!percent)
        return theme::dim;
    const double t = std::clamp(*percent / 100, 0.0, 1.0);
    // Each half of the scale is stretched to a full blend: 25 % gives t = 0.25 and lies halfway
    // between low and mid, 75 % halfway between mid and high.
    return t <= 0.5 ? mix(kEthanolLow, kEthanolMid, t * 2) : mix(kEthanolMid, kEthanolHigh, (t - 0.5) * 2);
}

std::optional<double> EthanolSteps::follow(std::optional<double> percent) {
    // A NaN would fail the comparison below and leave the old step in place, so it is treated like
    // a missing value.
    if (!percent || !std::isfinite(*percent)) {
        m_current.reset();
        return m_current;
    }
    // With step 2 and margin 0.5 the current step holds within 1.5 of its value: at 50, a reading
    // of 51.5 changes nothing, while 51.6 rounds to 52.
    if (!m_current || std::abs(*percent - *m_current) > m_step / 2 + m_margin)
        m_current = std::round(*percent / m_step) * m_step;
    return m_current;
}

qreal rpmAngle(double rpm) {
    return angleAt(kRpmScale, rpm / kRpmScaleMax);
}

qreal ringAngle(double percent) {
    return angleAt(kRingScale, percent / 100);
}

// A 280-pixel square gets a stroke of 19.6 and a radius of 140 − 37.24 = 102.76; the rest is room
// outside the arc.
RingGeometry ringGeometry(const QSizeF& area) {
    RingGeometry g;
    g.side = std::min(area.width(), area.height());
    g.centre = {area.width() / 2, area.height() / 2};
    g.stroke = 0.07 * g.side;
    g.radius = g.side / 2 - 1.9 * g.stroke;
    g.drawable = g.side > 40;
    return g;
}

DialGeometry dialGeometry(const QSizeF& area) {
    DialGeometry g;
    g.side = std::min(area.width(), 1.08 * area.height());
    // The square may be taller than the area: 200 × 100 gives side 108, and the top is held at 0
    // rather than −4, so the extra 8 pixels fall below the area.
    g.topLeft = {(area.width() - g.side) / 2, std::max(0.0, (area.height() - g.side) / 2)};
    g.centre = g.topLeft + QPointF(g.side / 2, g.side / 2);
    g.stroke = 0.055 * g.side;
    g.radius = g.side / 2 - 2.1 * g.stroke;
    g.drawable = g.side > 40;
    return g;
}

// Only the last kSparklineSamples samples count. Samples between 10 and 12 with a minimum span of
// 10 widen to 6 to 16, and the margin of 1.2 makes that 4.8 to 17.2. An empty list gives 0 to 0.
Range sparklineRange(const QList<double>& samples, double minSpan) {
    const qsizetype first = std::max<qsizetype>(0, samples.size() - kSparklineSamples);
    if (first >= samples.size())
        return {};
    const auto [low, high] = std::minmax_element(samples.cbegin() + first, samples.cend());
    double bottom = *low;
    double top = *high;
    if (top - bottom < minSpan) {
        const double middle = (top + bottom) / 2;
        bottom = middle - minSpan / 2;
        top = middle + minSpan / 2;
    }
    const double margin = (top - bottom) * 0.12;
    return {bottom - margin, top + margin};
}

// Writes into the caller's polygon, cleared first so that an early return leaves it empty. At
// least two samples are needed for the division by n − 1.
void sparklinePoints(const QList<double>& samples, const QSizeF& size, double minSpan, QPolygonF& out) {
    out.clear();
    const qsizetype first = std::max<qsizetype>(0, samples.size() - kSparklineSamples);
    const qsizetype n = samples.size() - first;
    if (n < 2 || size.isEmpty())
        return;
    const Range range = sparklineRange(samples, minSpan);
    const double span = range.top - range.bottom;
    out.reserve(n);
    for (qsizetype j = 0; j < n; ++j) {
        const double value = samples[first + j];
        // A flat trend without a minimum span has no range: it runs through the middle.
        const double level = span > 0 ? std::clamp((value - range.bottom) / span, 0.0, 1.0) : 0.5;
        // The level is inverted because y grows downwards: the top of the range lies at y = 0.
        out.append({double(j) / double(n - 1) * size.width(), size.height() * (1 - level)});
    }
}

QPolygonF sparklinePoints(const QList<double>& samples, const QSizeF& size, double minSpan) {
    QPolygonF points;
    sparklinePoints(samples, size, minSpan, points);
    return points;
}

void sparklineCurve(const QPolygonF& points, QPolygonF& out, qreal step) {
    out.clear();
    if (points.isEmpty())
        return;
    out.reserve(points.size() * 2);
    out.append(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const qreal midX = (a.x() + b.x()) / 2;
        const QPointF c1(midX, a.y());
        const QPointF c2(midX, b.y());
        // x runs fastest mid-segment, at 1.5 times its mean speed.
        const int pieces = std::clamp(int(std::ceil(1.5 * (b.x() - a.x()) / step)), 1, 24);
        for (int k = 1; k <= pieces; ++k) {
            const qreal t = qreal(k) / pieces;
            const qreal u = 1 - t;
            // At k = pieces, t is 1 and the sum is b itself, so the curve passes through every
            // point and the next segment starts where this one ends.
            out.append(u * u * u * a + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * b);
        }
    }
}

void Tween::retarget(double target, qint64 now, qint64 durationMs) {
    // Must come first: valueAt() still reads the old start, target and duration here. That lets a
    // new target arrive mid-move without a jump.
    m_from = valueAt(now);
    m_to = target;
    m_start = now;
    m_duration = std::max<qint64>(0, durationMs);
}

// A duration of 0 makes valueAt() return the target at any time.
void Tween::jumpTo(double value) {
    m_from = m_to = value;
    m_duration = 0;
}

// Once the time is up the exact target is returned, free of rounding. From 0 to 100 over 900 ms
// with outCubic, 450 ms gives 1 − 0.5³ = 0.875, so 87.5.
double Tween::valueAt(qint64 now) const {
    if (m_duration <= 0 || now >= m_start + m_duration)
        return m_to;
    const double p = std::clamp(double(now - m_start) / double(m_duration), 0.0, 1.0);
    const double eased = m_easing == Easing::outCubic ? 1 - std::pow(1 - p, 3) : p;
    return m_from + (m_to - m_from) * eased;
}

qint64 animationClockMs() {
    // Started once, on the first call, so times count from then and are comparable between all
    // callers.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace gauge
