#include "speed_rpm_gauge.h"

#include "core/texts.h"
#include "dashboard_texts.h"
#include "dashboard_timings.h"
#include "glow.h"
#include "ui/paint_bands.h"
#include "ui/theme.h"

#include <QConicalGradient>
#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// The rim alternates lit and dark in slots of the wall clock this long.
constexpr qint64 kBlinkSlotMs = 110;
constexpr double kMinArcRadians = 0.002;
// A frame of the needle is drawn once its tip has moved this far (pixels):
// smaller steps change no pixel worth a repaint.
constexpr double kShownStepPixels = 0.5;
// The band starts this far before the scale so the glow of its start is kept.
constexpr qreal kClipLead = 10;
// Room around the needle for its blurred shadow.
constexpr int kNeedleGlowMargin = 10;
enum Text { caption, speed, unit, rpmLine };

QImage transparentImage(QSize size, qreal dpr) {
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

SpeedRpmGauge::SpeedRpmGauge(std::chrono::milliseconds animation, QWidget* parent)
    : QWidget(parent), m_duration(animation) {
    setObjectName(QStringLiteral("speedRpmGauge"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frames.setInterval(kAnimationFrame);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &SpeedRpmGauge::advance);
    m_blink.setSingleShot(true);
    m_blink.setTimerType(Qt::PreciseTimer);
    connect(&m_blink, &QTimer::timeout, this, &SpeedRpmGauge::blinkSlot);
    m_releaseRed.setSingleShot(true);
    m_releaseRed.setInterval(std::chrono::seconds(10));
    connect(&m_releaseRed, &QTimer::timeout, this, [this] {
        if (!isRedlining())
            releaseRedLayers();
    });
    for (QStaticText& text : m_static)
        text.setTextFormat(Qt::PlainText);
    setValues(std::nullopt, std::nullopt);
}

QColor SpeedRpmGauge::rpmTextColour() const {
    return isRedlining() ? theme::alert : theme::accentLight;
}

void SpeedRpmGauge::setValues(std::optional<double> speed, std::optional<double> rpm) {
    const QString caption = ::tr(QStringLiteral("VITESSE"), QStringLiteral("SPEED"));
    const QString speedText = speed ? QString::number(std::lround(*speed)) : QStringLiteral("--");
    m_speed = speed;
    if (rpm != m_rpm) {
        m_rpm = rpm;
        const qint64 now = gauge::animationClockMs();
        if (!rpm) {
            m_tween.jumpTo(0);
        } else {
            m_tween.retarget(*rpm, now, qint64(m_duration.count()));
            if (m_tween.runningAt(now) && !m_frames.isActive())
                m_frames.start();
        }
        setTexts(caption, speedText, m_rpmText);
        showRpm(m_tween.valueAt(now));
        return;
    }
    setTexts(caption, speedText, dashboard::rpmText(m_rpm ? std::optional(m_shownRpm) : std::nullopt));
}

void SpeedRpmGauge::advance() {
    const qint64 now = gauge::animationClockMs();
    const double shown = m_tween.valueAt(now);
    if (!m_tween.runningAt(now))
        m_frames.stop();
    // Pixels travelled by the needle's tip.
    const double tip = m_geometry.radius + 1.1 * m_geometry.stroke;
    const double moved = std::abs(shown - m_shownRpm) / gauge::kRpmScaleMax *
                         qDegreesToRadians(gauge::kRpmScale.spanDegrees) * tip;
    if (isFrameDue(moved, kShownStepPixels, now) || !m_frames.isActive())
        showRpm(shown);
}

void SpeedRpmGauge::showRpm(double shown) {
    const bool changed = shown != m_shownRpm;
    const bool wasRed = isRedlining();
    const bool wasVisible = m_arcVisible;
    const qreal oldAngle = m_needleAngle;
    m_shownRpm = shown;
    setTexts(m_caption, m_speedText, dashboard::rpmText(m_rpm ? std::optional(m_shownRpm) : std::nullopt));
    const double fraction = std::clamp(m_shownRpm / gauge::kRpmScaleMax, 0.0, 1.0);
    m_arcVisible = m_rpm && qDegreesToRadians(fraction * gauge::kRpmScale.spanDegrees) >= kMinArcRadians;
    m_needleAngle = gauge::rpmAngle(m_shownRpm);
    if (changed) {
        // Only the needle and the arc's end move, unless the colours or the
        // arc's presence change.
        if (wasRed != isRedlining() || wasVisible != m_arcVisible || !m_geometry.drawable)
            update();
        if (isRedlining())
            m_releaseRed.stop();
        else if (wasRed)
            m_releaseRed.start();
        update(movedArea(oldAngle, m_needleAngle));
    }
    if (m_geometry.drawable) {
        const qreal start = gauge::kRpmScale.startDegrees - kClipLead;
        const qreal reach = 1.6 * m_geometry.stroke;
        m_valueBand = gauge::bandPath(m_geometry.centre + m_origin, m_geometry.radius - reach,
                                      m_geometry.radius + reach, start, m_needleAngle - start);
    }
    updateBlinking();
}

QRect SpeedRpmGauge::movedArea(qreal fromAngle, qreal toAngle) const {
    const QPointF c = m_geometry.centre + m_origin;
    const qreal w = m_geometry.stroke;
    const qreal r = m_geometry.radius;
    // The arc's end: the band between the two angles, a degree wider for the
    // antialiased cut.
    const qreal reach = 1.6 * w;
    const qreal low = std::min(fromAngle, toAngle) - 1;
    const qreal high = std::max(fromAngle, toAngle) + 1;
    QRectF area = gauge::bandPath(c, r - reach, r + reach, low, high - low).boundingRect();
    // The needle and its shadow at both angles.
    const qreal margin = kNeedleGlowMargin;
    const QRectF needle(r - 1.2 * w - margin, -margin, 2.3 * w + 2 * margin + 2, 2 * margin);
    for (const qreal angle : {fromAngle, toAngle}) {
        QTransform transform;
        transform.translate(c.x(), c.y());
        transform.rotate(angle);
        area |= transform.mapRect(needle);
    }
    return area.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void SpeedRpmGauge::updateBlinking() {
    if (isBlinking()) {
        if (!m_blink.isActive())
            blinkSlot();
    } else {
        m_blink.stop();
        m_rimLit = false;
    }
}

void SpeedRpmGauge::blinkSlot() {
    if (!isBlinking()) {
        m_rimLit = false;
        update();
        return;
    }
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    const bool lit = (wall / kBlinkSlotMs) % 2 == 0;
    if (lit != m_rimLit) {
        m_rimLit = lit;
        update();
    }
    m_blink.start(int(kBlinkSlotMs - wall % kBlinkSlotMs) + 1);
}

void SpeedRpmGauge::setTexts(const QString& caption, const QString& speed, const QString& rpm) {
    const QString unit = QStringLiteral("KM/H");
    if (caption == m_caption && speed == m_speedText && rpm == m_rpmText && unit == m_unitText)
        return;
    m_caption = caption;
    m_speedText = speed;
    m_unitText = unit;
    m_rpmText = rpm;
    const std::array<const QString*, 4> texts{&m_caption, &m_speedText, &m_unitText, &m_rpmText};
    std::array<bool, 4> changed{};
    std::array<QRectF, 4> before;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        changed[i] = m_static[i].text() != *texts[i];
        if (!changed[i])
            continue;
        before[i] = textBox(i);
        m_static[i].setText(*texts[i]);
    }
    layoutTexts(changed);
    // Each text repaints where it was and where it is now.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (changed[i])
            update((before[i] | textBox(i)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

QRectF SpeedRpmGauge::textBox(std::size_t index) const {
    if (m_static[index].text().isEmpty())
        return {};
    return QRectF(m_positions[index], m_static[index].size());
}

void SpeedRpmGauge::resizeEvent(QResizeEvent*) {
    m_geometry = gauge::dialGeometry(QSizeF(size()));
    m_side = int(m_geometry.side);
    m_origin = m_geometry.topLeft.toPoint();
    m_geometry = gauge::dialGeometry(QSizeF(m_side, m_side));
    // Keep the square hanging from the top when it is taller than the widget.
    const qreal s = m_side;
    m_fonts[caption] = theme::pixelFont(theme::bodyFont(10, QFont::DemiBold), std::max(9.0, 0.045 * s));
    m_fonts[caption].setLetterSpacing(QFont::AbsoluteSpacing, std::max(1.0, 0.006 * s));
    m_fonts[speed] = theme::figurePixelFont(0.2 * s);
    m_fonts[unit] = theme::pixelFont(theme::titleFont(8, QFont::DemiBold), std::max(8.0, 0.034 * s));
    m_fonts[unit].setLetterSpacing(QFont::AbsoluteSpacing, std::max(1.0, 0.005 * s));
    m_fonts[rpmLine] = theme::figurePixelFont(std::max(9.0, 0.048 * s));
    // The layers of the old size go; a hidden gauge (the other screen's)
    // draws its new ones when it is first painted.
    m_layersDpr = 0;
    m_face = {};
    m_rimGlow = {};
    m_valueLayer = {};
    m_needleGlow = {};
    layoutTexts({true, true, true, true});
    showRpm(m_shownRpm);
    if (isVisible())
        ensureLayers();
    update();
}

void SpeedRpmGauge::layoutTexts(const std::array<bool, 4>& changed) {
    if (!m_geometry.drawable)
        return;
    const QPointF c = m_geometry.centre + m_origin;
    const qreal s = m_side;
    const std::array<const QString*, 4> texts{&m_caption, &m_speedText, &m_unitText, &m_rpmText};
    std::array<QFontMetricsF, 4> metrics{QFontMetricsF(m_fonts[0]), QFontMetricsF(m_fonts[1]),
                                         QFontMetricsF(m_fonts[2]), QFontMetricsF(m_fonts[3])};
    // Texts that did not change keep their layout.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!changed[i])
            continue;
        m_static[i].prepare(QTransform(), m_fonts[i]);
        ++m_textLayouts;
    }
    // The speed's digits are centred on the dial; the other lines hang around them.
    const qreal capHeight = metrics[speed].capHeight();
    const qreal speedTop = c.y() - capHeight / 2;
    const qreal gap = 0.025 * s;
    // A text keeps its place while it stays the same: measuring it shapes it again.
    auto place = [&](int index, qreal top) {
        if (!changed[std::size_t(index)])
            return;
        const qreal width = metrics[index].horizontalAdvance(*texts[index]);
        m_positions[index] = {c.x() - width / 2, top};
    };
    place(speed, speedTop - (metrics[speed].ascent() - capHeight));
    place(caption, speedTop - gap - metrics[caption].height());
    place(unit, speedTop + capHeight + gap);
    place(rpmLine, speedTop + capHeight + 2.2 * gap + metrics[unit].height());
}

bool SpeedRpmGauge::ensureLayers() {
    if (!m_geometry.drawable || m_layersDpr == devicePixelRatioF())
        return false;
    buildLayers(devicePixelRatioF());
    return true;
}

void SpeedRpmGauge::buildLayers(qreal dpr) {
    m_layersDpr = dpr;
    const gauge::DialGeometry& g = m_geometry;
    const qreal w = g.stroke;
    const qreal r = g.radius;
    const QPointF c = g.centre;
    const gauge::Scale& scale = gauge::kRpmScale;
    const QSize size(m_side, m_side);
    const QPainterPath track = gauge::arcPath(c, r, scale.startDegrees, scale.spanDegrees);
    const qreal rimRadius = r + 1.55 * w;
    const QPainterPath rim = gauge::arcPath(c, rimRadius, scale.startDegrees, scale.spanDegrees);

    QImage face = transparentImage(size, dpr);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::faded(Qt::white, 0.06), w, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(track);
        const qreal redStart = gauge::rpmAngle(dashboard::kRpmRedZone);
        p.setPen(QPen(theme::faded(theme::alert, 0.28), w, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(gauge::arcPath(c, r, redStart, gauge::rpmAngle(gauge::kRpmScaleMax) - redStart));
        p.setPen(QPen(theme::faded(Qt::white, 0.06), 1.5));
        p.drawPath(rim);

        const QFont labelFont = theme::figurePixelFont(std::max(9.0, 0.045 * m_side));
        p.setFont(labelFont);
        const QFontMetricsF metrics(labelFont);
        const qreal tickInner = r + 0.62 * w;
        const qreal labelRadius = r - 0.5 * w - 0.35 * w - metrics.height() * 0.5;
        for (int rpm = 0; rpm <= 7000; rpm += 250) {
            const bool major = rpm % 1000 == 0;
            const bool red = rpm >= dashboard::kRpmRedZone;
            const qreal angle = gauge::rpmAngle(rpm);
            const QColor colour = red ? theme::faded(theme::alert, major ? 1.0 : 0.7)
                                      : theme::faded(Qt::white, major ? 0.55 : 0.22);
            p.setPen(QPen(colour, major ? 2.2 : 1.2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(gauge::polar(c, tickInner, angle),
                       gauge::polar(c, tickInner + (major ? 0.72 : 0.36) * w, angle));
            if (!major)
                continue;
            const QPointF at = gauge::polar(c, labelRadius, angle);
            p.setPen(red ? theme::alert : theme::muted);
            p.drawText(QRectF(at.x() - 20, at.y() - metrics.height() / 2, 40, metrics.height()),
                       Qt::AlignCenter, QString::number(rpm / 1000));
        }
    }
    m_face = SparseLayer(face);

    const std::array<QColor, 2> glowColours{theme::accent, theme::alert};
    for (std::size_t i = 0; i < glowColours.size(); ++i) {
        const qreal length = 2.3 * w;
        const int margin = kNeedleGlowMargin;
        m_needleGlow[i] =
            glow::render(QSize(int(std::ceil(length)) + 2 * margin, 2 * margin), dpr, 3, [&](QPainter& p) {
                p.setPen(QPen(theme::faded(glowColours[i], 0.5), 7, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(margin, margin), QPointF(margin + length, margin));
            });
    }
    // The red layers are built when the engine first reaches the red zone.
    buildValueLayer(0);
    releaseRedLayers();
}

void SpeedRpmGauge::buildValueLayer(std::size_t index) {
    const qreal dpr = m_layersDpr;
    const gauge::DialGeometry& g = m_geometry;
    const qreal w = g.stroke;
    const QPointF c = g.centre;
    const gauge::Scale& scale = gauge::kRpmScale;
    const QSize size(m_side, m_side);
    const QPainterPath track = gauge::arcPath(c, g.radius, scale.startDegrees, scale.spanDegrees);
    const QColor glowColour = index == 0 ? theme::accent : theme::alert;
    QConicalGradient sweep(c, gauge::conicalStartAngle(scale));
    const auto at = [&](double rpm) {
        return gauge::conicalPosition(scale, rpm / gauge::kRpmScaleMax);
    };
    sweep.setColorAt(0, theme::alert);
    sweep.setColorAt(at(7000), theme::alert);
    sweep.setColorAt(at(5775), theme::accentLight);
    sweep.setColorAt(at(3675), theme::accent);
    sweep.setColorAt(at(0), theme::faded(theme::accent, 0.15));
    sweep.setColorAt(1, theme::faded(theme::accent, 0.15));
    // The arc over its glow: one clipped blit per frame. Kept as the tiles
    // the arc and its glow reach: the middle of the dial and its corners hold
    // nothing.
    m_valueLayer[index] = glow::renderLayer(
        size, dpr, 0.5 * w,
        [&](QPainter& p) {
            p.setPen(QPen(theme::faded(glowColour, 0.4), w, Qt::SolidLine, Qt::FlatCap));
            p.drawPath(track);
        },
        [&](QPainter& p) {
            p.setPen(QPen(QBrush(sweep), w, Qt::SolidLine, Qt::FlatCap));
            p.drawPath(track);
        });
}

void SpeedRpmGauge::buildRimGlow() {
    const gauge::DialGeometry& g = m_geometry;
    const QPainterPath rim = gauge::arcPath(g.centre, g.radius + 1.55 * g.stroke,
                                            gauge::kRpmScale.startDegrees, gauge::kRpmScale.spanDegrees);
    m_rimGlow = glow::renderLayer(
        QSize(m_side, m_side), m_layersDpr, 2,
        [&](QPainter& p) {
            p.setPen(QPen(theme::alert, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(rim);
        },
        [&](QPainter& p) {
            p.setPen(QPen(theme::faded(theme::alert, 0.9), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(rim);
        });
}

void SpeedRpmGauge::releaseRedLayers() {
    m_valueLayer[1] = {};
    m_rimGlow = {};
}

void SpeedRpmGauge::paintEvent(QPaintEvent* event) {
    if (!m_geometry.drawable)
        return;
    ensureLayers();
    const bool red = isRedlining();
    if (red && m_valueLayer[1].isNull()) {
        buildValueLayer(1);
        ++m_redLayerBuilds;
    }
    if (red && m_rimLit && m_rimGlow.isNull())
        buildRimGlow();
    QPainter p(this);
    const QRegion& dirty = event->region();
    const QRegion dirtyInLayers = dirty.translated(-m_origin);
    m_face.draw(p, m_origin, dirtyInLayers);
    if (red && m_rimLit)
        m_rimGlow.draw(p, m_origin, dirtyInLayers);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_arcVisible) {
        // The arc shows through the band up to the value, with an antialiased
        // cut end. A frame that repaints the needle fills only the band's end.
        const qreal reach = 1.6 * m_geometry.stroke;
        const QPainterPath band = gauge::bandWithin(
            dirty, m_geometry.centre + m_origin, m_geometry.radius - reach, m_geometry.radius + reach,
            gauge::kRpmScale.startDegrees - kClipLead, m_needleAngle, m_valueBand);
        if (!band.isEmpty())
            m_valueLayer[red ? 1 : 0].fill(p, m_origin, band);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const std::array<QColor, 4> colours{theme::muted, m_speed ? theme::text : theme::dimText, theme::muted,
                                        m_rpm ? rpmTextColour() : theme::dimText};
    for (std::size_t i = 0; i < m_static.size(); ++i) {
        // A frame of the needle leaves the texts alone: only those it reaches are drawn.
        if (!gauge::reaches(dirty, textBox(i)))
            continue;
        p.setFont(m_fonts[i]);
        p.setPen(colours[i]);
        p.drawStaticText(m_positions[i], m_static[i]);
    }
    const qreal w = m_geometry.stroke;
    const qreal r = m_geometry.radius;
    if (m_rpm) {
        const QPixmap& shadow = m_needleGlow[red ? 1 : 0];
        const qreal margin = shadow.deviceIndependentSize().height() / 2;
        const QPointF shadowAt(r - 1.2 * w - margin, -margin);
        QTransform needle;
        needle.translate(m_geometry.centre.x() + m_origin.x(), m_geometry.centre.y() + m_origin.y());
        needle.rotate(m_needleAngle);
        // The turned glow is drawn span by span. Its edges are transparent:
        // antialiasing them would only split each row into many spans, and
        // drawn in bands the glow stays on this thread.
        paintInBands(p, needle.mapRect(QRectF(shadowAt, shadow.deviceIndependentSize())).toAlignedRect(),
                     [&] {
                         p.setRenderHint(QPainter::Antialiasing, false);
                         p.setTransform(needle, true);
                         p.drawPixmap(shadowAt, shadow);
                     });
        p.save();
        p.setTransform(needle, true);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r - 1.2 * w, 0), QPointF(r + 1.1 * w, 0));
        p.restore();
    }
}
