// Renders an SVG logo to a PNG of a given height, keeping its proportions:
//   render_logo SOURCE.svg OUT.png HEIGHT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int height = args.size() == 4 ? args[3].toInt(&ok) : 0;
    if (!ok || height <= 0) {
        std::fprintf(stderr, "usage: render_logo SOURCE.svg OUT.png HEIGHT\n");
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QSizeF box = renderer.viewBoxF().size();
    QImage image(qRound(box.width() * height / box.height()), height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args[2])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
