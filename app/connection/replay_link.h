#pragma once

#include "connection/vehicle_link.h"
#include "diagnostics/recorded_drive.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LiveState;

struct ReplayLinkTimings {
    // Real time between two steps of the playback.
    std::chrono::milliseconds tick{50};
};

// A recorded drive played back as if the car were there: the log's samples
// reach the live state at the log's times (times the playback speed), so the
// dashboards show the drive as it was. It reads nothing from a car: the codes
// and freeze frame it gives are those stored in the log, and clearing is
// always refused. Nothing of it records or reports.
class ReplayLink : public VehicleLink {
public:
    using Timings = ReplayLinkTimings;
    // Monotonic milliseconds; an empty clock means a steady clock.
    using Clock = std::function<qint64()>;
    // Told of every sample published (its index in the drive).
    using SampleListener = std::function<void(std::size_t index)>;
    // Told when the playback position, the pause or the speed changed.
    using ChangeListener = std::function<void()>;

    static constexpr double kMinSpeed = 0.25;
    static constexpr double kMaxSpeed = 8;

    // `state` must outlive the link or its detach(). The drive must have samples.
    ReplayLink(std::shared_ptr<const Drive> drive, LiveState& state, Clock clock = {}, Timings timings = {});
    ~ReplayLink() override;
    ReplayLink(const ReplayLink&) = delete;
    ReplayLink& operator=(const ReplayLink&) = delete;

    const Drive& drive() const { return *m_drive; }
    const std::shared_ptr<const Drive>& sharedDrive() const { return m_drive; }

    // Publishes the sample at `from` (the review's cursor; the drive's start
    // when not given) and plays from there.
    void start(std::optional<double> from = std::nullopt);
    bool isPlaying() const { return m_playing; }
    void play();
    void pause();
    // Clamped to kMinSpeed … kMaxSpeed.
    void setSpeed(double speed);
    double speed() const { return m_speed; }
    // The drive time shown, in seconds since the drive's start.
    double position() const { return m_position; }
    double startTime() const;
    double endTime() const;
    bool atEnd() const { return m_position >= endTime(); }

    // The scrubber: jumps to `t` and shows the sample there; the minimum,
    // maximum and trend start again from it.
    void seek(double t);
    // Pauses and shows the next sample (`forward`) or the one before.
    void step(bool forward);
    // Publishes every sample after the position up to `t`, in order; the end
    // of the drive pauses the playback.
    void advanceTo(double t);
    // One step of the timer: the real time since the last one, times the speed.
    void tick();

    void setSampleListener(SampleListener listener) { m_onSample = std::move(listener); }
    void setChangeListener(ChangeListener listener) { m_onChange = std::move(listener); }

    // The codes the log holds (its end reading, else its start one).
    QCoro::Task<TroubleCodeScan> readCodes() override;
    QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame() override;
    // A replay never clears a car's codes: always false.
    QCoro::Task<bool> clearCodes() override;
    QCoro::Task<> stop() override;
    void detach() override;

    // The same, without a coroutine, for whoever shows them at once.
    std::optional<TroubleCodeScan> storedCodes() const;
    std::optional<FreezeFrame> storedFreezeFrame() const;

private:
    void publish(std::size_t index);
    void supportedFromDrive();
    void changed() {
        if (m_onChange)
            m_onChange();
    }

    std::shared_ptr<const Drive> m_drive;
    LiveState* m_state;
    Clock m_clock;
    Timings m_timings;
    QTimer m_timer;
    double m_position = 0;
    // The first sample not published yet.
    std::size_t m_next = 0;
    double m_speed = 1;
    bool m_playing = false;
    qint64 m_lastTick = 0;
    SampleListener m_onSample;
    ChangeListener m_onChange;
};

// The trouble codes of a log's reading ({"at", "mil", "stored", "pending",
// "permanent"}), or nothing when it is not one.
std::optional<TroubleCodeScan> scanFromLog(const ordered_json& reading);
// The freeze frame of a log ({"dtc", "values"}), or nothing.
std::optional<FreezeFrame> freezeFrameFromLog(const ordered_json& frame);
// "05/03/2026 14:07" / "2026-03-05 14:07": when the drive was recorded.
QString replayDateText(const Drive& drive);
