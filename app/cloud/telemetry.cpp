#include "telemetry.h"

#include "cloud/backend_client.h"
#include "cloud/logging.h"
#include "core/detached.h"
#include "core/secure_random.h"
#include "core/time_text.h"

#include <algorithm>

Telemetry::Telemetry(Options options, QObject* parent)
    : QObject(parent), m_clock(std::move(options.clock)), m_timings(options.timings),
      m_random(options.random ? std::move(options.random) : RandomBytes(&secureRandomBytes)) {}

Telemetry::Telemetry(Clock clock, QObject* parent) : Telemetry(Options{std::move(clock), {}, {}}, parent) {}

namespace {
// Distinct errors followed at once for repeats.
constexpr std::size_t kFollowedErrors = 8;
} // namespace

void Telemetry::setBackend(BackendClient* backend) {
    m_backend = backend;
}

void Telemetry::logEvent(const QString& name, std::optional<ordered_json> data) {
    queueEvent(m_clock(), name, std::move(data));
    if (!m_flushTimer) {
        m_flushTimer = new QTimer(this);
        m_flushTimer->setInterval(m_timings.flushPeriod);
        connect(m_flushTimer, &QTimer::timeout, this, [this] { runDetached(flushEvents()); });
        m_flushTimer->start();
    }
    if (m_queue.size() >= kFlushCount && m_backend && m_backend->isUsable())
        runDetached(flushEvents());
}

QString Telemetry::sessionId() {
    if (m_sessionId.isEmpty()) {
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        QByteArray bytes = m_random(kSessionIdLength);
        bytes.resize(kSessionIdLength, '\0');
        // 252 is the largest multiple of 36 within a byte: redraw above it so
        // that every digit is equally likely.
        for (char& byte : bytes)
            while (static_cast<unsigned char>(byte) >= 252) {
                const QByteArray again = m_random(1);
                byte = again.isEmpty() ? '\0' : again[0];
            }
        for (const char byte : bytes)
            m_sessionId += QLatin1Char(kDigits[static_cast<unsigned char>(byte) % 36]);
    }
    return m_sessionId;
}

QCoro::Task<> Telemetry::flushEvents() {
    if (m_queue.empty() || !m_backend || !m_backend->isUsable())
        co_return;
    ordered_json events = ordered_json::array();
    for (ordered_json& record : m_queue)
        events.push_back(std::move(record));
    m_removed += m_queue.size();
    m_queue.clear();
    ordered_json members{{"events", std::move(events)}, {"session_id", utf8(sessionId())}};
    // The client may go while the call runs: it then ends the call itself.
    QPointer<BackendClient> backend = m_backend;
    try {
        co_await backend->callRpc(QStringLiteral("report_events"), std::move(members));
    } catch (const std::exception&) {
        qCDebug(lcCloud) << "event batch lost";
    }
}

quint64 Telemetry::queueEvent(const QDateTime& at, const QString& name, std::optional<ordered_json> data) {
    ordered_json record = {{"at", utf8(utcIsoText(at))}, {"event", utf8(name)}};
    if (data)
        record["data"] = std::move(*data);
    m_queue.push_back(std::move(record));
    while (m_queue.size() > kQueueBound) {
        m_queue.pop_front();
        ++m_removed;
    }
    return m_removed + m_queue.size() - 1;
}

ordered_json* Telemetry::queued(quint64 sequence) {
    if (sequence < m_removed || sequence - m_removed >= m_queue.size())
        return nullptr;
    return &m_queue[sequence - m_removed];
}

namespace {
QCoro::Task<> sendReport(QPointer<BackendClient> backend, QString function, ordered_json members) {
    if (!backend)
        co_return;
    co_await backend->callRpc(std::move(function), std::move(members));
}
} // namespace

void Telemetry::report(const QString& function, const ordered_json& members) {
    if (m_sender) {
        m_sender(function, members);
        return;
    }
    if (!m_backend || !m_backend->isUsable()) {
        qCDebug(lcCloud) << "report" << function << "dropped: nobody signed in";
        return;
    }
    runDetached(sendReport(m_backend, function, members));
}

namespace {
// The first `length` characters, never ending on half of a surrogate pair.
QString firstCharacters(const QString& text, int length) {
    QString cut = text.left(length);
    if (cut.size() == length && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}
} // namespace

void Telemetry::reportError(const QString& error, const QString& stack) {
    const QDateTime now = m_clock();
    const auto same =
        std::find_if(m_recentErrors.begin(), m_recentErrors.end(),
                     [&](const RecentError& seen) { return seen.error == error && seen.stack == stack; });
    const ordered_json firstEvent = {{"message", utf8(firstCharacters(error, kErrorMessageLength))}};
    if (same != m_recentErrors.end() && same->last <= now &&
        same->last.msecsTo(now) <= std::chrono::milliseconds(kErrorRepeatWindow).count()) {
        same->last = now;
        if (ordered_json* record = queued(same->record)) {
            ordered_json& data = (*record)["data"];
            data["nombre"] = ++same->count;
            data["derniere"] = utf8(utcIsoText(now));
        } else {
            // Its event has left the queue: the repeats from here on get a new one.
            same->count = 1;
            same->record = queueEvent(now, QStringLiteral("erreur"), firstEvent);
        }
        return;
    }

    report(QStringLiteral("report_debug"),
           {{"kind", "erreur"},
            {"content", utf8(firstCharacters(error, kDebugErrorLength) + u'\n' +
                             firstCharacters(stack, kDebugStackLength))}});
    const quint64 record = queueEvent(now, QStringLiteral("erreur"), firstEvent);
    if (same != m_recentErrors.end()) {
        *same = RecentError{error, stack, now, 1, record};
        return;
    }
    if (m_recentErrors.size() >= kFollowedErrors)
        m_recentErrors.erase(
            std::min_element(m_recentErrors.begin(), m_recentErrors.end(),
                             [](const RecentError& a, const RecentError& b) { return a.last < b.last; }));
    m_recentErrors.push_back(RecentError{error, stack, now, 1, record});
}
