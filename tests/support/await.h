#pragma once

#include "core/app_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>

namespace qem_test {

namespace detail {
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    // The loop that waits for the task, while one does.
    QPointer<QEventLoop> loop;

    void finish() {
        done = true;
        if (loop)
            loop->quit();
    }
};

template <typename T> struct ResultOf : Outcome { std::optional<T> value; };

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<ResultOf<T>> out) {
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finish();
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::shared_ptr<Outcome> out) {
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finish();
}

// Thrown once the test is marked failed, to leave the test function.
struct AwaitTimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the event loop until the task has ended; past `limit` the test fails
// at the caller's line. The task may still end later: it then writes into the
// shared outcome, never into a frame that is gone.
inline void runUntilDone(Outcome& outcome, std::chrono::milliseconds limit,
                         const std::source_location& where) {
    if (outcome.done)
        return;
    QEventLoop loop;
    outcome.loop = &loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    if (outcome.done)
        return;
    const QByteArray message =
        "the awaited task did not end within " + QByteArray::number(limit.count()) + " ms";
    QTest::qFail(message.constData(), where.file_name(), static_cast<int>(where.line()));
    throw AwaitTimedOut(message.toStdString());
}
} // namespace detail

// How long a test waits for one task before it fails: a task that never ends
// fails its test in seconds instead of at ctest's time limit. Slower builds
// (the sanitizers) scale it with QEM_TEST_TIMEOUT_FACTOR.
inline std::chrono::milliseconds awaitLimit() {
    const int factor = qEnvironmentVariableIntValue("QEM_TEST_TIMEOUT_FACTOR");
    return std::chrono::seconds(10) * std::max(factor, 1);
}

// Runs a task to its end inside the test and returns its result, rethrowing its
// failure; past `limit` the test fails at the caller's line. QCoro::waitFor
// alone hangs when the task throws, and forever when it never ends.
template <typename T>
T awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit,
              std::source_location where = std::source_location::current()) {
    auto outcome = std::make_shared<detail::ResultOf<T>>();
    QCoro::Task<> capturing = detail::capture(std::move(task), outcome);
    detail::runUntilDone(*outcome, limit, where);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void awaitWithin(QCoro::Task<> task, std::chrono::milliseconds limit,
                        std::source_location where = std::source_location::current()) {
    auto outcome = std::make_shared<detail::Outcome>();
    QCoro::Task<> capturing = detail::captureVoid(std::move(task), outcome);
    detail::runUntilDone(*outcome, limit, where);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

// awaitWithin() the usual limit.
template <typename T>
T await(QCoro::Task<T> task, std::source_location where = std::source_location::current()) {
    return awaitWithin(std::move(task), awaitLimit(), where);
}

inline void await(QCoro::Task<> task, std::source_location where = std::source_location::current()) {
    awaitWithin(std::move(task), awaitLimit(), where);
}

// The message of the `Error` a task fails with, or "(no failure)".
template <typename Error, typename T>
QString failureOf(QCoro::Task<T> task, std::source_location where = std::source_location::current()) {
    try {
        await(std::move(task), where);
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// A task left running in the background while the test goes on; the test
// looks later at whether and how it ended.
class Started {
    struct State {
        bool done = false;
        std::exception_ptr error;
    };

public:
    explicit Started(QCoro::Task<> task) : m_state(std::make_shared<State>()) {
        run(std::move(task), m_state);
    }

    bool done() const { return m_state->done; }
    // The message of its failure, empty while it runs or when it succeeded.
    QString failure() const {
        if (!m_state->error)
            return QString();
        try {
            std::rethrow_exception(m_state->error);
        } catch (const AppError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

private:
    static QCoro::Task<> run(QCoro::Task<> task, std::shared_ptr<State> state) {
        try {
            co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace qem_test
