#include "recorder.h"

#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/async.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "recording/channel_info.h"
#include "recording/log_store.h"
#include "recording/logging.h"
#include "recording/profile_store.h"
#include "recording/report_summary.h"

#include <QCoroSignal>
#include <QPointer>
#include <cmath>
#include <limits>

using namespace std::chrono;

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Rounded as text to 8 decimals and read back, as the shop's viewer expects;
// magnitudes from 1e21 have no fixed form worth writing and pass unchanged.
double round8(double value) {
    return std::abs(value) >= 1e21 ? value : roundAsText(value, 8);
}

ordered_json textOrNull(const std::optional<QString>& text) {
    return text ? ordered_json(utf8(*text)) : ordered_json(nullptr);
}

} // namespace

Recorder::Recorder(VehicleConnection& connection, CodeReadings& codes, LiveState& live,
                   ProfileStore& profiles, SettingsStore& settings, Telemetry& telemetry, LogStore& logs,
                   Clocks clocks, QObject* parent)
    : QObject(parent), m_connection(connection), m_codes(codes), m_live(live), m_profiles(profiles),
      m_settings(settings), m_telemetry(telemetry), m_logs(logs), m_clocks(std::move(clocks)) {}

milliseconds Recorder::elapsed() const {
    if (!isRecording())
        return milliseconds(0);
    return duration_cast<milliseconds>(m_clocks.monotonic() - m_startMonotonic);
}

bool Recorder::linkDelivers() const {
    const LinkStatus status = m_connection.status();
    return status == LinkStatus::live || status == LinkStatus::demo;
}

void Recorder::setBusy(bool busy) {
    m_busy = busy;
    emit changed();
}

std::optional<double> Recorder::channelValue(const QString& id) const {
    if (!linkDelivers())
        return std::nullopt;
    // A value the adapter has not sent again lately is silence, not a measure.
    if (const std::optional<Sig> sig = sigFromName(id))
        return m_live.isSupported(*sig) ? m_live.freshValue(*sig) : std::nullopt;
    return m_live.freshCustom(id);
}

QCoro::Task<> Recorder::startRecording(std::optional<LogProfile> chosen) {
    if (isRecording() || m_busy || !linkDelivers())
        co_return;
    QPointer<Recorder> self(this);
    const LogProfile profile = chosen ? *chosen : m_profiles.selectedProfile();
    m_telemetry.logEvent(QStringLiteral("enregistrement_debut"),
                         ordered_json{{"profil", utf8(profile.id)}, {"vin", textOrNull(m_connection.vin())}});
    setBusy(true);

    ordered_json dtcStart;
    ordered_json freezeFrame;
    if (m_connection.link()) {
        const CodeSnapshot snapshot = co_await m_codes.readForRecording(true);
        if (!self)
            co_return;
        if (snapshot.scan) {
            dtcStart = toJson(*snapshot.scan);
            if (snapshot.freezeFrame)
                freezeFrame = toJson(*snapshot.freezeFrame);
        }
    }

    m_profile = profile;
    m_startMonotonic = m_clocks.monotonic();
    m_startWall = m_clocks.wall();
    m_channelIds = recordedChannels(profile);
    // A new series: the previous one may still be on its way to the disk.
    m_series = std::make_shared<RecordedSeries>();
    m_series->columns.resize(std::size_t(m_channelIds.size()));
    m_events = ordered_json::array();
    m_dtcStart = std::move(dtcStart);
    m_freezeFrame = std::move(freezeFrame);
    m_lastSample.reset();
    m_profiles.recording().start(profile);
    setBusy(false);
    qCInfo(lcRecording).noquote() << "recording started:" << profile.id;
}

void Recorder::sample() {
    if (!isRecording())
        return;
    const auto now = m_clocks.monotonic();
    if (m_lastSample && duration_cast<milliseconds>(now - *m_lastSample) < kSampleSpacing)
        return;
    m_lastSample = now;
    const auto since = duration_cast<milliseconds>(now - m_startMonotonic).count();
    m_series->t.push_back(double(since) / 1000);
    for (qsizetype i = 0; i < m_channelIds.size(); ++i) {
        const std::optional<double> value = channelValue(m_channelIds[i]);
        m_series->columns[std::size_t(i)].push_back(value ? round8(*value) : kNoValue);
    }
}

void Recorder::addMarker(std::optional<QString> text) {
    if (!isRecording())
        return;
    const QString label =
        text ? *text
             : ::tr(QStringLiteral("Marqueur %1"), QStringLiteral("Marker %1")).arg(m_events.size() + 1);
    m_events.push_back(ordered_json{{"t", double(elapsed().count()) / 1000}, {"text", utf8(label)}});
    emit changed();
}

ordered_json Recorder::vehicleJson() const {
    ordered_json vehicle{{"vin", textOrNull(m_connection.vin())}};
    if (m_vehicleRecord)
        if (std::optional<ordered_json> record = m_vehicleRecord())
            vehicle["vehicle"] = std::move(*record);
    const AdapterDetails& adapter = m_connection.adapter();
    vehicle["calibration"] = toJson(m_connection.calibrations());
    vehicle["adapter"] = textOrNull(adapter.name);
    vehicle["adapterId"] = textOrNull(adapter.label());
    vehicle["protocol"] = textOrNull(adapter.protocol);
    vehicle["demo"] = m_connection.status() == LinkStatus::demo;
    return vehicle;
}

ordered_json Recorder::misfireJson() const {
    if (m_live.misfires().isEmpty())
        return nullptr;
    ordered_json counts = ordered_json::object();
    for (const MisfireCount& count : m_live.misfires())
        counts[std::to_string(count.cylinder)] =
            ordered_json{{"current", count.current},
                         {"average", count.average ? ordered_json(*count.average) : ordered_json(nullptr)}};
    return counts;
}

DriveLog Recorder::finish(ordered_json dtcEnd) {
    DriveLog drive;
    const auto micros = duration_cast<microseconds>(m_clocks.monotonic() - m_startMonotonic).count();
    drive.createdAt = localIsoMicrosText(m_startWall);
    drive.durationS = double(micros / 1000) / 1000;
    const Settings& settings = m_settings.settings();
    drive.client = ordered_json{{"name", utf8(settings.clientName)},
                                {"phone", utf8(settings.clientPhone)},
                                {"email", utf8(settings.clientEmail)}};
    drive.vehicle = vehicleJson();
    drive.profile = ordered_json{
        {"id", utf8(m_profile->id)}, {"name", utf8(m_profile->name)}, {"author", utf8(m_profile->author)}};
    for (const QString& id : m_channelIds)
        drive.channels << channelInfo(id, *m_profile);
    drive.series = m_series;
    drive.events = m_events;
    drive.dtcStart = m_dtcStart;
    drive.dtcEnd = std::move(dtcEnd);
    drive.freezeFrame = m_freezeFrame;
    drive.misfireEnd = misfireJson();
    m_profile.reset();
    m_profiles.recording().stop();
    emit changed();
    return drive;
}

QCoro::Task<std::optional<LogInfo>> Recorder::stopRecording() {
    if (!isRecording() || m_busy)
        co_return std::nullopt;
    QPointer<Recorder> self(this);
    setBusy(true);
    ordered_json dtcEnd;
    // A lost link would only make each service wait out its time-out.
    if (m_connection.link() && linkDelivers()) {
        const CodeSnapshot snapshot = co_await m_codes.readForRecording(false);
        if (!self)
            co_return std::nullopt;
        // The window began to close meanwhile and saved the drive itself.
        if (!isRecording()) {
            setBusy(false);
            co_return std::nullopt;
        }
        if (snapshot.scan)
            dtcEnd = toJson(*snapshot.scan);
    }
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    QCoro::Task<std::optional<LogInfo>> saving = save(finish(std::move(dtcEnd)));
    co_return co_await std::move(saving);
}

QCoro::Task<std::optional<LogInfo>> Recorder::save(DriveLog drive) {
    QPointer<Recorder> self(this);
    std::optional<LogInfo> info;
    std::exception_ptr failure;
    try {
        QCoro::Task<LogInfo> writing = m_logs.writeLog(drive);
        info = co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return info;
    }
    if (failure) {
        m_unsaved.push_back(std::move(drive));
        m_saveFailure = failureText(failure);
        setBusy(false);
        std::rethrow_exception(failure);
    }
    logEnd(drive);
    setBusy(false);
    co_return info;
}

void Recorder::logEnd(const DriveLog& drive) {
    const ordered_json& name = drive.profile["name"];
    const ordered_json& vin = drive.vehicle["vin"];
    m_telemetry.logEvent(
        QStringLiteral("enregistrement_fin"),
        ordered_json{{"duree_s", std::llround(drive.durationS)}, {"profil", name}, {"vin", vin}});
}

QCoro::Task<std::optional<LogInfo>> Recorder::toggleRecording() {
    if (!isRecording()) {
        co_await startRecording();
        co_return std::nullopt;
    }
    co_return co_await stopRecording();
}

QCoro::Task<QList<LogInfo>> Recorder::saveUnsaved(std::optional<QString> folder) {
    QList<LogInfo> saved;
    if (m_busy || m_unsaved.empty())
        co_return saved;
    QPointer<Recorder> self(this);
    setBusy(true);
    while (!m_unsaved.empty()) {
        std::exception_ptr failure;
        try {
            QCoro::Task<LogInfo> writing = m_logs.writeLog(m_unsaved.front(), folder);
            saved << co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            if (failure)
                std::rethrow_exception(failure);
            co_return saved;
        }
        if (failure) {
            m_saveFailure = failureText(failure);
            setBusy(false);
            std::rethrow_exception(failure);
        }
        logEnd(m_unsaved.front());
        m_unsaved.erase(m_unsaved.begin());
    }
    m_saveFailure.reset();
    setBusy(false);
    co_return saved;
}

QCoro::Task<> Recorder::waitNotBusy() {
    QPointer<Recorder> self(this);
    while (self && m_busy)
        co_await waitForSignal(this, &Recorder::changed, milliseconds(100));
}

QCoro::Task<> Recorder::endForDisconnect() {
    QPointer<Recorder> self(this);
    co_await waitNotBusy();
    if (!self || !isRecording())
        co_return;
    try {
        co_await stopRecording();
    } catch (const std::exception& e) {
        if (self)
            emit notice(failureText(e));
    }
}

void Recorder::saveNow() {
    if (isRecording())
        m_unsaved.push_back(finish(nullptr));
    if (m_unsaved.empty())
        return;
    while (!m_unsaved.empty()) {
        try {
            m_logs.writeLogNow(m_unsaved.front());
        } catch (const std::exception& e) {
            m_saveFailure = failureText(e);
            emit changed();
            return;
        }
        logEnd(m_unsaved.front());
        m_unsaved.erase(m_unsaved.begin());
    }
    m_saveFailure.reset();
    emit changed();
}

void Recorder::saveBeforeExit() {
    saveNow();
    for (std::size_t i = 0; i < m_unsaved.size(); ++i)
        qCWarning(lcRecording) << "drive lost at exit:" << m_saveFailure.value_or(QString());
    m_unsaved.clear();
}
