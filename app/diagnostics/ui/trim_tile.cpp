#include "trim_tile.h"

#include "core/texts.h"
#include "ui/card.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
constexpr int kPadding = 12;
constexpr qreal kBarHeight = 6;
constexpr qreal kRadius = 12;
const QColor kRich{0x4F, 0xC3, 0xF7};
} // namespace

TrimTile::TrimTile(const LiveState& live, QWidget* parent)
    : QWidget(parent), m_live(live), m_titleFont(theme::titleFont(8, QFont::Bold)),
      m_labelFont(theme::titleFont(7, QFont::DemiBold)), m_valueFont(theme::figureFont(11)) {
    setObjectName(QStringLiteral("trimTile"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    m_labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    refresh();
}

QColor TrimTile::levelColour(TrimLevel level) {
    switch (level) {
    case TrimLevel::lean:
        return theme::warning;
    case TrimLevel::rich:
        return kRich;
    case TrimLevel::normal:
        break;
    }
    return theme::good;
}

void TrimTile::refresh() {
    const QList<TrimRow> rows = trimRows(trimBanks(m_live));
    const QString title = ::tr(QStringLiteral("CORRECTIONS CARBURANT"), QStringLiteral("FUEL TRIMS"));
    const QString unsupported =
        ::tr(QStringLiteral("non géré par ce calculateur"), QStringLiteral("not supported by this ECU"));
    if (rows == m_rows && title == m_title && unsupported == m_unsupported)
        return;
    m_rows = rows;
    m_title = title;
    m_unsupported = unsupported;
    update();
}

void TrimTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPanel(painter, size(), std::nullopt, kRadius);
    const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding - 2, -kPadding, -kPadding + 2);
    painter.setFont(m_titleFont);
    painter.setPen(theme::text);
    const qreal titleHeight = QFontMetricsF(m_titleFont).height();
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setPen(theme::muted);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("± 25 %"));
    if (m_rows.isEmpty()) {
        painter.setFont(m_labelFont);
        painter.setPen(theme::dimText);
        painter.drawText(area.adjusted(0, titleHeight, 0, 0), Qt::AlignCenter, m_unsupported);
        return;
    }
    // Banks side by side when the tile is wide, one under the other otherwise.
    const int banks = int(m_rows.size() / 2);
    const bool sideBySide = banks == 2 && area.width() > 520;
    const int columns = sideBySide ? 2 : 1;
    const int rowsPerColumn = int(m_rows.size()) / columns;
    const qreal gap = 16;
    const qreal columnWidth = (area.width() - gap * (columns - 1)) / columns;
    const QRectF body(area.left(), area.top() + titleHeight + 4, area.width(),
                      area.height() - titleHeight - 4);
    const qreal rowHeight = body.height() / rowsPerColumn;
    const QFontMetricsF valueMetrics(m_valueFont);
    for (int i = 0; i < m_rows.size(); ++i) {
        const TrimRow& row = m_rows[i];
        const int column = i / rowsPerColumn;
        const int line = i % rowsPerColumn;
        const QRectF cell(body.left() + column * (columnWidth + gap), body.top() + line * rowHeight,
                          columnWidth, rowHeight);
        const QColor colour = row.hasValue ? levelColour(row.level) : theme::dim;
        const qreal textHeight = std::min(cell.height() - kBarHeight - 2, valueMetrics.height());
        // The label, the value and the bar together, in the middle of their share of the height.
        const qreal top = cell.top() + std::max(0.0, (cell.height() - textHeight - 4 - kBarHeight) / 2);
        const QRectF textBox(cell.left(), top, cell.width(), textHeight);
        painter.setFont(m_labelFont);
        painter.setPen(theme::muted);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, row.label);
        painter.setFont(m_valueFont);
        painter.setPen(row.hasValue ? (row.level == TrimLevel::normal ? theme::text : colour)
                                    : theme::dimText);
        painter.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter, row.value);
        // The track, the ±10 % marks and the centre, then the bar from the centre.
        const QRectF track(cell.left(), textBox.bottom() + 4, cell.width(), kBarHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::faded(theme::text, 0.06));
        painter.drawRoundedRect(track, kBarHeight / 2, kBarHeight / 2);
        const qreal centre = track.center().x();
        const qreal half = track.width() / 2;
        const qreal limit = half * kTrimLimit / kTrimScale;
        painter.setBrush(theme::faded(theme::text, 0.22));
        for (qreal x : {centre - limit, centre + limit})
            painter.drawRect(QRectF(x - 0.5, track.top() - 2, 1, track.height() + 4));
        if (row.hasValue && row.fraction != 0) {
            const qreal end = centre + row.fraction * half;
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(QPointF(std::min(centre, end), track.top()),
                                           QPointF(std::max(centre, end), track.bottom())),
                                    kBarHeight / 2, kBarHeight / 2);
        }
        painter.setBrush(theme::text);
        painter.drawRect(QRectF(centre - 1, track.top() - 3, 2, track.height() + 6));
    }
}
