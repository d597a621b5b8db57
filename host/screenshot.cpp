#include "screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

void saveScreenshotThenQuit(QWidget& window, const QString& path, std::chrono::milliseconds delay) {
    QTimer::singleShot(delay, &window, [&window, path] {
        QPixmap shot = window.grab();
        // An open dialog is a window of its own: drawn where it stands over the window.
        QPainter painter(&shot);
        for (QDialog* dialog : window.findChildren<QDialog*>())
            if (dialog->isVisible())
                painter.drawPixmap(dialog->frameGeometry().topLeft() - window.geometry().topLeft(),
                                   dialog->grab());
        painter.end();
        const bool saved = shot.save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "Could not save the screenshot to %s\n", qPrintable(path));
        QApplication::exit(saved ? 0 : 1);
    });
}

void clickLater(QWidget& window, const QString& objectName, std::chrono::milliseconds delay) {
    QTimer::singleShot(delay, &window, [&window, objectName] {
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>(objectName)) {
            if (button->isVisible()) {
                button->click();
                return;
            }
        }
        std::fprintf(stderr, "No visible button named %s to click\n", qPrintable(objectName));
    });
}
