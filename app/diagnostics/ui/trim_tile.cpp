#include "trim_tile.h"

#include "core/texts.h"
#include "gauge_math.h"
#include "ui/card.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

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
    // Like the other tiles it sits on the window background and paints its
    // corners in that colour: nothing under it repaints when a trim moves.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    // Trims move several times a second: only the rows whose figure or bar
    // changed repaint, unless the rows themselves or the texts changed.
    const bool whole = rows.size() != m_rows.size() || title != m_title || unsupported != m_unsupported;
    const QList<TrimRow> before = std::exchange(m_rows, rows);
    m_title = title;
    m_unsupported = unsupported;
    if (whole) {
        update();
        return;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] != before[i])
            update(rowGeometry(int(i)).drawn.toAlignedRect().adjusted(-1, -1, 1, 1) & rect());
}

QRectF TrimTile::contentArea() const {
    return QRectF(rect()).adjusted(kPadding, kPadding - 2, -kPadding, -kPadding + 2);
}

qreal TrimTile::titleHeight() const {
    return QFontMetricsF(m_titleFont).height();
}

TrimTile::RowGeometry TrimTile::rowGeometry(int i) const {
    const QRectF area = contentArea();
    const qreal title = titleHeight();
    // Banks side by side when the tile is wide, one under the other otherwise.
    const int banks = int(m_rows.size() / 2);
    const bool sideBySide = banks == 2 && area.width() > 520;
    const int columns = sideBySide ? 2 : 1;
    const int rowsPerColumn = std::max(1, int(m_rows.size()) / columns);
    const qreal gap = 16;
    const qreal columnWidth = (area.width() - gap * (columns - 1)) / columns;
    const QRectF body(area.left(), area.top() + title + 4, area.width(), area.height() - title - 4);
    const qreal rowHeight = body.height() / rowsPerColumn;
    const int column = i / rowsPerColumn;
    const int line = i % rowsPerColumn;
    const QRectF cell(body.left() + column * (columnWidth + gap), body.top() + line * rowHeight, columnWidth,
                      rowHeight);
    const qreal textHeight = std::min(cell.height() - kBarHeight - 2, QFontMetricsF(m_valueFont).height());
    // The label, the value and the bar together, in the middle of their share of the height.
    const qreal top = cell.top() + std::max(0.0, (cell.height() - textHeight - 4 - kBarHeight) / 2);
    RowGeometry geometry;
    geometry.text = QRectF(cell.left(), top, cell.width(), textHeight);
    geometry.track = QRectF(cell.left(), geometry.text.bottom() + 4, cell.width(), kBarHeight);
    // The centre mark reaches 3 pixels above and below the track.
    geometry.drawn = geometry.text | geometry.track.adjusted(-1, -3, 1, 3);
    return geometry;
}

void TrimTile::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion& dirty = event->region();
    paintPanelArea(painter, size(), std::nullopt, kRadius, theme::background, dirty);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = contentArea();
    const qreal titleHeight = this->titleHeight();
    const QRectF titleBox(area.left(), area.top(), area.width(), titleHeight);
    if (gauge::reaches(dirty, titleBox)) {
        painter.setFont(m_titleFont);
        painter.setPen(theme::text);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, m_title);
        painter.setPen(theme::muted);
        painter.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("± 25 %"));
    }
    if (m_rows.isEmpty()) {
        painter.setFont(m_labelFont);
        painter.setPen(theme::dimText);
        painter.drawText(area.adjusted(0, titleHeight, 0, 0), Qt::AlignCenter, m_unsupported);
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const RowGeometry geometry = rowGeometry(i);
        // Rows outside the repainted area are left as they are on screen.
        if (!gauge::reaches(dirty, geometry.drawn))
            continue;
        const TrimRow& row = m_rows[i];
        const QColor colour = row.hasValue ? levelColour(row.level) : theme::dim;
        painter.setFont(m_labelFont);
        painter.setPen(theme::muted);
        painter.drawText(geometry.text, Qt::AlignLeft | Qt::AlignVCenter, row.label);
        painter.setFont(m_valueFont);
        painter.setPen(row.hasValue ? (row.level == TrimLevel::normal ? theme::text : colour)
                                    : theme::dimText);
        painter.drawText(geometry.text, Qt::AlignRight | Qt::AlignVCenter, row.value);
        // The track, the ±10 % marks and the centre, then the bar from the centre.
        const QRectF& track = geometry.track;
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
