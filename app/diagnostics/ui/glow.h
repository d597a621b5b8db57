#pragma once

#include <QPixmap>
#include <QSize>
#include <functional>

class QImage;
class QPainter;

// Soft glows behind the gauges. Blurring is far too slow to do at each frame,
// so a glow is drawn once per size and colour, blurred at a reduced resolution
// and scaled up: the result is smooth anyway.
namespace glow {

// `draw` paints the sharp shape in logical coordinates of an area of
// `logicalSize`; the result is that shape blurred with a Gaussian-like kernel of
// standard deviation `sigma` logical pixels, at the device pixel ratio `dpr`.
QPixmap render(const QSize& logicalSize, qreal dpr, qreal sigma, const std::function<void(QPainter&)>& draw);

// Three box passes in each direction over a premultiplied ARGB image.
void blur(QImage& image, qreal sigma);

} // namespace glow
