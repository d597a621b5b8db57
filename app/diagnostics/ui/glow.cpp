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

// Three boxes of width 2r + 1 approach a Gaussian of variance ((2r + 1)² − 1) / 4.
int boxRadius(qreal sigma) {
    return std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

QSize deviceSize(const QSize& logicalSize, qreal dpr) {
    return {std::max(1, int(std::ceil(logicalSize.width() * dpr))),
            std::max(1, int(std::ceil(logicalSize.height() * dpr)))};
}

// Wide blurs lose nothing at a quarter of the resolution; narrow ones need more.
int reductionFor(qreal sigma, qreal dpr) {
    return std::clamp(int(sigma * dpr / 2), 1, 4);
}

// The device rows a band of this many tile rows covers.
constexpr int kBandTiles = 4;

// Where each pixel of a side of `to` pixels samples a side of `from` pixels
// when smoothly scaled up, in the 16.16 fixed point QImage::scaled uses: the
// source pixel and the weight (0 to 255) of the next one.
struct Samples {
    std::vector<int> at;
    std::vector<int> weight;
};
Samples upSamples(int from, int to) {
    Samples samples;
    samples.at.resize(std::size_t(to));
    samples.weight.resize(std::size_t(to));
    qint64 position = 0x8000 * from / to - 0x8000;
    const qint64 step = (qint64(from) << 16) / to;
    for (int i = 0; i < to; ++i) {
        const qint64 pixel = position >> 16;
        samples.at[std::size_t(i)] = int(std::max<qint64>(0, pixel));
        samples.weight[std::size_t(i)] = pixel < 0 || pixel >= from - 1 ? 0 : int((position >> 8) & 0xff);
        position += step;
    }
    return samples;
}

// a × (256 − w) + b × w, each channel, over 256.
quint32 mix(quint32 a, quint32 b, int w) {
    const auto spread = [](quint32 p) {
        return (quint64(p) | (quint64(p) << 24)) & 0x00ff00ff00ff00ffULL;
    };
    quint64 t = spread(a) * quint64(256 - w) + spread(b) * quint64(w);
    t = (t >> 8) & 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// The rows [top, top + count) of `small` smoothly scaled up as the samples
// say, into the first `count` rows of `rows`: the very pixels of those rows
// of QImage::scaled() (vertically, then horizontally, each rounded down).
void scaleRows(const QImage& small, const Samples& across, const Samples& down, int top, int count,
               QImage& rows) {
    for (int y = 0; y < count; ++y) {
        const std::size_t row = std::size_t(top + y);
        const int wy = down.weight[row];
        const auto* upper = reinterpret_cast<const quint32*>(small.constScanLine(down.at[row]));
        const auto* lower =
            wy > 0 ? reinterpret_cast<const quint32*>(small.constScanLine(down.at[row] + 1)) : upper;
        auto* out = reinterpret_cast<quint32*>(rows.scanLine(y));
        for (int x = 0; x < rows.width(); ++x) {
            const int sx = across.at[std::size_t(x)];
            const int wx = across.weight[std::size_t(x)];
            if (wy == 0) {
                out[x] = wx > 0 ? mix(upper[sx], upper[sx + 1], wx) : upper[sx];
                continue;
            }
            const quint32 left = mix(upper[sx], lower[sx], wy);
            out[x] = wx > 0 ? mix(left, mix(upper[sx + 1], lower[sx + 1], wy), wx) : left;
        }
    }
}

} // namespace

void blur(QImage& image, qreal sigma) {
    if (sigma <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int radius = boxRadius(sigma);
    std::vector<quint32> line;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(bits, image.width(), image.height(), 4, stride, radius, line);
        boxPass(bits, image.height(), image.width(), stride, 4, radius, line);
    }
}

namespace {

// The shape blurred at the reduced resolution the glow is made at.
QImage blurredSmall(const QSize& device, qreal dpr, qreal sigma, int reduction, const Draw& draw) {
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
    return small;
}

} // namespace

QImage renderImage(const QSize& logicalSize, qreal dpr, qreal sigma, const Draw& draw) {
    const QSize device = deviceSize(logicalSize, dpr);
    const int reduction = reductionFor(sigma, dpr);
    QImage small = blurredSmall(device, dpr, sigma, reduction, draw);
    // The blurred image itself when it has the full resolution: no copy.
    QImage result = reduction == 1 ? std::move(small)
                                   : small.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(dpr);
    return result;
}

QPixmap render(const QSize& logicalSize, qreal dpr, qreal sigma, const Draw& draw) {
    return QPixmap::fromImage(renderImage(logicalSize, dpr, sigma, draw));
}

SparseLayer renderLayer(const QSize& logicalSize, qreal dpr, qreal sigma, const Draw& draw,
                        const Draw& over) {
    const QSize device = deviceSize(logicalSize, dpr);
    const int reduction = reductionFor(sigma, dpr);
    SparseLayer layer(device, dpr);
    const int bandRows = kBandTiles * layer.tileSide();
    // Each band gets the whole drawing moved up by whole device pixels.
    const auto keep = [&](QImage& rows, int rowsTop, int top, int bottom) {
        {
            QPainter painter(&rows);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(QTransform::fromTranslate(0, -rowsTop).scale(dpr, dpr));
            over(painter);
        }
        layer.addBand(rows, rowsTop, top, bottom);
    };
    if (reduction > 1) {
        // Blurred whole at the reduced resolution (a small image), scaled up
        // band by band.
        const QImage small = blurredSmall(device, dpr, sigma, reduction, draw);
        const Samples across = upSamples(small.width(), device.width());
        const Samples down = upSamples(small.height(), device.height());
        QImage rows(device.width(), std::min(bandRows, device.height()), QImage::Format_ARGB32_Premultiplied);
        for (int top = 0; top < device.height(); top += bandRows) {
            const int bottom = std::min(device.height(), top + bandRows);
            scaleRows(small, across, down, top, bottom - top, rows);
            keep(rows, top, top, bottom);
        }
        return layer;
    }
    // Blurred at full resolution: band by band. The three vertical box
    // passes carry a row's pixels this many rows up and down, so a band is
    // drawn and blurred with that many rows more on each side, and the rows
    // it keeps come out as blurring the whole image would make them.
    const int reach = 3 * boxRadius(sigma * dpr);
    for (int top = 0; top < device.height(); top += bandRows) {
        const int bottom = std::min(device.height(), top + bandRows);
        const int from = std::max(0, top - reach);
        const int to = std::min(device.height(), bottom + reach);
        QImage rows(device.width(), to - from, QImage::Format_ARGB32_Premultiplied);
        rows.fill(Qt::transparent);
        {
            QPainter painter(&rows);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(QTransform::fromTranslate(0, -from).scale(dpr, dpr));
            draw(painter);
        }
        blur(rows, sigma * dpr);
        keep(rows, from, top, bottom);
    }
    return layer;
}

} // namespace glow
