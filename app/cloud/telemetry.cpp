#include "telemetry.h"

#include "cloud/logging.h"
#include "core/time_text.h"

#include <algorithm>

Telemetry::Telemetry(Clock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

namespace {
// Distinct errors followed at once for repeats.
constexpr std::size_t kFollowedErrors = 8;
} // namespace

void Telemetry::logEvent(const QString& name, std::optional<ordered_json> data) {
    queueEvent(m_clock(), name, std::move(data));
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

void Telemetry::report(const QString& function, const ordered_json& members) {
    if (!m_sender) {
        qCDebug(lcCloud) << "report" << function << "dropped: nobody can send it";
        return;
    }
    m_sender(function, members);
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

    report(QStringLiteral("report_debug"), {{"kind", "erreur"}, {"content", utf8(error + u'\n' + stack)}});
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
