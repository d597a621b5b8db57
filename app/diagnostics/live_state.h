#pragma once

#include "core/link_status.h"
#include "diagnostics/misfire_count.h"
#include "diagnostics/signal_table.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <utility>

// The live values the controller keeps for the screens and the recorder: last
// value, extremes and a one-minute trend per built-in signal, the recording
// profile's custom channels and the misfire counters. Every writer runs on the
// UI thread; changes only set the dirty flag, which the controller's tick turns
// into one redraw.
class LiveState {
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // Trend samples are at least this far apart…
    static constexpr qint64 kHistorySpacingMs = 200;
    // …and the trend keeps this many (one minute).
    static constexpr int kHistorySize = 300;
    // A trend never holds room for more than this many values.
    static constexpr qsizetype kHistoryCapacity = 2 * kHistorySize;

    // An empty clock means the system clock.
    explicit LiveState(Clock clock = {});

    // A value older than twice the time between its last two arrivals, and
    // at least this old, was not measured now: the adapter has gone quiet
    // (the link is declared lost only after several failed passes).
    static constexpr qint64 kStaleAfterMs = 1000;
    // Before a second arrival tells a value's refresh period, it counts as
    // fresh for this long.
    static constexpr qint64 kFirstArrivalFreshMs = 2000;

    // The current value while it is fresh, else nothing.
    std::optional<double> freshValue(Sig sig) const;
    // The same for a custom channel or a misfire counter ("misfire_{n}").
    std::optional<double> freshCustom(const QString& id) const;

    const QMap<Sig, double>& current() const { return m_current; }
    std::optional<double> value(Sig sig) const;
    const QMap<Sig, double>& minimum() const { return m_minimum; }
    const QMap<Sig, double>& maximum() const { return m_maximum; }
    // One list per built-in signal, oldest first; always holds all 17 keys.
    const QMap<Sig, QList<double>>& histories() const { return m_history; }
    const QList<double>& history(Sig sig) const;
    const QMap<Sig, qint64>& lastSample() const { return m_lastSample; }
    // Custom channels by id, and the misfire counts under "misfire_{cylinder}".
    const QMap<QString, double>& custom() const { return m_custom; }
    const QList<MisfireCount>& misfires() const { return m_misfires; }
    const std::set<Sig>& supported() const { return m_supported; }
    bool isSupported(Sig sig) const { return m_supported.count(sig) > 0; }
    bool ethanolSeen() const { return m_ethanolSeen; }
    // Values of `sig` published since the last reset, repeats of the same value
    // included: how often the car is really read, which the values alone hide.
    qint64 updateCount(Sig sig) const { return m_updates[std::size_t(sig)]; }

    bool isDirty() const { return m_dirty; }
    void setDirty() { m_dirty = true; }
    // True when something changed since the last call.
    bool takeDirty() { return std::exchange(m_dirty, false); }

    // Views that show misfire counters register while they are open, so the
    // poll loop reads the counters only when someone looks at them.
    int misfireViewers() const { return m_misfireViewers; }
    void addMisfireViewer() { ++m_misfireViewers; }
    void removeMisfireViewer();

    // The built-in values of one reading; values that are not finite are ignored.
    void publish(const QMap<Sig, double>& values);
    void publishCustom(const QString& id, double value);
    // An empty list keeps the last counts on screen.
    void publishMisfires(const QList<MisfireCount>& counts);
    void setSupported(std::set<Sig> supported);

    // Values were shown but none has arrived for kQuietAfterMs: the adapter
    // went quiet, even before the link counts as lost.
    static constexpr qint64 kQuietAfterMs = 3000;
    bool arrivalsStopped() const;
    // True when arrivalsStopped() changed since the last call: the screens
    // grey their figures (or bring them back) at that tick.
    bool takeArrivalChange();

    // A new connection starts: every value, trend and count goes, all 17
    // signals count as supported until the vehicle says otherwise.
    void resetLive();

private:
    // When a value last arrived, and the time between its last two arrivals
    // (0 before the second).
    struct Arrival {
        qint64 at = 0;
        qint64 interval = 0;
    };
    static void noteArrival(Arrival& arrival, qint64 now);
    bool isFresh(const Arrival& arrival) const;
    void publishOne(Sig sig, double value, qint64 now);
    static void appendSample(QList<double>& trend, double value);

    Clock m_clock;
    QMap<Sig, double> m_current;
    QMap<Sig, double> m_minimum;
    QMap<Sig, double> m_maximum;
    QMap<Sig, QList<double>> m_history;
    QMap<Sig, qint64> m_lastSample;
    QMap<QString, double> m_custom;
    QMap<Sig, Arrival> m_arrivals;
    QMap<QString, Arrival> m_customArrivals;
    QList<MisfireCount> m_misfires;
    std::array<qint64, kSignalCount> m_updates{};
    std::set<Sig> m_supported;
    bool m_ethanolSeen = false;
    bool m_dirty = false;
    int m_misfireViewers = 0;
    std::optional<qint64> m_lastArrival;
    bool m_reportedStopped = false;
};

// The values on screen no longer arrive: the link was lost, ended or is
// being replaced. A live car, the demo or a replay keeps them fresh.
inline bool liveValuesStale(LinkStatus status) {
    return status != LinkStatus::live && status != LinkStatus::demo && status != LinkStatus::replay;
}

// The screens grey the values from the moment they stop arriving. A replay is
// the exception: paused, or between two samples of a sparse log, it shows the
// drive as it was at that moment, not a car that went quiet.
inline bool shownValuesStale(LinkStatus status, const LiveState& live) {
    return liveValuesStale(status) || (status != LinkStatus::replay && live.arrivalsStopped());
}

// All 17 built-in signals.
std::set<Sig> allSignals();
