#include "background_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace {

void waitForBackgroundJobs() {
    backgroundPool().waitForDone();
}

} // namespace

QThreadPool& backgroundPool() {
    static QThreadPool* pool = [] {
        // Never deleted: the end of the program waits for the jobs, which
        // also ends the pool's threads. A thread ends a little after that
        // wait returns, possibly while the exit handlers run, so a job leaves
        // nothing on its thread that an exit handler frees too (see
        // CryptoWorkerScope).
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        qAddPostRoutine(&waitForBackgroundJobs);
        return created;
    }();
    return *pool;
}
