/*
 * Draws a caption, a rounded bar and a percentage in one row of fixed size. setValue turns a
 * reading into text and a filled share from 0 to 1, and repaints only when one of them or the
 * caption's language has changed. sizeHint and paintEvent add up the same caption width, gaps and
 * bar width, so a change to one must be made in the other.
 */
#include "throttle_bar.h"

#include "core/texts.h"
#include "dashboard_texts.h"
#include "ui/theme.h"

#include <QPainter>
#include <algorithm>

namespace {
constexpr int kBarWidth = 90;
constexpr int kBarHeight = 6;
constexpr int kGap = 8;
} // namespace

ThrottleBar::ThrottleBar(QWidget* parent)
    : QWidget(parent), m_captionFont(theme::bodyFont(9.5, QFont::DemiBold)),
      m_valueFont(theme::figureFont(8.5)) {
    setObjectName(QStringLiteral("throttleBar"));
    m_captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_caption.setTextFormat(Qt::PlainText);
    m_value.setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setValue(std::nullopt);
}

// Strictly above the limit. The clamped share is used, so a reading of 130 counts as 100 and a
// missing one as 0.
QColor ThrottleBar::barColour() const {
    return m_fill * 100 > dashboard::kThrottleAlert ? theme::alert : theme::accent;
}

void ThrottleBar::setValue(std::optional<double> percent) {
    const QString caption = ::tr(QStringLiteral("PAPILLON"), QStringLiteral("THROTTLE"));
    const QString value = dashboard::throttleText(percent);
    const double fill = percent ? std::clamp(*percent / 100, 0.0, 1.0) : 0.0;
    if (caption == m_caption.text() && value == m_value.text() && fill == m_fill)
        return;
    // Compared before the new texts are stored, as afterwards nothing would differ. Going from one
    // digit to two counts as a change of length.
    const bool resized = caption != m_caption.text() || value.size() != m_value.text().size();
    m_caption.setText(caption);
    m_value.setText(value);
    m_fill = fill;
    if (resized)
        updateGeometry();
    update();
}

QSize ThrottleBar::sizeHint() const {
    const QFontMetrics caption(m_captionFont);
    const QFontMetrics value(m_valueFont);
    // Room for "100 %" so the bar does not shift as the figure changes.
    const int width = caption.horizontalAdvance(m_caption.text()) + kGap + kBarWidth + kGap +
                      value.horizontalAdvance(QStringLiteral("100 %"));
    return {width, std::max(caption.height(), value.height())};
}

void ThrottleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF caption(m_captionFont);
    const QFontMetricsF value(m_valueFont);
    // Caption, bar and figure are each centred on this line, whatever height the layout gives.
    const qreal middle = height() / 2.0;
    p.setFont(m_captionFont);
    p.setPen(theme::muted);
    p.drawStaticText(QPointF(0, middle - caption.height() / 2), m_caption);
    const qreal barLeft = caption.horizontalAdvance(m_caption.text()) + kGap;
    const QRectF track(barLeft, middle - kBarHeight / 2.0, kBarWidth, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::faded(Qt::white, 0.08));
    p.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    // At zero, or without a reading, only the empty track is seen.
    if (m_fill > 0) {
        p.setBrush(barColour());
        // Never narrower than it is high, so the rounded ends keep their shape: 3 % would be 2.7
        // pixels and is drawn as a dot of 6, while 50 % gives 45.
        p.drawRoundedRect(
            QRectF(track.topLeft(), QSizeF(std::max(kBarHeight * 1.0, kBarWidth * m_fill), kBarHeight)),
            kBarHeight / 2.0, kBarHeight / 2.0);
    }
    p.setFont(m_valueFont);
    p.setPen(theme::text);
    p.drawStaticText(QPointF(track.right() + kGap, middle - value.height() / 2), m_value);
}
