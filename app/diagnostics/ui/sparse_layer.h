#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <vector>

class QPainter;
class QPainterPath;

// A mostly transparent layer (a dial's scale and labels, a rim's glow) kept
// as the square tiles of it that hold something: an arc drawn on a square
// leaves most of the square empty, and a full-size pixmap would keep all of it.
class SparseLayer {
public:
    SparseLayer() = default;
    // Cuts `image` (premultiplied ARGB, at its device pixel ratio) into tiles
    // of `tile` device pixels and keeps those with any pixel that is not
    // fully transparent.
    explicit SparseLayer(const QImage& image, int tile = 32);
    // An empty layer of `size` device pixels at the pixel ratio `dpr`, to be
    // filled band by band with addBand(): a layer drawn in bands never holds
    // the whole image at once.
    SparseLayer(const QSize& size, qreal dpr, int tile = 32);
    // Keeps the tiles of the device rows [top, bottom) that hold anything,
    // from `rows` (premultiplied ARGB, the layer's whole width), whose first
    // row is the device row `rowsTop`. `top` is a multiple of the tile size;
    // `bottom` is too, or the layer's height.
    void addBand(const QImage& rows, int rowsTop, int top, int bottom);
    int tileSide() const { return m_tile; }

    bool isNull() const { return m_size.isEmpty(); }
    // The image's size in device pixels.
    QSize size() const { return m_size; }
    int tileCount() const { return int(m_tiles.size()); }
    // The pixel memory the kept tiles hold.
    qsizetype bytes() const;

    // Draws the tiles that reach `area` (in the layer's logical coordinates)
    // with the layer's top-left corner at `origin`, rounded to a whole device
    // pixel: the pixels of the whole image drawn there.
    void draw(QPainter& painter, const QPoint& origin, const QRegion& area) const;
    // Fills `path` (in the painter's coordinates) with the layer placed as
    // draw() places it: the layer's pixels inside the path, with the path's
    // antialiased edge: the tiles the path's bounds reach, drawn through one
    // clip of the path (a texture fill per tile would rasterise the whole
    // path for each).
    void fill(QPainter& painter, const QPoint& origin, const QPainterPath& path) const;

private:
    struct Tile {
        QRect pixels;   // where it lies in the image
        QRectF logical; // the same in logical pixels
        QPixmap image;  // at a pixel ratio of 1: placed in device pixels
    };
    // Where the image's top-left pixel lands on the device, and the way back
    // to the painter's coordinates.
    struct Placement {
        QPoint corner;
        QTransform toLogical;
        QRectF target(const QRect& pixels) const;
    };
    static Placement placement(const QPainter& painter, const QPoint& origin);

    std::vector<Tile> m_tiles;
    QSize m_size;
    qreal m_dpr = 1;
    int m_tile = 32;
};
