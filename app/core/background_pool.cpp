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
        // Never deleted: the end of the program waits for the jobs, then the
        // pool's idle threads go with the process.
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        qAddPostRoutine(&waitForBackgroundJobs);
        return created;
    }();
    return *pool;
}
