// The program's own background jobs run on a pool of their own: Qt's painting
// waits on Qt's global pool for its large fills, so nothing of ours may queue
// there.

#include "core/background_pool.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

class TestBackgroundPool : public QObject {
    Q_OBJECT
private slots:
    void jobsRunOffTheUiThreadAndOffQtsPool() {
        QThread* ranOn = nullptr;
        QtConcurrent::run(&backgroundPool(), [&] { ranOn = QThread::currentThread(); }).waitForFinished();
        QVERIFY(ranOn);
        QVERIFY(ranOn != QThread::currentThread());
        QVERIFY(!QThreadPool::globalInstance()->contains(ranOn));
        QVERIFY(backgroundPool().maxThreadCount() >= 2);
    }

    // Every background thread stuck (a mail window left open, a slow disk):
    // a large gradient fill, which Qt hands to its global pool, still ends at
    // once, with that pool cut down to one thread as the program runs it.
    void paintingGoesOnWhileEveryBackgroundThreadIsBusy() {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QSemaphore stuck;
        QList<QFuture<void>> busy;
        const int threads = backgroundPool().maxThreadCount();
        for (int i = 0; i < threads; ++i)
            busy << QtConcurrent::run(&backgroundPool(), [&stuck] { stuck.tryAcquire(1, 10000); });
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        QLinearGradient gradient(0, 0, 0, 600);
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(1, Qt::blue);
        QElapsedTimer clock;
        clock.start();
        {
            QPainter painter(&image);
            painter.fillRect(image.rect(), gradient);
        }
        const qint64 elapsed = clock.elapsed();
        stuck.release(threads);
        for (QFuture<void>& job : busy)
            job.waitForFinished();
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QCOMPARE(image.pixelColor(400, 0).red(), 255);
    }
};

QEM_TEST_MAIN(TestBackgroundPool)
#include "test_background_pool.moc"
