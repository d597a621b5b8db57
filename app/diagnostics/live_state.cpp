#include "live_state.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

std::set<Sig> allSignals() {
    return std::set<Sig>(kAllSignals.begin(), kAllSignals.end());
}

LiveState::LiveState(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {
    resetLive();
    m_dirty = false;
}

std::optional<double> LiveState::value(Sig sig) const {
    const auto it = m_current.constFind(sig);
    return it == m_current.cend() ? std::nullopt : std::optional(*it);
}

const QList<double>& LiveState::history(Sig sig) const {
    static const QList<double> none;
    const auto it = m_history.constFind(sig);
    return it == m_history.cend() ? none : *it;
}

void LiveState::removeMisfireViewer() {
    if (m_misfireViewers > 0)
        --m_misfireViewers;
}

void LiveState::publish(const QMap<Sig, double>& values) {
    const qint64 now = m_clock();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        publishOne(it.key(), it.value(), now);
    m_dirty = true;
}

void LiveState::publishOne(Sig sig, double value, qint64 now) {
    if (!std::isfinite(value))
        return;
    if (sig == Sig::eth && value > 0.5)
        m_ethanolSeen = true;
    ++m_updates[std::size_t(sig)];
    m_current[sig] = value;
    m_minimum[sig] = std::min(m_minimum.value(sig, value), value);
    m_maximum[sig] = std::max(m_maximum.value(sig, value), value);
    if (now - m_lastSample.value(sig, 0) >= kHistorySpacingMs) {
        m_lastSample[sig] = now;
        appendSample(m_history[sig], value);
    }
}

void LiveState::appendSample(QList<double>& trend, double value) {
    // A screen holds a copy of the trend. Appending to a shared list detaches
    // it, and the copy would carry on the space freed at its front by every
    // sample dropped before: the list would grow with every sample it ever
    // took. A shared or oversized trend is therefore copied into a list of
    // exactly its own size.
    if (!trend.isDetached() || trend.capacity() > kHistoryCapacity) {
        const qsizetype keep = std::min<qsizetype>(trend.size(), kHistorySize - 1);
        QList<double> fresh;
        fresh.reserve(kHistorySize + 1);
        for (qsizetype i = trend.size() - keep; i < trend.size(); ++i)
            fresh.append(trend.at(i));
        fresh.append(value);
        trend = std::move(fresh);
        return;
    }
    trend.append(value);
    if (trend.size() > kHistorySize)
        trend.removeFirst();
}

void LiveState::publishCustom(const QString& id, double value) {
    if (!std::isfinite(value))
        return;
    m_custom[id] = value;
    m_dirty = true;
}

void LiveState::publishMisfires(const QList<MisfireCount>& counts) {
    if (counts.isEmpty())
        return;
    m_misfires = counts;
    for (const MisfireCount& count : counts)
        m_custom[QStringLiteral("misfire_%1").arg(count.cylinder)] = count.current;
    m_dirty = true;
}

void LiveState::setSupported(std::set<Sig> supported) {
    m_supported = std::move(supported);
    m_dirty = true;
}

void LiveState::resetLive() {
    m_current.clear();
    m_minimum.clear();
    m_maximum.clear();
    m_history.clear();
    for (Sig sig : kAllSignals)
        m_history.insert(sig, {});
    m_lastSample.clear();
    m_custom.clear();
    m_misfires.clear();
    m_updates.fill(0);
    m_ethanolSeen = false;
    m_supported = allSignals();
    m_dirty = true;
}
