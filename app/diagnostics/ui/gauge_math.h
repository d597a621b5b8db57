#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRegion>
#include <QSizeF>
#include <QtGlobal>
#include <optional>

// Geometry, colours and motion of the dashboard gauges, kept apart from the
// widgets so that they can be checked without painting anything.
namespace gauge {

// Angles are in degrees, clockwise from the positive x axis, as seen on screen
// (y grows downwards).
QPointF polar(const QPointF& centre, qreal radius, qreal degrees);
// An arc of a circle, clockwise from `startDegrees` over `spanDegrees`.
QPainterPath arcPath(const QPointF& centre, qreal radius, qreal startDegrees, qreal spanDegrees);
// The part of a ring between two radii over the same angles: filled with a
// pre-rendered arc as texture, it shows that arc up to a value.
QPainterPath bandPath(const QPointF& centre, qreal inner, qreal outer, qreal startDegrees, qreal spanDegrees);
// Where such a band, running clockwise from `startDegrees` to `endDegrees`, may
// begin and still be whole inside `region`: a degree before the first of its
// angles that a rectangle of the region reaches. `endDegrees` when the region
// misses the band, `startDegrees` when a rectangle holds the centre. Painting
// a frame then rasterises only the band's end rather than all of it.
qreal bandStartWithin(const QRegion& region, const QPointF& centre, qreal inner, qreal outer,
                      qreal startDegrees, qreal endDegrees);
// What of that band a repaint of `region` must fill: `whole` (the band from
// `startDegrees`) when the region needs all of it, only its end otherwise, and
// nothing when the region misses it.
QPainterPath bandWithin(const QRegion& region, const QPointF& centre, qreal inner, qreal outer,
                        qreal startDegrees, qreal endDegrees, const QPainterPath& whole);
// Whether something drawn inside `box` (its antialiased edge included) shows
// in a repaint of `region`.
bool reaches(const QRegion& region, const QRectF& box);

// A circular scale: where it starts and how far it runs clockwise.
struct Scale {
    qreal startDegrees;
    qreal spanDegrees;
};
// The ethanol ring: 0 to 100 % from 135° over 270°.
inline constexpr Scale kRingScale{135, 270};
// The tachometer: 0 to 7000 rpm from 150° over 240°.
inline constexpr Scale kRpmScale{150, 240};
inline constexpr double kRpmScaleMax = 7000;

qreal angleAt(const Scale& scale, qreal fraction);
// The start angle of a QConicalGradient that puts its seam in the middle of the
// scale's gap, and where a fraction of the scale falls on that gradient.
// QConicalGradient turns counter-clockwise, the scales clockwise.
qreal conicalStartAngle(const Scale& scale);
qreal conicalPosition(const Scale& scale, qreal fraction);

// Ethanol content as a colour: amber for petrol, green at E50, teal for E100.
// Dim without a value.
QColor ethanolColour(std::optional<double> percent);
inline const QColor kEthanolLow{0xF5, 0xB7, 0x00};
inline const QColor kEthanolMid{0x9B, 0xE1, 0x5D};
inline const QColor kEthanolHigh{0x00, 0xE3, 0xAE};

// Follows an ethanol content in steps of `step` percent, for the colours that
// tint whole panels and glows: a reading wandering around the edge between two
// steps keeps the step it is in until it is `margin` past that edge, so sensor
// noise does not repaint a card 20 times a second. Two percent move one channel
// of the colour by at most 6 levels: one level in a glow at 13–16 %.
class EthanolSteps {
public:
    explicit EthanolSteps(double step = 2, double margin = 0.5) : m_step(step), m_margin(margin) {}
    // The step `percent` falls in now; nullopt without a value.
    std::optional<double> follow(std::optional<double> percent);
    const std::optional<double>& current() const { return m_current; }

private:
    double m_step;
    double m_margin;
    std::optional<double> m_current;
};

// Clockwise angle of an rpm value on the tachometer; beyond 7000 stays at the end.
qreal rpmAngle(double rpm);
// Clockwise angle of an ethanol content on the ring.
qreal ringAngle(double percent);

// The ring's square inside an area: side s (the smaller dimension), stroke 0.07 s,
// arc radius s/2 − 1.9 stroke. Not drawn at 40 pixels or less.
struct RingGeometry {
    QPointF centre;
    qreal side = 0;
    qreal stroke = 0;
    qreal radius = 0;
    bool drawable = false;
};
RingGeometry ringGeometry(const QSizeF& area);

// The tachometer's square: side s = min(width, 1.08 × height), stroke 0.055 s,
// radius s/2 − 2.1 stroke; the square hangs from the top of a short area, since
// the bottom of a 240° scale is empty.
struct DialGeometry {
    QPointF centre;
    QPointF topLeft;
    qreal side = 0;
    qreal stroke = 0;
    qreal radius = 0;
    bool drawable = false;
};
DialGeometry dialGeometry(const QSizeF& area);

// Sparklines look at the last minute of samples at most.
inline constexpr int kSparklineSamples = 300;

// Vertical range of a trend: the samples' extremes, widened around their middle
// to at least `minSpan`, then 12 % of the range added above and below.
struct Range {
    double bottom = 0;
    double top = 0;
};
Range sparklineRange(const QList<double>& samples, double minSpan);
// The samples placed in an area of `size`: the first at x = 0, the last at the
// right edge; a flat trend runs through the middle. Fewer than two samples or
// an empty area give nothing.
void sparklinePoints(const QList<double>& samples, const QSizeF& size, double minSpan, QPolygonF& out);
QPolygonF sparklinePoints(const QList<double>& samples, const QSizeF& size, double minSpan);
// The curve through the points: cubic segments whose control points sit at the
// horizontal middle of each segment, at the heights of its two ends; returned
// flattened into short straight pieces (at most `step` pixels wide).
void sparklineCurve(const QPolygonF& points, QPolygonF& out, qreal step = 3);

enum class Easing { linear, outCubic };

// A value that moves to a new target over a fixed time. Time is in milliseconds
// of any steady clock.
class Tween {
public:
    explicit Tween(Easing easing) : m_easing(easing) {}

    // Starts moving from where the value is at `now`.
    void retarget(double target, qint64 now, qint64 durationMs);
    void jumpTo(double value);
    double valueAt(qint64 now) const;
    bool runningAt(qint64 now) const { return now < m_start + m_duration; }
    double target() const { return m_to; }

private:
    Easing m_easing;
    double m_from = 0;
    double m_to = 0;
    qint64 m_start = 0;
    qint64 m_duration = 0;
};

// Milliseconds of a steady clock shared by every animation.
qint64 animationClockMs();

} // namespace gauge
