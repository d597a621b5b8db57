#include "window_icon.h"

#include "ui/icons.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <array>

namespace {

constexpr std::array kSizes{16, 32, 48, 64, 128, 256};

// The smallest picture at least `side` pixels wide, or the largest.
int sizeFor(int side) {
    for (const int size : kSizes)
        if (size >= side)
            return size;
    return kSizes.back();
}

class WindowIconEngine : public DrawnIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Never drawn larger than the largest picture.
        const int side = std::clamp(std::min(size.width(), size.height()), 1, kSizes.back());
        const QImage image(QStringLiteral(":/icons/qem-zoro-%1.png").arg(sizeFor(side)));
        if (image.isNull() || image.width() == side)
            return QPixmap::fromImage(image);
        return QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), kSizes.back()});
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int size : kSizes)
            sizes << QSize(size, size);
        return sizes;
    }

    QIconEngine* clone() const override { return new WindowIconEngine; }
};

} // namespace

QIcon windowIcon() {
    return QIcon(new WindowIconEngine);
}
