#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class BackendClient;

// Usage events and named reports for the shop's backend. Events wait in a
// bounded in-memory queue and go out in batches (report_events) every 30
// seconds, or at once when 40 are waiting; while nobody is signed in they stay
// queued for the next sign-in. Named reports go out at once, or are dropped
// while nobody is signed in.
class Telemetry : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using RandomBytes = std::function<QByteArray(int count)>;

    struct Timings {
        // The period of the batch sending, started with the first event.
        std::chrono::milliseconds flushPeriod{std::chrono::seconds(30)};
    };
    // Hands a named report (procedure name, members) to the backend.
    using ReportSender = std::function<void(const QString& function, const ordered_json& members)>;

    static constexpr int kQueueBound = 500;
    // This many queued events are sent at once rather than at the next tick.
    static constexpr int kFlushCount = 40;
    static constexpr int kErrorMessageLength = 300;
    // A debug report carries at most this much of the error text and of its
    // stack: a runaway message or a deep recursion must not make a huge call.
    static constexpr int kDebugErrorLength = 4000;
    static constexpr int kDebugStackLength = 12000;
    static constexpr int kSessionIdLength = 6;
    // The same error (text and stack) within this time of its previous
    // occurrence is a repeat: counted in its queued event, not reported again.
    static constexpr std::chrono::seconds kErrorRepeatWindow{60};

    struct Options {
        Clock clock = &QDateTime::currentDateTimeUtc;
        Timings timings;
        // Draws the session id; the system's secure source when empty.
        RandomBytes random;
    };

    explicit Telemetry(Options options, QObject* parent = nullptr);
    explicit Telemetry(Clock clock = &QDateTime::currentDateTimeUtc, QObject* parent = nullptr);

    // Who sends events and reports; nothing goes out without it.
    void setBackend(BackendClient* backend);

    // Queues {"at", "event", "data"}; the "data" member only when data is given.
    // The newest records are kept when the queue is over its bound. Never fails.
    void logEvent(const QString& name, std::optional<ordered_json> data = std::nullopt);

    const std::deque<ordered_json>& queuedEvents() const { return m_queue; }

    // Sends the queued events as one report_events call, the queue emptied
    // before the call so that later events go into the next batch. Nothing
    // happens while nobody is signed in. A batch that cannot reach the
    // backend is kept by the client for later; one refused is lost. Never fails.
    QCoro::Task<> flushEvents();

    // Six random base-36 characters, drawn at the first use, fixed for the run.
    QString sessionId();

    // Sends a named report (kept for later when offline): through the sender
    // when one is set, else through the backend while someone is signed in;
    // otherwise it is dropped.
    void report(const QString& function, const ordered_json& members);
    void setReportSender(ReportSender sender) { m_sender = std::move(sender); }

    // What the error capture reports: "report_debug" and the "erreur" event.
    // A fault repeating in every paint or tick is reported once, and its event
    // is queued once with "nombre" (occurrences) and "derniere" (the last one's
    // time) while it waits in the queue.
    void reportError(const QString& error, const QString& stack);

private:
    struct RecentError {
        QString error;
        QString stack;
        QDateTime last;
        qint64 count;
        quint64 record;
    };

    // Queues an event record; its sequence number finds it again while it waits.
    quint64 queueEvent(const QDateTime& at, const QString& name, std::optional<ordered_json> data);
    ordered_json* queued(quint64 sequence);

    Clock m_clock;
    Timings m_timings;
    RandomBytes m_random;
    QPointer<BackendClient> m_backend;
    ReportSender m_sender;
    QString m_sessionId;
    // Created with the first event; runs until the program ends.
    QTimer* m_flushTimer = nullptr;
    std::deque<ordered_json> m_queue;
    // Records that ever left the queue, so the front record's sequence number
    // (whatever takes records out adds them here).
    quint64 m_removed = 0;
    std::vector<RecentError> m_recentErrors;
};
