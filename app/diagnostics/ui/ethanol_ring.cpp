#include "ethanol_ring.h"

#include "core/texts.h"
#include "dashboard_timings.h"
#include "diagnostics/live_data.h"
#include "glow.h"
#include "ui/paint_bands.h"
#include "ui/theme.h"

#include <QConicalGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <numbers>
#include <tuple>

namespace {

// The E85 blend window drawn beside the track.
constexpr double kBandFrom = 70;
constexpr double kBandTo = 85;
const QColor kBandColour = theme::faded(gauge::kEthanolHigh, 0.55);
// Shown values closer than this look the same: no repaint.
// An animation frame is drawn once the arc's end has moved this far; smaller
// steps change no pixel worth a repaint.
constexpr double kShownStepPixels = 0.35;
// An arc shorter than this is not drawn.
constexpr double kMinArcRadians = 0.002;
// The value's clip starts this far before the scale, so the arc's round
// start cap and its glow are kept whole.
constexpr qreal kClipLead = 25;
// The knob's radius, in strokes, and the square of its glow.
constexpr qreal kKnobRadius = 0.62;
int knobGlowSide(qreal stroke) {
    return int(std::ceil(2 * (kKnobRadius * stroke + 0.9 * stroke)));
}

} // namespace

EthanolRing::EthanolRing(std::chrono::milliseconds animation, QWidget* parent)
    : QWidget(parent), m_duration(animation) {
    setObjectName(QStringLiteral("ethanolRing"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frames.setInterval(kAnimationFrame);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &EthanolRing::advance);
    for (QStaticText* text : {&m_captionStatic, &m_valueStatic, &m_lineStatic})
        text->setTextFormat(Qt::PlainText);
    setValue(std::nullopt);
}

QColor EthanolRing::shownColour() const {
    return gauge::ethanolColour(m_value ? std::optional(m_shown) : std::nullopt);
}

void EthanolRing::setValue(std::optional<double> percent) {
    const QString caption = ::tr(QStringLiteral("TAUX D'ÉTHANOL"), QStringLiteral("ETHANOL CONTENT"));
    const QString line =
        percent ? stoichRatioText(*percent)
                : ::tr(QStringLiteral("PID 52 non disponible"), QStringLiteral("PID 52 not available"));
    if (percent != m_value) {
        const bool hadValue = m_value.has_value();
        m_value = percent;
        if (!percent) {
            m_tween.jumpTo(0);
            m_frames.stop();
        } else {
            // A first value sweeps up from the start of the scale.
            if (!hadValue)
                m_tween.jumpTo(0);
            m_tween.retarget(*percent, gauge::animationClockMs(), durationMs());
            if (m_tween.runningAt(gauge::animationClockMs()))
                m_frames.start();
        }
        setTexts(caption, m_valueText, line);
        showValue(m_tween.valueAt(gauge::animationClockMs()));
        // Gaining or losing the value changes the colours and the pill.
        if (hadValue != m_value.has_value())
            update();
        return;
    }
    setTexts(caption, valueText(), line);
}

QString EthanolRing::valueText() const {
    return m_value ? QStringLiteral("E%1").arg(std::lround(m_shown)) : QStringLiteral("E--");
}

void EthanolRing::advance() {
    const qint64 now = gauge::animationClockMs();
    const double shown = m_tween.valueAt(now);
    if (!m_tween.runningAt(now))
        m_frames.stop();
    // Pixels travelled by the arc's end (270° of the scale span 100 %).
    const double moved = std::abs(shown - m_shown) / 100 * m_geometry.radius * 1.5 * std::numbers::pi;
    if (isFrameDue(moved, kShownStepPixels, now) || !m_frames.isActive())
        showValue(shown);
}

void EthanolRing::showValue(double shown) {
    const bool changed = shown != m_shown;
    const bool wasVisible = m_arcVisible;
    const qreal oldAngle = gauge::ringAngle(m_shown);
    const QRgb oldColour = shownColour().rgba();
    m_shown = shown;
    m_tintSteps.follow(m_value ? std::optional(m_shown) : std::nullopt);
    setTexts(m_caption, valueText(), m_lineText);
    buildValueShape();
    if (!isVisible())
        return;
    if (ensureLayers() || wasVisible != m_arcVisible || !m_geometry.drawable) {
        update();
    } else if (changed) {
        update(movedArea(oldAngle, gauge::ringAngle(m_shown)));
        // The figure and the pill follow the colour of the shown value.
        if (shownColour().rgba() != oldColour)
            update(centreArea());
    }
}

QRect EthanolRing::movedArea(qreal fromAngle, qreal toAngle) const {
    const QPointF c = m_geometry.centre + m_origin;
    const qreal reach = 1.6 * m_geometry.stroke;
    // The arc's end, a degree wider for its antialiased cut, and the knob with
    // its glow at both places.
    const qreal low = std::min(fromAngle, toAngle) - 1;
    const qreal high = std::max(fromAngle, toAngle) + 1;
    QRectF area = gauge::bandPath(c, m_geometry.radius - reach, m_geometry.radius + reach, low, high - low)
                      .boundingRect();
    const qreal knob = knobGlowSide(m_geometry.stroke);
    for (const qreal angle : {fromAngle, toAngle}) {
        const QPointF at = gauge::polar(c, m_geometry.radius, angle);
        area |= QRectF(at - QPointF(knob / 2, knob / 2), QSizeF(knob, knob));
    }
    return area.toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRect EthanolRing::centreArea() const {
    return (QRectF(m_valuePos, m_valueStatic.size()) | m_pill).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void EthanolRing::setTexts(const QString& caption, const QString& value, const QString& line) {
    if (caption == m_caption && value == m_valueText && line == m_lineText)
        return;
    const TextChanges changed{caption != m_caption, value != m_valueText, line != m_lineText};
    const QRectF before = textArea(changed);
    m_caption = caption;
    m_valueText = value;
    m_lineText = line;
    if (changed.caption)
        m_captionStatic.setText(caption);
    if (changed.value)
        m_valueStatic.setText(value);
    if (changed.line)
        m_lineStatic.setText(line);
    if (!m_geometry.drawable)
        return;
    layoutTexts(changed);
    // The texts that changed repaint where they were and where they are now.
    update((before | textArea(changed)).toAlignedRect().adjusted(-2, -2, 2, 2));
}

QRectF EthanolRing::textArea(const TextChanges& changed) const {
    QRectF area;
    if (changed.caption)
        area |= QRectF(m_captionPos, m_captionStatic.size());
    if (changed.value)
        area |= QRectF(m_valuePos, m_valueStatic.size());
    if (changed.line)
        area |= QRectF(m_linePos, m_lineStatic.size()) | m_pill;
    return area;
}

void EthanolRing::resizeEvent(QResizeEvent*) {
    m_side = std::min(width(), height());
    m_origin = {(width() - m_side) / 2, (height() - m_side) / 2};
    m_geometry = gauge::ringGeometry(QSizeF(m_side, m_side));
    const qreal s = m_side;
    m_captionFont = theme::pixelFont(theme::bodyFont(10, QFont::DemiBold), std::max(9.0, 0.046 * s));
    m_captionFont.setLetterSpacing(QFont::AbsoluteSpacing, std::max(1.0, 0.006 * s));
    m_valueFont = theme::figurePixelFont(0.17 * s);
    m_lineBaseFont = theme::pixelFont(theme::bodyFont(10, QFont::Bold), std::max(9.0, 0.05 * s));
    // The layers of the old size go; a hidden ring (the other screen's) draws
    // its new ones when it is first painted.
    m_tintDpr = 0;
    m_tintedFace = QPixmap();
    m_valueLayer = {};
    m_knobGlow = QPixmap();
    layoutTexts({true, true, true});
    buildValueShape();
    if (isVisible())
        ensureLayers();
    update();
}

void EthanolRing::layoutTexts(const TextChanges& changed) {
    if (!m_geometry.drawable)
        return;
    const QPointF c = m_geometry.centre + m_origin;
    // The texts must stay inside the ticks.
    const qreal inner = m_geometry.radius - 1.0 * m_geometry.stroke;
    QFont lineFont = m_lineBaseFont;
    const QFontMetricsF captionMetrics(m_captionFont);
    const QFontMetricsF valueMetrics(m_valueFont);
    QFontMetricsF lineMetrics(lineFont);
    const qreal pillPad = lineMetrics.height() * 0.6;
    // Shrink the line until its pill fits the chord at its height.
    for (int i = 0; i < 6; ++i) {
        const qreal chord = 2 * std::sqrt(std::max(0.0, inner * inner - std::pow(0.33 * inner, 2)));
        if (lineMetrics.horizontalAdvance(m_lineText) + 2 * pillPad <= chord * 0.92)
            break;
        lineFont.setPixelSize(std::max(8, int(lineFont.pixelSize() * 0.9)));
        lineMetrics = QFontMetricsF(lineFont);
    }
    m_lineFont = lineFont;
    // Texts that did not change keep their layout.
    for (auto [prepare, text, font] : {std::tuple{changed.caption, &m_captionStatic, &m_captionFont},
                                       {changed.value, &m_valueStatic, &m_valueFont},
                                       {changed.line, &m_lineStatic, &m_lineFont}}) {
        if (!prepare)
            continue;
        text->prepare(QTransform(), *font);
        ++m_textLayouts;
    }

    const qreal gap = 0.03 * m_side;
    const qreal valueHeight = valueMetrics.capHeight();
    const qreal pillHeight = lineMetrics.height() + pillPad * 0.6;
    // The big figure sits on the centre line, slightly raised.
    const qreal valueTop = c.y() - valueHeight / 2 - 0.02 * m_side;
    const qreal captionWidth = captionMetrics.horizontalAdvance(m_caption);
    m_captionPos = {c.x() - captionWidth / 2, valueTop - gap - captionMetrics.height()};
    const qreal valueWidth = valueMetrics.horizontalAdvance(m_valueText);
    // QStaticText places its top at the line's top: move the cap height into place.
    m_valuePos = {c.x() - valueWidth / 2, valueTop - (valueMetrics.ascent() - valueHeight)};
    const qreal lineWidth = lineMetrics.horizontalAdvance(m_lineText);
    m_pill = QRectF(c.x() - lineWidth / 2 - pillPad, valueTop + valueHeight + 1.4 * gap,
                    lineWidth + 2 * pillPad, pillHeight);
    m_linePos = {c.x() - lineWidth / 2, m_pill.center().y() - lineMetrics.height() / 2};
}

void EthanolRing::buildValueShape() {
    const double fraction = std::clamp(m_shown / 100, 0.0, 1.0);
    m_arcVisible = m_value && qDegreesToRadians(fraction * gauge::kRingScale.spanDegrees) >= kMinArcRadians;
    if (!m_geometry.drawable)
        return;
    const QPointF c = m_geometry.centre + m_origin;
    const qreal end = gauge::ringAngle(m_shown);
    const qreal start = gauge::kRingScale.startDegrees - kClipLead;
    const qreal reach = 1.6 * m_geometry.stroke;
    m_valueBand =
        gauge::bandPath(c, m_geometry.radius - reach, m_geometry.radius + reach, start, end - start);
    m_knob = gauge::polar(c, m_geometry.radius, end);
}

bool EthanolRing::ensureLayers() {
    if (!m_geometry.drawable)
        return false;
    const qreal dpr = devicePixelRatioF();
    // The glows follow the colour of the shown value in steps.
    const QRgb key = gauge::ethanolColour(m_tintSteps.current()).rgba();
    if (m_tintDpr == dpr && key == m_tintKey && m_tintHasValue == m_value.has_value())
        return false;
    m_tintKey = key;
    m_tintHasValue = m_value.has_value();
    buildTint(dpr);
    return true;
}

void EthanolRing::paintFace(QPainter& p) const {
    const gauge::RingGeometry& g = m_geometry;
    const qreal w = g.stroke;
    const QPointF c = g.centre;
    const gauge::Scale& scale = gauge::kRingScale;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::faded(Qt::white, 0.06), w, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(gauge::arcPath(c, g.radius, scale.startDegrees, scale.spanDegrees));

    const qreal bandRadius = g.radius + w / 2 + 3.5;
    p.setPen(QPen(kBandColour, 3, Qt::SolidLine, Qt::FlatCap));
    const qreal bandStart = gauge::ringAngle(kBandFrom);
    p.drawPath(gauge::arcPath(c, bandRadius, bandStart, gauge::ringAngle(kBandTo) - bandStart));

    const qreal tickOuter = g.radius - w / 2 - 0.14 * w;
    const QFont labelFont = theme::figurePixelFont(std::max(9.0, 0.036 * m_side), QFont::DemiBold);
    p.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);
    const qreal labelGap = bandRadius + 1.5 + 0.15 * w;
    for (int i = 0; i <= 20; ++i) {
        const bool major = i % 5 == 0;
        const qreal angle = gauge::angleAt(scale, i / 20.0);
        const qreal length = major ? 0.42 * w : 0.22 * w;
        p.setPen(
            QPen(theme::faded(Qt::white, major ? 0.55 : 0.2), major ? 2 : 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(gauge::polar(c, tickOuter, angle), gauge::polar(c, tickOuter - length, angle));
        if (!major)
            continue;
        const QString label = QString::number(i * 5);
        // Outside the band: the label's box touches the circle from outside
        // whatever its direction.
        const qreal radians = qDegreesToRadians(angle);
        const qreal reach = 0.5 * (std::abs(std::cos(radians)) * metrics.horizontalAdvance(label) +
                                   std::abs(std::sin(radians)) * metrics.capHeight());
        const QPointF at = gauge::polar(c, labelGap + reach, angle);
        const QRectF box(at.x() - 30, at.y() - metrics.height() / 2, 60, metrics.height());
        p.setPen(theme::muted);
        p.drawText(box, Qt::AlignCenter, label);
    }
    p.restore();
}

void EthanolRing::paintArc(QPainter& a) const {
    const gauge::RingGeometry& g = m_geometry;
    const QPointF c = g.centre;
    const gauge::Scale& scale = gauge::kRingScale;
    a.save();
    a.setBrush(Qt::NoBrush);
    a.setRenderHint(QPainter::Antialiasing);
    QConicalGradient sweep(c, gauge::conicalStartAngle(scale));
    sweep.setColorAt(0, gauge::kEthanolHigh);
    sweep.setColorAt(gauge::conicalPosition(scale, 1), gauge::kEthanolHigh);
    sweep.setColorAt(gauge::conicalPosition(scale, 0.5), gauge::kEthanolMid);
    sweep.setColorAt(gauge::conicalPosition(scale, 0), gauge::kEthanolLow);
    sweep.setColorAt(1, gauge::kEthanolLow);
    a.setPen(QPen(QBrush(sweep), g.stroke, Qt::SolidLine, Qt::RoundCap));
    a.drawPath(gauge::arcPath(c, g.radius, scale.startDegrees, scale.spanDegrees));
    a.restore();
}

void EthanolRing::buildTint(qreal dpr) {
    m_tintDpr = dpr;
    const gauge::RingGeometry& g = m_geometry;
    const QColor colour = QColor::fromRgba(m_tintKey);
    const QPointF c = g.centre;
    const QSize size(m_side, m_side);

    // The layers of the old colour go first: old and new are never held together.
    m_tintedFace = QPixmap();
    m_valueLayer = {};
    m_knobGlow = QPixmap();
    // The glow behind the ring and the face go into one layer, so a frame
    // blends one full-size pixmap for both.
    m_tintedFace = QPixmap(size * dpr);
    m_tintedFace.setDevicePixelRatio(dpr);
    m_tintedFace.fill(Qt::transparent);
    {
        QPainter p(&m_tintedFace);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal opacity = m_tintHasValue ? 0.13 : 0.03;
        QRadialGradient halo(c, m_side / 2.0);
        halo.setColorAt(0, theme::faded(colour, opacity * 0.35));
        halo.setColorAt(g.radius / (m_side / 2.0), theme::faded(colour, opacity));
        halo.setColorAt(1, theme::faded(colour, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, m_side / 2.0, m_side / 2.0);
        paintFace(p);
    }
    if (!m_tintHasValue) {
        m_valueLayer = {};
        m_knobGlow = QPixmap();
        return;
    }
    // The arc over its glow, filled up to the value at each frame. Kept as
    // the tiles the arc reaches: the ring's middle holds nothing.
    const qreal w = g.stroke;
    m_valueLayer = glow::renderLayer(
        size, dpr, 0.45 * w,
        [&](QPainter& p) {
            p.setPen(QPen(theme::faded(colour, 0.55), w, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(
                gauge::arcPath(c, g.radius, gauge::kRingScale.startDegrees, gauge::kRingScale.spanDegrees));
        },
        [&](QPainter& p) { paintArc(p); });
    const qreal knobRadius = kKnobRadius * w;
    const int knobSide = knobGlowSide(w);
    m_knobGlow = glow::render(QSize(knobSide, knobSide), dpr, 0.3 * w, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::faded(colour, 0.9));
        p.drawEllipse(QPointF(knobSide / 2.0, knobSide / 2.0), knobRadius, knobRadius);
    });
}

void EthanolRing::paintEvent(QPaintEvent* event) {
    if (!m_geometry.drawable)
        return;
    ensureLayers();
    QPainter p(this);
    const QRegion& dirty = event->region();
    paintPerRect(p, dirty, [&] { p.drawPixmap(m_origin, m_tintedFace); });
    const QColor colour = shownColour();
    if (m_arcVisible) {
        // The arc shows through the band up to the value, with an antialiased
        // cut end. A frame that moves the knob fills only the band's end.
        const qreal reach = 1.6 * m_geometry.stroke;
        const QPainterPath band = gauge::bandWithin(
            dirty, m_geometry.centre + m_origin, m_geometry.radius - reach, m_geometry.radius + reach,
            gauge::kRingScale.startDegrees - kClipLead, gauge::ringAngle(m_shown), m_valueBand);
        p.setRenderHint(QPainter::Antialiasing);
        if (!band.isEmpty())
            m_valueLayer.fill(p, m_origin, band);
        const QSizeF knob = m_knobGlow.deviceIndependentSize();
        p.drawPixmap(m_knob - QPointF(knob.width() / 2, knob.height() / 2), m_knobGlow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const qreal dot = 0.2 * m_geometry.stroke;
        p.drawEllipse(m_knob, dot, dot);
    }
    p.setRenderHint(QPainter::Antialiasing);
    // A frame of the arc leaves the centre alone: only what it reaches is drawn.
    const auto inDirty = [&](const QRectF& box) {
        return gauge::reaches(dirty, box);
    };
    if (inDirty(QRectF(m_captionPos, m_captionStatic.size()))) {
        p.setFont(m_captionFont);
        p.setPen(theme::muted);
        p.drawStaticText(m_captionPos, m_captionStatic);
    }
    if (inDirty(QRectF(m_valuePos, m_valueStatic.size()))) {
        p.setFont(m_valueFont);
        p.setPen(m_value ? colour : theme::dimText);
        p.drawStaticText(m_valuePos, m_valueStatic);
    }
    if (!inDirty(m_pill | QRectF(m_linePos, m_lineStatic.size())))
        return;
    if (m_value) {
        const qreal radius = m_pill.height() / 2;
        p.setPen(QPen(theme::faded(colour, 0.45), 1));
        p.setBrush(theme::faded(colour, 0.13));
        p.drawRoundedRect(m_pill, radius, radius);
        p.setPen(theme::text);
    } else {
        p.setPen(theme::dimText);
    }
    p.setFont(m_lineFont);
    p.drawStaticText(m_linePos, m_lineStatic);
}
