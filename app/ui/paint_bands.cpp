#include "paint_bands.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace {
// Device rows of a band: a fill of one span a row stays below the raster
// engine's threshold even under a clip of a few rectangles side by side.
constexpr int kBandRows = 32;
} // namespace

void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& draw) {
    if (area.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int band = std::max(1, int(kBandRows / std::max(1.0, dpr)));
    for (int top = area.top(); top <= area.bottom(); top += band) {
        const QRect rows(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
        painter.save();
        painter.setClipRect(rows, Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void paintPerRect(QPainter& painter, const QRegion& area, const std::function<void()>& draw) {
    for (const QRect& rect : area) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
        draw();
        painter.restore();
    }
}
