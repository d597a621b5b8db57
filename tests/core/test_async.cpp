// The coroutine building blocks: waiting for a signal with a time-out.

#include "await.h"
#include "core/async.h"
#include "test_main.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <memory>

using namespace std::chrono_literals;

namespace {

class Sender : public QObject {
    Q_OBJECT
signals:
    void changed();
    void valued(int value);
};

// Waits once and counts the ends of the wait.
QCoro::Task<> waitOnce(Sender* sender, std::chrono::milliseconds timeout, int& ends) {
    co_await waitForSignal(sender, &Sender::changed, timeout);
    ++ends;
}

// Lets the event loop deliver everything posted so far, several times over.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private slots:
    void aSignalEndsTheWaitOnceWhateverFollows() {
        Sender sender;
        int ends = 0;
        QCoro::Task<> waiting = waitOnce(&sender, 10s, ends);
        // Emitted twice before the loop runs, then again after the wait ended:
        // nothing may reach the finished wait.
        emit sender.changed();
        emit sender.changed();
        settle();
        QCOMPARE(ends, 1);
        emit sender.changed();
        settle();
        QCOMPARE(ends, 1);
    }

    void aSignalWithArgumentsEndsTheWait() {
        Sender sender;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(10ms, &sender, [&sender] { emit sender.valued(7); });
        qem_test::await(waitForSignal(&sender, &Sender::valued, 10s));
        QVERIFY(clock.elapsed() < 5000);
    }

    void theTimeOutEndsTheWaitAndALateSignalTouchesNothing() {
        Sender sender;
        int ends = 0;
        QCoro::Task<> waiting = waitOnce(&sender, 20ms, ends);
        QTRY_COMPARE(ends, 1);
        emit sender.changed();
        settle();
        QCOMPARE(ends, 1);
    }

    void aSenderDestroyedDuringTheWaitLeavesItToTheTimeOut() {
        auto sender = std::make_unique<Sender>();
        int ends = 0;
        QCoro::Task<> waiting = waitOnce(sender.get(), 20ms, ends);
        sender.reset();
        QTRY_COMPARE(ends, 1);
    }
};

QEM_TEST_MAIN(TestAsync)
#include "test_async.moc"
