#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Usage events and named reports for the shop's backend. Events wait in a
// bounded in-memory queue; named reports go out at once or are dropped when
// nobody can send them.
class Telemetry : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Hands a named report (procedure name, members) to the backend.
    using ReportSender = std::function<void(const QString& function, const ordered_json& members)>;

    static constexpr int kQueueBound = 500;
    static constexpr int kErrorMessageLength = 300;
    // The same error (text and stack) within this time of its previous
    // occurrence is a repeat: counted in its queued event, not reported again.
    static constexpr std::chrono::seconds kErrorRepeatWindow{60};

    explicit Telemetry(Clock clock = &QDateTime::currentDateTimeUtc, QObject* parent = nullptr);

    // Queues {"at", "event", "data"}; the "data" member only when data is given.
    // The newest records are kept when the queue is over its bound. Never fails.
    void logEvent(const QString& name, std::optional<ordered_json> data = std::nullopt);

    const std::deque<ordered_json>& queuedEvents() const { return m_queue; }

    // Sends a named report when a sender is set; otherwise it is dropped, as a
    // report is while no account is signed in.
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
    ReportSender m_sender;
    std::deque<ordered_json> m_queue;
    // Records that ever left the queue, so the front record's sequence number
    // (whatever takes records out adds them here).
    quint64 m_removed = 0;
    std::vector<RecentError> m_recentErrors;
};
