#include "port_worker.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

QThreadPool& portWorker() {
    // Owned by the application, whose end waits for the jobs still running.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

QCoro::Task<> portWorkDone() {
    co_await QtConcurrent::run(&portWorker(), [] {});
}
