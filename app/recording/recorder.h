#pragma once

#include "core/json.h"
#include "core/time_text.h"
#include "recording/log_files.h"
#include "recording/log_object.h"
#include "recording/log_profile.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CodeReadings;
class LiveState;
class LogStore;
class ProfileStore;
class SettingsStore;
class Telemetry;
class VehicleConnection;

// Where the recorder reads the time. Sample times and durations come from the
// monotonic clock, so a clock set by the network or a change to summer time
// neither stops sampling nor shifts them; the wall clock only dates the log.
struct RecorderClocks {
    std::function<std::chrono::steady_clock::time_point()> monotonic = &std::chrono::steady_clock::now;
    std::function<SystemTime()> wall = &std::chrono::system_clock::now;
};

// Records a drive: the trouble codes (and freeze frame) at the start, the
// profile's channels sampled at most every 100 ms from the live values, the
// user's markers, the codes again at the end, and then the log, written by the
// log store. Idle → (start) busy → recording → (stop) busy → idle.
//
// A log that cannot be written (full disk, folder gone) is not lost: the drive
// stays in memory until saveUnsaved() writes it, here or into another folder.
class Recorder : public QObject {
    Q_OBJECT
public:
    using Clocks = RecorderClocks;
    // The present fields of the decoded vehicle record when it has a make or a
    // model ("Make", "Model", "ModelYear"… in that order), for the log.
    using VehicleRecordSource = std::function<std::optional<ordered_json>()>;

    // Samples are at least this far apart.
    static constexpr std::chrono::milliseconds kSampleSpacing{100};

    // Every object given must outlive the recorder.
    Recorder(VehicleConnection& connection, CodeReadings& codes, LiveState& live, ProfileStore& profiles,
             SettingsStore& settings, Telemetry& telemetry, LogStore& logs, Clocks clocks = {},
             QObject* parent = nullptr);

    bool isRecording() const { return m_profile.has_value(); }
    // A start or a stop is being carried out.
    bool isBusy() const { return m_busy; }
    // The profile being recorded.
    const std::optional<LogProfile>& profile() const { return m_profile; }
    // Since the start; zero when idle.
    std::chrono::milliseconds elapsed() const;
    // The channels of the running (or last) recording and their samples; they
    // stay after a stop until the next start.
    const QStringList& channelIds() const { return m_channelIds; }
    const RecordedSeries& series() const { return *m_series; }
    qsizetype sampleCount() const { return qsizetype(m_series->t.size()); }
    // {"t", "text"} per marker.
    const ordered_json& events() const { return m_events; }

    // The value a sample takes for this channel now, or nothing: a built-in
    // signal's current value when the vehicle supports it, else the custom
    // channel (or misfire counter) of that id. Nothing for a value that has
    // not arrived again lately (LiveState::freshValue), and nothing at all
    // once the link is lost: the last values were not measured now.
    std::optional<double> channelValue(const QString& id) const;

    // Starts recording `profile` (default: the selected one) when idle, not
    // busy and a car or the demo is connected; otherwise does nothing.
    QCoro::Task<> startRecording(std::optional<LogProfile> profile = std::nullopt);
    // Ends the recording and writes its log; nothing when none could be
    // stopped. Throws LogWriteError when the log cannot be written: the drive
    // is then kept unsaved and the recorder is idle.
    QCoro::Task<std::optional<LogInfo>> stopRecording();
    QCoro::Task<std::optional<LogInfo>> toggleRecording();
    // "Marqueur {n}" / "Marker {n}" without a text; ignored when idle.
    void addMarker(std::optional<QString> text = std::nullopt);
    // Takes one sample when one is due; run on the controller's tick.
    void sample();

    // Drives whose log could not be written yet, oldest first.
    qsizetype unsavedCount() const { return qsizetype(m_unsaved.size()); }
    // Why the last write failed, while drives are unsaved.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    // Writes the unsaved drives, into `folder` when given, and returns their
    // logs. Throws LogWriteError at the first that fails (it and the later ones
    // stay unsaved). Does nothing while busy.
    QCoro::Task<QList<LogInfo>> saveUnsaved(std::optional<QString> folder = std::nullopt);

    // What a disconnection does first: waits for a start or stop under way,
    // then ends a running recording and saves its log. Never fails: a log that
    // cannot be written stays unsaved and the user is told through notice().
    QCoro::Task<> endForDisconnect();
    // The window is about to close: a running recording (without its end
    // codes) and the unsaved drives are written now, on this thread. What
    // still cannot be written stays unsaved, so that the window can ask.
    void saveNow();
    // The program is closing: saveNow(); a drive that still cannot be written
    // is dropped with a warning in the qem.rec log (the window asked the
    // user before closing on unsaved drives).
    void saveBeforeExit();

    // The decoded vehicle record goes into the log once VIN decoding provides it.
    void setVehicleRecordSource(VehicleRecordSource source) { m_vehicleRecord = std::move(source); }

signals:
    void changed();
    // A message for the user.
    void notice(const QString& text);

private:
    bool linkDelivers() const;
    void setBusy(bool busy);
    ordered_json vehicleJson() const;
    ordered_json misfireJson() const;
    // Builds the drive's log content; the recorder is idle afterwards.
    DriveLog finish(ordered_json dtcEnd);
    QCoro::Task<std::optional<LogInfo>> save(DriveLog drive);
    void logEnd(const DriveLog& drive);
    QCoro::Task<> waitNotBusy();

    VehicleConnection& m_connection;
    CodeReadings& m_codes;
    LiveState& m_live;
    ProfileStore& m_profiles;
    SettingsStore& m_settings;
    Telemetry& m_telemetry;
    LogStore& m_logs;
    Clocks m_clocks;
    VehicleRecordSource m_vehicleRecord;

    std::optional<LogProfile> m_profile;
    std::chrono::steady_clock::time_point m_startMonotonic;
    SystemTime m_startWall;
    QStringList m_channelIds;
    std::shared_ptr<RecordedSeries> m_series = std::make_shared<RecordedSeries>();
    ordered_json m_events = ordered_json::array();
    ordered_json m_dtcStart;
    ordered_json m_freezeFrame;
    std::optional<std::chrono::steady_clock::time_point> m_lastSample;
    bool m_busy = false;

    std::vector<DriveLog> m_unsaved;
    std::optional<QString> m_saveFailure;
};
