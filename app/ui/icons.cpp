#include "icons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <optional>

namespace {

// 24 × 24 outlines, stroked 2 units wide in the icon's colour.
const char* shape(Icon icon) {
    switch (icon) {
    case Icon::search:
        return R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5"/>)";
    case Icon::sweep:
        return R"(<path d="M20 3l-7 7"/><path d="M9.5 8.5l6 6"/>)"
               R"(<path d="M9.5 8.5c-2 1.5-4.5 2-6.5 2.5l4.5 9.5h3.5c1-2.5 2.5-4.5 4.5-6"/><path d="M7 15l2.5 5.5"/>)";
    case Icon::warning:
        return R"(<path d="M12 3.5l9.5 16.5h-19z"/><path d="M12 10v4.5"/>)"
               R"(<circle cx="12" cy="17.3" r="1.1" fill="currentColor" stroke="none"/>)";
    case Icon::verified:
        return R"(<path d="M12 2.5l2.4 1.8 3-.1.9 2.9 2.4 1.8-1 2.8 1 2.8-2.4 1.8-.9 2.9-3-.1L12 21.5l-2.4-1.8-3 .1-.9-2.9-2.4-1.8 1-2.8-1-2.8 2.4-1.8.9-2.9 3 .1z"/>)"
               R"(<path d="M8.3 12.2l2.6 2.6 4.9-5.3"/>)";
    case Icon::help:
        return R"(<circle cx="12" cy="12" r="9.5"/><path d="M9.3 9.4a2.8 2.8 0 1 1 3.9 2.6c-.8.4-1.2 1-1.2 1.9v.4"/>)"
               R"(<circle cx="12" cy="17.2" r="1.1" fill="currentColor" stroke="none"/>)";
    case Icon::thermometer:
        return R"(<path d="M10 4.5a2 2 0 0 1 4 0v9.7a4 4 0 1 1-4 0z"/><path d="M12 9v7.5"/>)";
    case Icon::drop:
        return R"(<path d="M12 2.8c3.2 4.2 6.3 7.7 6.3 11.5a6.3 6.3 0 0 1-12.6 0c0-3.8 3.1-7.3 6.3-11.5z"/>)";
    case Icon::air:
        return R"(<path d="M3 8.5h10.5a3 3 0 1 0-3-3"/><path d="M3 12.5h15a3 3 0 1 1-3 3"/><path d="M3 16.5h7"/>)";
    case Icon::battery:
        return R"(<rect x="2.5" y="7" width="17" height="10" rx="2"/><path d="M22 10.5v3"/><path d="M6.5 10v4M10.5 10v4"/>)";
    case Icon::bolt:
        return R"(<path d="M13.5 2.5L4.5 14h7l-1 7.5 9-11.5h-7z"/>)";
    case Icon::gauge:
        return R"(<path d="M3.8 17.5a8.8 8.8 0 1 1 16.4 0"/><path d="M12 15l4.2-5"/><circle cx="12" cy="15" r="1.3" fill="currentColor" stroke="none"/>)";
    case Icon::flame:
        return R"(<path d="M12 2.8c.8 3.3 5.5 5.4 5.5 10.7a5.5 5.5 0 0 1-11 0c0-2.3 1-3.9 2.2-5 .1 2 1 3.3 2.2 3.6-.4-3.2.2-6.3 1.1-9.3z"/>)";
    case Icon::compress:
        return R"(<path d="M12 2.5v6M8.8 5.6L12 8.7l3.2-3.1M12 21.5v-6M8.8 18.4l3.2-3.1 3.2 3.1M3.5 12h17"/>)";
    case Icon::link:
        return R"(<path d="M10 14a4.2 4.2 0 0 0 6 0l3-3a4.2 4.2 0 0 0-6-6l-1 1"/><path d="M14 10a4.2 4.2 0 0 0-6 0l-3 3a4.2 4.2 0 0 0 6 6l1-1"/>)";
    case Icon::eye:
        return R"(<path d="M2 12s3.8-7 10-7 10 7 10 7-3.8 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)";
    case Icon::eyeOff:
        return R"(<path d="M2 12s3.8-7 10-7 10 7 10 7-3.8 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/><path d="M3.5 3.5l17 17"/>)";
    case Icon::copy:
        return R"(<rect x="8.5" y="8.5" width="12" height="12" rx="2"/><path d="M15.5 8.5V6a2 2 0 0 0-2-2H5.5a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3"/>)";
    case Icon::car:
        return R"(<path d="M5 11l2-5h10l2 5"/><rect x="3" y="11" width="18" height="6" rx="2"/><path d="M6 17v2.5M18 17v2.5"/>)"
               R"(<circle cx="7.5" cy="14" r="1" fill="currentColor" stroke="none"/><circle cx="16.5" cy="14" r="1" fill="currentColor" stroke="none"/>)";
    case Icon::bluetooth:
        return R"(<path d="M7 7.5l10 9-5 4.5V3l5 4.5-10 9"/>)";
    case Icon::usb:
        return R"(<path d="M12 3v15"/><path d="M9.5 5.5L12 3l2.5 2.5"/><path d="M12 15l-4.5-3V9.5"/><path d="M12 13l4.5-3V8"/>)"
               R"(<circle cx="12" cy="19.5" r="1.8"/><circle cx="7.5" cy="8.5" r="1.2" fill="currentColor" stroke="none"/><rect x="15.3" y="5.8" width="2.4" height="2.4" fill="currentColor" stroke="none"/>)";
    case Icon::expandMore:
        return R"(<path d="M6 9l6 6 6-6"/>)";
    case Icon::expandLess:
        return R"(<path d="M6 15l6-6 6 6"/>)";
    case Icon::error:
        return R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 7v6.5"/><circle cx="12" cy="16.8" r="1.1" fill="currentColor" stroke="none"/>)";
    case Icon::refresh:
        return R"(<path d="M20 12a8 8 0 1 1-2.4-5.7"/><path d="M20 3.5v5h-5"/>)";
    case Icon::play:
        return R"(<path d="M8 5v14l11-7z"/>)";
    case Icon::article:
        return R"(<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M8 8h8M8 12h8M8 16h5"/>)";
    case Icon::close:
        return R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    case Icon::folder:
        return R"(<path d="M3 7a2 2 0 0 1 2-2h4.5l2 2.5H19a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)";
    case Icon::account:
        return R"(<circle cx="12" cy="8.5" r="4"/><path d="M4 20.5c1.2-3.8 4.3-5.8 8-5.8s6.8 2 8 5.8"/>)";
    case Icon::login:
        return R"(<path d="M14 4h4.5a1.5 1.5 0 0 1 1.5 1.5v13a1.5 1.5 0 0 1-1.5 1.5H14"/><path d="M3.5 12H14"/><path d="M10.5 8.5L14 12l-3.5 3.5"/>)";
    case Icon::more:
        return R"(<circle cx="12" cy="5.5" r="1.6" fill="currentColor" stroke="none"/>)"
               R"(<circle cx="12" cy="12" r="1.6" fill="currentColor" stroke="none"/>)"
               R"(<circle cx="12" cy="18.5" r="1.6" fill="currentColor" stroke="none"/>)";
    case Icon::record:
        return R"(<circle cx="12" cy="12" r="6.5" fill="currentColor" stroke="none"/>)";
    case Icon::stop:
        return R"(<rect x="6" y="6" width="12" height="12" rx="2" fill="currentColor" stroke="none"/>)";
    case Icon::flag:
        return R"(<path d="M5.5 21.5V3.5"/><path d="M5.5 4.5h12l-2.5 4.5 2.5 4.5h-12"/>)";
    case Icon::download:
        return R"(<path d="M12 3.5v11.5"/><path d="M7.5 10.5l4.5 4.5 4.5-4.5"/><path d="M4 18v2.5h16V18"/>)";
    case Icon::person:
        return R"(<circle cx="12" cy="8" r="4"/><path d="M4.5 20.5c.8-4 3.8-6 7.5-6s6.7 2 7.5 6"/>)";
    case Icon::phone:
        return R"(<path d="M5 3.5h3.5l1.8 4.5-2.3 1.5a11 11 0 0 0 6.5 6.5l1.5-2.3 4.5 1.8V19a2 2 0 0 1-2 2A16.5 16.5 0 0 1 3 5.5a2 2 0 0 1 2-2z"/>)";
    case Icon::mail:
        return R"(<rect x="3" y="5.5" width="18" height="13" rx="2"/><path d="M3.5 7l8.5 6 8.5-6"/>)";
    case Icon::lock:
        return R"(<rect x="4.5" y="10.5" width="15" height="10.5" rx="2"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/>)";
    case Icon::lockOpen:
        return R"(<rect x="4.5" y="10.5" width="15" height="10.5" rx="2"/><path d="M8 10.5V7.5a4 4 0 0 1 7.8-1.2"/>)";
    case Icon::trash:
        return R"(<path d="M4 6.5h16"/><path d="M9.5 6.5V4h5v2.5"/><path d="M6.5 6.5l1 14h9l1-14"/><path d="M10.5 10.5v6M13.5 10.5v6"/>)";
    case Icon::send:
        return R"(<path d="M3.5 11.5l17-8-6.5 17-3-7z"/><path d="M11 13.5l9.5-10"/>)";
    case Icon::parcel:
        return R"(<path d="M3.5 7.5l8.5-4.5 8.5 4.5v9L12 21l-8.5-4.5z"/><path d="M3.5 7.5L12 12l8.5-4.5"/><path d="M12 12v9"/><path d="M7.8 5.3l8.5 4.5"/>)";
    case Icon::check:
        return R"(<path d="M5 12.5l4.5 4.5 9.5-10"/>)";
    case Icon::wifiOff:
        return R"(<path d="M3 3l18 18"/><path d="M2.5 8.8A15 15 0 0 1 7 6"/><path d="M11 5a15 15 0 0 1 10.5 3.8"/>)"
               R"(<path d="M5.5 12.2a10 10 0 0 1 4.2-2.3"/><path d="M15.2 10.3a10 10 0 0 1 3.3 1.9"/>)"
               R"(<path d="M8.8 15.5a5 5 0 0 1 6.4 0"/><circle cx="12" cy="19.2" r="1.2" fill="currentColor" stroke="none"/>)";
    case Icon::systemUpdate:
        return R"(<rect x="6" y="2.5" width="12" height="19" rx="2"/><path d="M12 7v8"/><path d="M9 12l3 3 3-3"/>)"
               R"(<path d="M10.5 18.5h3"/>)";
    case Icon::mailRead:
        return R"(<path d="M3.5 10l8.5-6 8.5 6v9a1.5 1.5 0 0 1-1.5 1.5h-14A1.5 1.5 0 0 1 3.5 19z"/>)"
               R"(<path d="M3.5 10l8.5 5.5 8.5-5.5"/>)";
    }
    return "";
}

QHash<QString, QPixmap>& cache() {
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}

} // namespace

void DrawnIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
    drawn.setDevicePixelRatio(dpr);
    painter->drawPixmap(rect.topLeft(), drawn);
}

namespace icons {
namespace {

// Draws an icon at the size and pixel ratio it is asked for, when it is asked
// for: icons given every pixel ratio in advance held four times their pixels
// for screens the window never saw.
class LineIconEngine : public DrawnIconEngine {
public:
    LineIconEngine(Icon icon, QColor colour, std::optional<QColor> disabled, int logicalSize)
        : m_icon(icon), m_colour(colour), m_disabled(disabled), m_size(logicalSize) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        if (mode == QIcon::Disabled && m_disabled)
            return icons::pixmap(m_icon, *m_disabled, side);
        const QPixmap drawn = icons::pixmap(m_icon, m_colour, side);
        if (mode == QIcon::Normal || mode == QIcon::Active || !qApp)
            return drawn;
        // Greyed or highlighted by the style, as for any other icon.
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), m_size});
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

    QIconEngine* clone() const override { return new LineIconEngine(*this); }

private:
    Icon m_icon;
    QColor m_colour;
    std::optional<QColor> m_disabled;
    int m_size;
};

} // namespace

QByteArray svg(Icon icon, const QColor& colour) {
    QByteArray text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
        R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
    text += shape(icon);
    text += "</svg>";
    // SVG opacity is separate from the colour; keep both.
    text.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    if (colour.alpha() < 255)
        text.replace("<svg ", "<svg opacity=\"" + QByteArray::number(colour.alphaF(), 'f', 3) + "\" ");
    return text;
}

QPixmap pixmap(Icon icon, const QColor& colour, int logicalSize, qreal dpr) {
    const int device = qMax(1, qRound(logicalSize * dpr));
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(colour.rgba()).arg(device);
    auto& pixmaps = cache();
    if (const auto found = pixmaps.constFind(key); found != pixmaps.constEnd())
        return *found;
    QPixmap result(device, device);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(svg(icon, colour));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, device, device));
    painter.end();
    result.setDevicePixelRatio(dpr);
    pixmaps.insert(key, result);
    return result;
}

QIcon icon(Icon which, const QColor& colour, int logicalSize) {
    return QIcon(new LineIconEngine(which, colour, std::nullopt, logicalSize));
}

QIcon icon(Icon which, const QColor& colour, const QColor& disabled, int logicalSize) {
    return QIcon(new LineIconEngine(which, colour, disabled, logicalSize));
}

qsizetype cachedBytes() {
    qsizetype total = 0;
    for (const QPixmap& pixmap : std::as_const(cache()))
        total += qsizetype(pixmap.width()) * pixmap.height() * 4;
    return total;
}

QPixmap logo(Logo which, int height, qreal dpr) {
    // Read as an image: a pixmap read from a file stays whole in Qt's pixmap
    // cache for the rest of the run, beside the small copy the screens keep.
    QImage image(which == Logo::qem ? QStringLiteral(":/assets/logo_qem.png")
                                    : QStringLiteral(":/assets/logo_qem_calibration.png"));
    if (image.isNull())
        return {};
    QPixmap scaled = QPixmap::fromImage(image.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

void paint(QPainter& painter, Icon which, const QRectF& target, const QColor& colour) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(target.topLeft(), pixmap(which, colour, qRound(target.width()), dpr));
}

} // namespace icons
