#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>

class QPainter;
class QRectF;

// The program's line icons, drawn from small SVG sources in any colour.
// Pixmaps are cached per icon, colour and device size.
enum class Icon {
    search,
    sweep,
    warning,
    verified,
    help,
    thermometer,
    drop,
    air,
    battery,
    bolt,
    gauge,
    flame,
    compress,
    link,
    eye,
    eyeOff,
    copy,
    car,
    bluetooth,
    usb,
    expandMore,
    expandLess,
    error,
    refresh,
    play,
    article,
    close,
    folder,
    more,
    record,
    stop,
    flag,
    download,
    person,
    phone,
    mail,
    lock,
    lockOpen,
    trash,
    send,
    parcel,
    check,
    account,
    login,
    wifiOff,
    systemUpdate,
    mailRead,
};

// An icon engine that draws its pictures when they are asked for, at the size
// asked for: pixmap() gets that size in device pixels (Qt scales a request by
// the pixel ratio and sets the ratio on what it gets back), and paint() asks
// for the painter's pixel ratio.
class DrawnIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
};

// The program's logos (the assets' pictures).
enum class Logo { qem, qemCalibration };

namespace icons {

// `logicalSize` square at the device pixel ratio `dpr`.
QPixmap pixmap(Icon icon, const QColor& colour, int logicalSize, qreal dpr = 1.0);
// Drawn at the size and pixel ratio a widget asks for; greyed by the style
// when disabled, or drawn in `disabled`.
QIcon icon(Icon icon, const QColor& colour, int logicalSize = 24);
QIcon icon(Icon icon, const QColor& colour, const QColor& disabled, int logicalSize);
// Draws the icon into `target` (a square) from the cache.
void paint(QPainter& painter, Icon icon, const QRectF& target, const QColor& colour);
// A logo `height` pixels tall at the pixel ratio `dpr`; null when its
// picture cannot be read.
QPixmap logo(Logo logo, int height, qreal dpr);
// The pixel memory of the icons drawn so far (they are kept for reuse).
qsizetype cachedBytes();
// The SVG text of an icon in a colour, for tests and tools.
QByteArray svg(Icon icon, const QColor& colour);

} // namespace icons
