#include "screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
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

namespace {

// Waits for the first paint of any widget of the window on screen, then quits
// once that frame has been handed over (the queued call runs after the flush).
// The window itself may get no paint event of its own: its content covers it.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget& window, qint64 mainStarted)
        : QObject(&window), m_window(window), m_mainStarted(mainStarted) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window && m_window.isVisible()) {
            m_seen = true;
            QTimer::singleShot(0, this, [mainStarted = m_mainStarted] {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                std::printf("first frame: %lld ms after main, at %lld\n",
                            static_cast<long long>(now - mainStarted), static_cast<long long>(now));
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
    qint64 m_mainStarted;
    bool m_seen = false;
};

} // namespace

void quitAfterFirstFrame(QWidget& window, qint64 mainStarted) {
    new FirstFrameWatch(window, mainStarted);
}
