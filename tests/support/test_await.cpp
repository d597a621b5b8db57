#include "await.h"
#include "test_main.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Ends after `delay` with `value`, or fails with `failure` when it is not empty.
QCoro::Task<int> endsAfter(std::chrono::milliseconds delay, int value, QString failure = {}) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    if (!failure.isEmpty())
        throw AppError(failure);
    co_return value;
}

// Ends long after any test: an hour.
QCoro::Task<> neverEnds() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::hours(1));
    co_await timer;
}

} // namespace

// The helper every coroutine test awaits through.
class TestAwait : public QObject {
    Q_OBJECT
private slots:
    void returnsTheResultAndRethrowsTheFailure() {
        QCOMPARE(qem_test::await(endsAfter(5ms, 42)), 42);
        QCOMPARE(qem_test::failureOf<AppError>(endsAfter(5ms, 0, QStringLiteral("refused"))),
                 QStringLiteral("refused"));
    }

    void aTaskThatNeverEndsFailsTheTestAtItsLimit() {
        QElapsedTimer clock;
        clock.start();
        bool timedOut = false;
        QEXPECT_FAIL("", "the awaited task never ends", Continue);
        try {
            qem_test::awaitWithin(neverEnds(), 50ms);
        } catch (const qem_test::detail::AwaitTimedOut&) {
            timedOut = true;
        }
        // Twice: without the time-out the first check would take the expected failure.
        QVERIFY(timedOut);
        QVERIFY(timedOut);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void aTaskThatEndsAfterItsLimitWritesNothingThatIsGone() {
        bool timedOut = false;
        QEXPECT_FAIL("", "the awaited task ends too late", Continue);
        try {
            qem_test::awaitWithin(endsAfter(100ms, 7), 20ms);
        } catch (const qem_test::detail::AwaitTimedOut&) {
            timedOut = true;
        }
        QVERIFY(timedOut);
        QVERIFY(timedOut);
        // The late end lands in the shared outcome (the sanitizers would see otherwise).
        QTest::qWait(200);
        QCOMPARE(qem_test::await(endsAfter(1ms, 8)), 8);
    }
};

QEM_TEST_MAIN(TestAwait)
#include "test_await.moc"
