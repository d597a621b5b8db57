#include "sparse_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace {

bool anyVisible(const QImage& image, const QRect& tile) {
    for (int y = tile.top(); y <= tile.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = tile.left(); x <= tile.right(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

} // namespace

SparseLayer::SparseLayer(const QImage& source, int tile)
    : SparseLayer(source.size(), source.devicePixelRatio(), tile) {
    addBand(source, 0, 0, source.height());
}

SparseLayer::SparseLayer(const QSize& size, qreal dpr, int tile) : m_size(size), m_dpr(dpr), m_tile(tile) {}

void SparseLayer::addBand(const QImage& source, int rowsTop, int top, int bottom) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect band = QRect(0, top, m_size.width(), bottom - top) & QRect(QPoint(), m_size);
    for (int y = band.top(); y <= band.bottom(); y += m_tile) {
        for (int left = 0; left < m_size.width(); left += m_tile) {
            const QRect pixels = QRect(left, y, m_tile, m_tile) & band;
            const QRect inRows = pixels.translated(0, -rowsTop);
            if (!anyVisible(image, inRows))
                continue;
            // Tiles are placed in device pixels, at a ratio of 1.
            QImage piece = image.copy(inRows);
            piece.setDevicePixelRatio(1);
            m_tiles.push_back({pixels, QRectF(pixels.topLeft() / m_dpr, pixels.size() / m_dpr),
                               QPixmap::fromImage(std::move(piece))});
        }
    }
}

qsizetype SparseLayer::bytes() const {
    qsizetype total = 0;
    for (const Tile& tile : m_tiles)
        total += qsizetype(tile.image.width()) * tile.image.height() * 4;
    return total;
}

QRectF SparseLayer::Placement::target(const QRect& pixels) const {
    return toLogical.mapRect(QRectF(pixels.translated(corner)));
}

SparseLayer::Placement SparseLayer::placement(const QPainter& painter, const QPoint& origin) {
    // The tiles sit on whole device pixels, side by side: at a fractional
    // pixel ratio, tiles placed at fractional positions would each round
    // their edges their own way and leave seams.
    const QTransform toDevice = painter.deviceTransform();
    const QPointF corner = toDevice.map(QPointF(origin));
    return {QPoint(qRound(corner.x()), qRound(corner.y())), toDevice.inverted()};
}

void SparseLayer::draw(QPainter& painter, const QPoint& origin, const QRegion& area) const {
    const Placement place = placement(painter, origin);
    for (const Tile& tile : m_tiles) {
        // Whole logical pixels around the tile: its edges may fall between
        // them at fractional pixel ratios.
        if (area.intersects(tile.logical.toAlignedRect()))
            painter.drawPixmap(place.target(tile.pixels), tile.image, QRectF(tile.image.rect()));
    }
}

void SparseLayer::fill(QPainter& painter, const QPoint& origin, const QPainterPath& path) const {
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    draw(painter, origin, QRegion(path.boundingRect().toAlignedRect().translated(-origin)));
    painter.restore();
}
