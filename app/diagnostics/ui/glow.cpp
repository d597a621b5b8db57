#include "glow.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace glow {

namespace {

// One box pass along rows (step 4 bytes) or columns (step one scan line).
void boxPass(uchar* bits, int length, int lines, qsizetype along, qsizetype across, int radius,
             std::vector<quint32>& line) {
    if (radius < 1)
        return;
    const int window = 2 * radius + 1;
    line.resize(std::size_t(length) * 4);
    for (int l = 0; l < lines; ++l) {
        uchar* start = bits + l * across;
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c)
                line[std::size_t(i) * 4 + c] = start[i * along + c];
        quint32 sum[4] = {0, 0, 0, 0};
        // Pixels outside the image count as transparent.
        for (int i = 0; i < std::min(radius, length); ++i)
            for (int c = 0; c < 4; ++c)
                sum[c] += line[std::size_t(i) * 4 + c];
        for (int i = 0; i < length; ++i) {
            const int entering = i + radius;
            const int leaving = i - radius - 1;
            for (int c = 0; c < 4; ++c) {
                if (entering < length)
                    sum[c] += line[std::size_t(entering) * 4 + c];
                if (leaving >= 0)
                    sum[c] -= line[std::size_t(leaving) * 4 + c];
                start[i * along + c] = uchar(sum[c] / window);
            }
        }
    }
}

} // namespace

void blur(QImage& image, qreal sigma) {
    if (sigma <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width w approach a Gaussian of variance (w² − 1) / 4.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<quint32> line;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(bits, image.width(), image.height(), 4, stride, radius, line);
        boxPass(bits, image.height(), image.width(), stride, 4, radius, line);
    }
}

QPixmap render(const QSize& logicalSize, qreal dpr, qreal sigma, const std::function<void(QPainter&)>& draw) {
    const QSize device(std::max(1, int(std::ceil(logicalSize.width() * dpr))),
                       std::max(1, int(std::ceil(logicalSize.height() * dpr))));
    // Wide blurs lose nothing at a quarter of the resolution; narrow ones need more.
    const int reduction = std::clamp(int(sigma * dpr / 2), 1, 4);
    QImage small((device.width() + reduction - 1) / reduction, (device.height() + reduction - 1) / reduction,
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr / reduction, dpr / reduction);
        draw(painter);
    }
    blur(small, sigma * dpr / reduction);
    QPixmap result = QPixmap::fromImage(
        reduction == 1 ? small : small.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    result.setDevicePixelRatio(dpr);
    return result;
}

} // namespace glow
