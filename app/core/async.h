#pragma once

// Small building blocks for the program's coroutines: a first-come first-served
// queue of turns and a one-shot result that can be awaited with a time-out.
// Waiters are always resumed from the event loop, never from inside the call
// that releases or completes them, so a resumed coroutine never runs inside
// another one's stack.

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace async_detail {
inline void resumeLater(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}
} // namespace async_detail

// co_await resumeFromEventLoop(): the rest of the coroutine runs once control
// is back in the event loop. For a coroutine resumed inside a signal (a reply's
// finished, emitted from a timer's time-out) whose caller may destroy the
// emitter and everything around it.
struct resumeFromEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { async_detail::resumeLater(handle); }
    void await_resume() const noexcept {}
};

// Runs users one at a time in the order they asked. A turn ends when the Turn
// object goes, whether its holder succeeded or failed.
class AsyncQueue {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Turn {
    public:
        explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (!m_state)
                return;
            if (m_state->waiters.empty()) {
                m_state->busy = false;
                return;
            }
            // Hand the turn straight to the next waiter: busy stays set.
            const auto next = m_state->waiters.front();
            m_state->waiters.pop_front();
            async_detail::resumeLater(next);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() {
            if (state->busy)
                return false;
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        Turn await_resume() { return Turn(state); }
    };

    AsyncQueue() = default;
    AsyncQueue(const AsyncQueue&) = delete;
    AsyncQueue& operator=(const AsyncQueue&) = delete;
    // Waiters of a queue that goes away are woken; their owner tells them it is gone.
    ~AsyncQueue() {
        for (auto handle : m_state->waiters)
            async_detail::resumeLater(handle);
        m_state->waiters.clear();
    }

    // co_await queue.acquire() gives a Turn once every earlier holder is done.
    Awaiter acquire() { return Awaiter{m_state}; }
    bool isBusy() const { return m_state->busy; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A result that arrives later (a reply from the adapter). The producer calls
// resolve or reject once; the consumer awaits it with a time-out.
template <typename T> class Pending {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        bool timedOut = false;
        std::coroutine_handle<> waiter;
        QTimer* timer = nullptr;

        ~State() { dropTimer(); }
        // The timer may be the one whose signal is running: never delete it at once.
        void dropTimer() {
            if (timer) {
                timer->stop();
                timer->deleteLater();
                timer = nullptr;
            }
        }
        void settle() {
            settled = true;
            dropTimer();
            if (auto handle = std::exchange(waiter, nullptr))
                async_detail::resumeLater(handle);
        }
    };

public:
    bool isSettled() const { return m_state->settled; }

    void resolve(T value) {
        if (m_state->settled)
            return;
        m_state->value = std::move(value);
        m_state->settle();
    }

    void reject(std::exception_ptr error) {
        if (m_state->settled)
            return;
        m_state->error = std::move(error);
        m_state->settle();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        std::chrono::milliseconds timeout;

        bool await_ready() const { return state->settled; }
        void await_suspend(std::coroutine_handle<> handle) {
            state->waiter = handle;
            state->timer = new QTimer;
            state->timer->setSingleShot(true);
            std::weak_ptr<State> weak = state;
            QObject::connect(state->timer, &QTimer::timeout, [weak] {
                if (auto s = weak.lock(); s && !s->settled) {
                    s->timedOut = true;
                    s->settle();
                }
            });
            state->timer->start(timeout);
        }
        // The value, or nothing on time-out; a rejection is thrown.
        std::optional<T> await_resume() {
            if (state->error)
                std::rethrow_exception(state->error);
            return state->timedOut ? std::nullopt : std::move(state->value);
        }
    };

    Awaiter wait(std::chrono::milliseconds timeout) const { return Awaiter{m_state, timeout}; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Waits until `sender` emits `signal` or `timeout` passes. Not qCoro(sender,
// signal, timeout): its queued call can still run once the wait is over (after a
// second emission, or one racing the time-out) and resume a finished awaiter.
// Here the connection ends with the wait. The caller checks that `sender` still
// exists afterwards.
template <typename Sender, typename Signal>
QCoro::Task<> waitForSignal(Sender* sender, Signal signal, std::chrono::milliseconds timeout) {
    Pending<bool> pending;
    QObject connectionScope;
    QObject::connect(sender, signal, &connectionScope, [pending]() mutable { pending.resolve(true); });
    co_await pending.wait(timeout);
}
