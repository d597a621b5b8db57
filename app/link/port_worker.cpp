#include "port_worker.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// How long the end of the program waits for a port job still running.
constexpr int kLastJobsWaitMs = 1000;

// A pool the application never deletes: a job blocked in the system (a
// Bluetooth port coming up) must not hold the process after the window has
// gone. The end of the program gives the jobs a moment, then the system
// closes whatever the process still holds.
QThreadPool* leftBehindPool(int threads) {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    return pool;
}

void waitForLastJobs() {
    portWorker().waitForDone(kLastJobsWaitMs);
    searchWorker().waitForDone(kLastJobsWaitMs);
}

void registerEndWait() {
    static const bool registered = [] {
        qAddPostRoutine(&waitForLastJobs);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QThreadPool& portWorker() {
    static QThreadPool* pool = leftBehindPool(1);
    registerEndWait();
    return *pool;
}

QThreadPool& searchWorker() {
    static QThreadPool* pool = leftBehindPool(1);
    registerEndWait();
    return *pool;
}

QCoro::Task<> portWorkDone() {
    co_await QtConcurrent::run(&portWorker(), [] {});
}
