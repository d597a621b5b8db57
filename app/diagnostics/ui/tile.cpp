#include "tile.h"

#include "core/texts.h"
#include "dashboard_texts.h"
#include "dashboard_timings.h"
#include "ui/card.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>

namespace {

constexpr int kPadding = 12;
constexpr int kIcon = 16;
constexpr qreal kBarHeight = 4;
constexpr qreal kRadius = 12;
// Bar movements below this are invisible: no repaint.
constexpr double kBarStep = 0.002;
// A tile's trend never looks flatter than this share of the signal's range.
constexpr double kTrendMinSpan = 0.10;

Icon iconOf(Sig sig) {
    switch (sig) {
    case Sig::ect:
        return Icon::thermometer;
    case Sig::oil:
        return Icon::drop;
    case Sig::iat:
        return Icon::air;
    case Sig::volt:
        return Icon::battery;
    case Sig::timing:
        return Icon::bolt;
    case Sig::load:
        return Icon::gauge;
    case Sig::lambda:
        return Icon::flame;
    case Sig::map:
        return Icon::compress;
    default:
        return Icon::gauge;
    }
}

} // namespace

Tile::Tile(Sig sig, std::chrono::milliseconds barAnimation, QWidget* parent)
    : QWidget(parent), m_sig(sig), m_barDuration(barAnimation), m_labelFont(theme::titleFont(8, QFont::Bold)),
      m_badgeFont(theme::titleFont(7, QFont::Bold)), m_valueFont(theme::figureFont(20)),
      m_unitFont(theme::bodyFont(12, QFont::DemiBold)), m_smallFont(theme::bodyFont(10.5, QFont::Medium)) {
    setObjectName(QStringLiteral("tile_") + sigName(sig));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Tiles sit on the window background and paint their corners in its
    // colour: nothing under them needs repainting when they change.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    m_badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    for (QStaticText* text : {&m_label, &m_badge, &m_value, &m_unit, &m_note, &m_notSupported})
        text->setTextFormat(Qt::PlainText);
    m_frames.setInterval(kAnimationFrame);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &Tile::advanceBar);
    const SignalDef& def = signalDef(sig);
    // A new sample moves the trend on rather than drawing it all again.
    m_trend.setScrolling(true);
    m_trend.setMinSpan(kTrendMinSpan * (def.max - def.min));
    m_trend.setColour(dashboard::trendColour(Level::none));
    setState(std::nullopt, true, {});
}

QColor Tile::valueColour() const {
    return dashboard::levelColour(m_supported ? m_level : Level::none);
}

QColor Tile::trendColour() const {
    return dashboard::trendColour(m_level);
}

bool Tile::setText(QStaticText& text, const QString& value) {
    if (text.text() == value)
        return false;
    text.setText(value);
    return true;
}

void Tile::setState(std::optional<double> value, bool supported, const QList<double>& history,
                    const QString& note) {
    const SignalDef& def = signalDef(m_sig);
    if (!supported)
        value.reset();
    const Level level = ::level(m_sig, value);
    const bool changed = supported != m_supported || level != m_level;
    m_supported = supported;
    m_level = level;

    const TextBoxes before = textBoxes();
    const TextSet texts{setText(m_label, def.shortLabel.text()),
                        setText(m_badge, dashboard::levelBadgeText(level)),
                        setText(m_value, dashboard::tileValueText(m_sig, value, supported)),
                        setText(m_unit, def.displayUnit()),
                        setText(m_note, note),
                        setText(m_notSupported, supported
                                                    ? QString()
                                                    : ::tr(QStringLiteral("non géré par ce calculateur"),
                                                           QStringLiteral("not supported by this ECU")))};
    // The caption and the level change the panel, the colours and the trend:
    // all of the tile repaints. Otherwise only what changed does.
    bool whole = changed || texts[labelIndex];
    if (std::find(texts.cbegin(), texts.cend(), true) != texts.cend())
        whole |= relayout(texts);

    const bool colour = m_trend.setColour(trendColour());
    const bool samples = m_trend.setSamples(supported ? history : QList<double>());
    whole |= colour;
    if (samples && !whole)
        update(m_trend.area().toAlignedRect().adjusted(-2, -2, 2, 2) & rect());

    const double target = value ? std::clamp((*value - def.min) / (def.max - def.min), 0.0, 1.0) : 0.0;
    if (target != m_bar.target()) {
        const qint64 now = gauge::animationClockMs();
        m_bar.retarget(target, now, qint64(m_barDuration.count()));
        if (m_bar.runningAt(now))
            m_frames.start();
        setShownBar(m_bar.valueAt(now));
    }
    if (whole) {
        update();
        return;
    }
    const TextBoxes after = textBoxes();
    for (std::size_t i = 0; i < after.size(); ++i)
        if (texts[i] || after[i] != before[i])
            update((before[i] | after[i]).toAlignedRect().adjusted(-1, -1, 1, 1));
}

Tile::TextBoxes Tile::textBoxes() const {
    const auto box = [](const QPointF& at, const QStaticText& text) {
        return text.text().isEmpty() ? QRectF() : QRectF(at, text.size());
    };
    return {box(m_labelPos, m_label), m_badge.text().isEmpty() ? QRectF() : m_badgeBox,
            box(m_valuePos, m_value), box(m_unitPos, m_unit),
            box(m_notePos, m_note),   box(m_notSupportedPos, m_notSupported)};
}

void Tile::advanceBar() {
    const qint64 now = gauge::animationClockMs();
    const double shown = m_bar.valueAt(now);
    if (!m_bar.runningAt(now))
        m_frames.stop();
    // Pixels travelled by the bar's end.
    const double moved = std::abs(shown - m_shownBar) * m_barTrack.width();
    if (isFrameDue(moved, kBarStep * m_barTrack.width(), now) || !m_frames.isActive())
        setShownBar(shown);
}

void Tile::setShownBar(double shown) {
    m_shownBar = shown;
    const QColor colour = trendColour();
    QLinearGradient gradient(m_barTrack.topLeft(),
                             m_barTrack.topLeft() + QPointF(m_barTrack.width() * shown, 0));
    gradient.setColorAt(0, theme::faded(colour, 0.2));
    gradient.setColorAt(1, colour);
    m_barBrush = QBrush(gradient);
    update(m_barTrack.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void Tile::resizeEvent(QResizeEvent*) {
    // Figures grow with the tile, within reason.
    const int valuePixels = std::clamp(int(std::min(height() * 0.2, width() * 0.14)), 16, 34);
    m_valueFont = theme::figurePixelFont(valuePixels);
    m_unitFont.setPixelSize(std::max(13, int(valuePixels * 0.62)));
    m_icon = icons::pixmap(iconOf(m_sig), theme::muted, kIcon, devicePixelRatioF());
    m_trend.setPixelRatio(devicePixelRatioF());
    relayout({true, true, true, true, true, true});
    update();
}

bool Tile::relayout(const TextSet& changed) {
    const QFontMetricsF labelMetrics(m_labelFont);
    const QFontMetricsF badgeMetrics(m_badgeFont);
    const QFontMetricsF valueMetrics(m_valueFont);
    const QFontMetricsF unitMetrics(m_unitFont);
    const QFontMetricsF smallMetrics(m_smallFont);
    // Texts that did not change keep their layout.
    const std::array<std::pair<QStaticText*, const QFont*>, 6> texts{{{&m_label, &m_labelFont},
                                                                      {&m_badge, &m_badgeFont},
                                                                      {&m_value, &m_valueFont},
                                                                      {&m_unit, &m_unitFont},
                                                                      {&m_note, &m_smallFont},
                                                                      {&m_notSupported, &m_smallFont}}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!changed[i])
            continue;
        texts[i].first->prepare(QTransform(), *texts[i].second);
        ++m_textLayouts;
    }

    const qreal left = kPadding;
    const qreal right = width() - kPadding;
    const qreal headerMiddle = kPadding + kIcon / 2.0;
    m_iconPos = {left, kPadding};
    m_labelPos = {left + kIcon + 8, headerMiddle - labelMetrics.height() / 2};
    const qreal badgeWidth = badgeMetrics.horizontalAdvance(m_badge.text()) + 14;
    const qreal badgeHeight = badgeMetrics.height() + 4;
    m_badgeBox = QRectF(right - badgeWidth, headerMiddle - badgeHeight / 2, badgeWidth, badgeHeight);
    m_badgePos = {m_badgeBox.left() + 7, m_badgeBox.top() + 2};

    m_barTrack = QRectF(left, height() - kPadding - kBarHeight, right - left, kBarHeight);
    // Wide, short tiles put the trend beside the figures rather than under them.
    const bool wide = width() >= 2.2 * height();
    const qreal textTop = kPadding + kIcon + 10;
    const qreal valueTop = textTop - (valueMetrics.ascent() - valueMetrics.capHeight());
    m_valuePos = {left, valueTop};
    const qreal valueWidth = valueMetrics.horizontalAdvance(m_value.text());
    // Two spaces between the value and its unit, sitting on the same baseline.
    const qreal baseline = textTop + valueMetrics.capHeight();
    m_unitPos = {left + valueWidth + unitMetrics.horizontalAdvance(QStringLiteral("  ")),
                 baseline - unitMetrics.ascent()};
    qreal y = baseline + 8;
    m_notePos = {left, y};
    if (!m_note.text().isEmpty())
        y += smallMetrics.height();
    m_notSupportedPos = {left, y};
    if (!m_notSupported.text().isEmpty())
        y += smallMetrics.height();

    QRectF trendArea;
    if (wide) {
        const qreal textRight =
            left + std::max({valueWidth + unitMetrics.horizontalAdvance(m_unit.text()) + 30,
                             smallMetrics.horizontalAdvance(m_note.text()),
                             smallMetrics.horizontalAdvance(m_notSupported.text()), width() * 0.3});
        trendArea = QRectF(textRight + 16, textTop, right - textRight - 16, m_barTrack.top() - 10 - textTop);
    } else {
        trendArea = QRectF(left, y + 4, right - left, m_barTrack.top() - 8 - (y + 4));
    }
    const bool moved =
        m_trend.setArea(trendArea.width() > 8 && trendArea.height() > 8 ? trendArea : QRectF());
    setShownBar(m_shownBar);
    return moved;
}

void Tile::paintEvent(QPaintEvent* event) {
    const qreal dpr = devicePixelRatioF();
    if (m_icon.devicePixelRatio() != dpr)
        m_icon = icons::pixmap(iconOf(m_sig), theme::muted, kIcon, dpr);
    m_trend.setPixelRatio(dpr);
    QPainter p(this);
    // The panel is filled only where the tile repaints, and what lies
    // outside the repainted area is not drawn at all: most frames move only
    // the bar, and a new sample redraws only the trend. Nothing is kept in a
    // pixmap as large as the tile.
    const QRegion& dirty = event->region();
    const std::optional<QColor> tint = isTinted() ? std::optional(theme::alert) : std::nullopt;
    paintPanelArea(p, size(), tint, kRadius, theme::background, dirty);
    const auto inDirty = [&](const QRectF& box) {
        return gauge::reaches(dirty, box);
    };
    if (inDirty(QRectF(m_iconPos, QSizeF(kIcon, kIcon))))
        p.drawPixmap(m_iconPos, m_icon);
    if (inDirty(textBoxes()[labelIndex])) {
        p.setFont(m_labelFont);
        p.setPen(theme::muted);
        p.drawStaticText(m_labelPos, m_label);
    }
    if (m_supported && inDirty(m_trend.area())) {
        // Under a rectangular clip the trend's image is a plain blit, which
        // Qt keeps on this thread (see paint_bands.h).
        p.save();
        p.setClipRect(m_trend.area().toAlignedRect(), Qt::IntersectClip);
        m_trend.paint(p);
        p.restore();
    }
    p.setRenderHint(QPainter::Antialiasing);
    if (inDirty(m_badgeBox) && !m_badge.text().isEmpty()) {
        const QColor colour = dashboard::levelColour(m_level);
        p.setPen(QPen(theme::faded(colour, 0.6), 1));
        p.setBrush(theme::faded(colour, 0.14));
        p.drawRoundedRect(m_badgeBox, m_badgeBox.height() / 2, m_badgeBox.height() / 2);
        p.setFont(m_badgeFont);
        p.setPen(colour);
        p.drawStaticText(m_badgePos, m_badge);
    }
    const TextBoxes boxes = textBoxes();
    if (inDirty(boxes[valueIndex])) {
        p.setFont(m_valueFont);
        p.setPen(valueColour());
        p.drawStaticText(m_valuePos, m_value);
    }
    if (inDirty(boxes[unitIndex])) {
        p.setFont(m_unitFont);
        p.setPen(theme::muted);
        p.drawStaticText(m_unitPos, m_unit);
    }
    p.setFont(m_smallFont);
    if (inDirty(boxes[noteIndex])) {
        p.setPen(theme::accentLight);
        p.drawStaticText(m_notePos, m_note);
    }
    if (inDirty(boxes[notSupportedIndex])) {
        p.setPen(theme::dimText);
        p.drawStaticText(m_notSupportedPos, m_notSupported);
    }
    if (!inDirty(m_barTrack))
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::faded(Qt::white, 0.06));
    p.drawRoundedRect(m_barTrack, kBarHeight / 2, kBarHeight / 2);
    if (m_shownBar > 0) {
        p.setBrush(m_barBrush);
        p.drawRoundedRect(QRectF(m_barTrack.topLeft(),
                                 QSizeF(std::max(kBarHeight, m_barTrack.width() * m_shownBar), kBarHeight)),
                          kBarHeight / 2, kBarHeight / 2);
    }
}
