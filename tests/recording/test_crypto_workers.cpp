// The workers that read the log key and seal logs leave no OpenSSL state on
// their threads. OpenSSL keeps per-thread state (its random generators, the
// list of what to free when the thread ends) and frees it when the thread
// ends; at the close of the program a pool thread ending just then frees it
// while OpenSSL's own clean-up, run from an exit handler, frees it too: a
// double free that took the program down now and then on its way out.

#include "await.h"
#include "log_fixtures.h"
#include "recording/log_store.h"
#include "test_main.h"

#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <cstdlib>
#include <openssl/crypto.h>

namespace {

// Who made each block OpenSSL holds.
QMutex g_lock;
QHash<void*, Qt::HANDLE> g_owners;

void* countedMalloc(size_t size, const char*, int) {
    void* block = std::malloc(size);
    if (block) {
        const QMutexLocker locker(&g_lock);
        g_owners.insert(block, QThread::currentThreadId());
    }
    return block;
}

void* countedRealloc(void* old, size_t size, const char*, int) {
    const QMutexLocker locker(&g_lock);
    // Forgotten before the call: realloc may free it.
    if (old)
        g_owners.remove(old);
    void* block = std::realloc(old, size);
    if (block)
        g_owners.insert(block, QThread::currentThreadId());
    else if (old)
        g_owners.insert(old, QThread::currentThreadId());
    return block;
}

void countedFree(void* block, const char*, int) {
    if (block) {
        const QMutexLocker locker(&g_lock);
        g_owners.remove(block);
    }
    std::free(block);
}

// OpenSSL's blocks made by threads other than this one and not freed yet.
qsizetype heldByOtherThreads() {
    const QMutexLocker locker(&g_lock);
    const Qt::HANDLE self = QThread::currentThreadId();
    qsizetype held = 0;
    for (const Qt::HANDLE owner : std::as_const(g_owners))
        held += owner != self;
    return held;
}

} // namespace

class TestCryptoWorkers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Only possible before OpenSSL's first allocation.
        QVERIFY(CRYPTO_set_mem_functions(countedMalloc, countedRealloc, countedFree));
    }

    void keyAndSealingWorkersLetGoOfTheirThreadState() {
        LogStore store;
        // OpenSSL's shared tables are filled here first, by the same key check
        // and sealing on this thread: what a worker then keeps is its own.
        store.setKey(loadLogKey());
        QVERIFY(store.key());
        store.writeLogNow(qem_test::sampleDrive());
        QCOMPARE(heldByOtherThreads(), 0);

        QSignalSpy changed(&store, &LogStore::changed);
        store.loadKey();
        QVERIFY(changed.wait(10000));
        QVERIFY(store.key());
        QCOMPARE(heldByOtherThreads(), 0);

        const LogInfo sealed = qem_test::await(store.writeLog(qem_test::sampleDrive(50)));
        QVERIFY(QFile::exists(sealed.path));
        QCOMPARE(heldByOtherThreads(), 0);
    }
};

QEM_TEST_MAIN(TestCryptoWorkers)
#include "test_crypto_workers.moc"
