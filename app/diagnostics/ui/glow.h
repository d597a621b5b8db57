#pragma once

#include "sparse_layer.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <functional>

class QPainter;

// Soft glows behind the gauges. Blurring is far too slow to do at each frame,
// so a glow is drawn once per size and colour, blurred at a reduced resolution
// and scaled up: the result is smooth anyway.
namespace glow {

using Draw = std::function<void(QPainter&)>;

// `draw` paints the sharp shape in logical coordinates of an area of
// `logicalSize`; the result is that shape blurred with a Gaussian-like kernel of
// standard deviation `sigma` logical pixels, at the device pixel ratio `dpr`.
QImage renderImage(const QSize& logicalSize, qreal dpr, qreal sigma, const Draw& draw);
QPixmap render(const QSize& logicalSize, qreal dpr, qreal sigma, const Draw& draw);

// The glow of `draw` with `over` painted over it (antialiased, in the same
// logical coordinates), kept as the tiles that hold anything: the pixels of
// renderImage() painted over. It is made in bands of rows, so the whole
// image never exists: `over` is painted on each band moved by whole device
// pixels, which keeps the pixels of paths (Qt's fast path for thick lines
// rounds the edge of a line cut at a band's edge another way).
SparseLayer renderLayer(const QSize& logicalSize, qreal dpr, qreal sigma, const Draw& draw, const Draw& over);

// Three box passes in each direction over a premultiplied ARGB image.
void blur(QImage& image, qreal sigma);

} // namespace glow
