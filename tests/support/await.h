#pragma once

#include "core/app_error.h"

#include <QCoroTask>
#include <QString>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>

namespace qem_test {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error) {
    try {
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// Runs a task to its end inside the test and returns its result, rethrowing its
// failure. QCoro::waitFor alone hangs when the task throws.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::capture(std::move(task), result, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::captureVoid(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

// The message of the `Error` a task fails with, or "(no failure)".
template <typename Error, typename T> QString failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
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
