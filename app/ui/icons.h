#pragma once

#include <QColor>
#include <QIcon>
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

namespace icons {

// `logicalSize` square at the device pixel ratio `dpr`.
QPixmap pixmap(Icon icon, const QColor& colour, int logicalSize, qreal dpr = 1.0);
QIcon icon(Icon icon, const QColor& colour, int logicalSize = 24);
// Draws the icon into `target` (a square) from the cache.
void paint(QPainter& painter, Icon icon, const QRectF& target, const QColor& colour);
// The SVG text of an icon in a colour, for tests and tools.
QByteArray svg(Icon icon, const QColor& colour);

} // namespace icons
