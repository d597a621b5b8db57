#include "replay_link.h"

#include "core/texts.h"
#include "core/time_text.h"
#include "diagnostics/live_state.h"
#include "diagnostics/signal_table.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace {

ReplayLink::Clock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] {
        return timer->elapsed();
    };
}

QList<TroubleCode> codesOf(const ordered_json& list) {
    QList<TroubleCode> codes;
    if (!list.is_array())
        return codes;
    for (const ordered_json& entry : list) {
        if (!entry.is_object() || !entry.contains("code") || !entry["code"].is_string())
            continue;
        TroubleCode code;
        code.code = qstr(entry["code"]);
        if (entry.contains("module") && entry["module"].is_string())
            code.module = qstr(entry["module"]);
        codes << code;
    }
    return codes;
}

// "misfire_3" → 3, or nothing.
std::optional<int> misfireCylinder(const QString& id) {
    if (!id.startsWith(QLatin1String("misfire_")))
        return std::nullopt;
    bool ok = false;
    const int cylinder = id.mid(8).toInt(&ok);
    return ok && cylinder >= 1 ? std::optional(cylinder) : std::nullopt;
}

} // namespace

std::optional<TroubleCodeScan> scanFromLog(const ordered_json& reading) {
    if (!reading.is_object() || !reading.contains("stored"))
        return std::nullopt;
    TroubleCodeScan scan;
    if (reading.contains("at") && reading["at"].is_string())
        if (const std::optional<QDateTime> at = parseLocalIso(qstr(reading["at"])))
            scan.at = *at;
    scan.mil = reading.value("mil", false);
    scan.stored = codesOf(reading["stored"]);
    scan.pending = codesOf(reading.value("pending", ordered_json::array()));
    scan.permanent = codesOf(reading.value("permanent", ordered_json::array()));
    return scan;
}

std::optional<FreezeFrame> freezeFrameFromLog(const ordered_json& frame) {
    if (!frame.is_object() || !frame.contains("dtc") || !frame["dtc"].is_string())
        return std::nullopt;
    FreezeFrame result;
    result.code = qstr(frame["dtc"]);
    const ordered_json values = frame.value("values", ordered_json::object());
    if (values.is_object())
        for (const auto& [name, value] : values.items())
            if (value.is_number())
                result.values << std::pair{QString::fromStdString(name), value.get<double>()};
    return result;
}

QString replayDateText(const Drive& drive) {
    const std::optional<QDateTime> at = parseLocalIso(drive.createdAt);
    if (!at)
        return drive.createdAt;
    return at->toString(tr(QStringLiteral("dd/MM/yyyy HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm")));
}

ReplayLink::ReplayLink(std::shared_ptr<const Drive> drive, LiveState& state, Clock clock, Timings timings)
    : m_drive(std::move(drive)), m_state(&state), m_clock(clock ? std::move(clock) : steadyClock()),
      m_timings(timings) {
    m_timer.setInterval(m_timings.tick);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_position = startTime();
}

ReplayLink::~ReplayLink() = default;

double ReplayLink::startTime() const {
    return m_drive->t.empty() ? 0 : m_drive->t.front();
}

double ReplayLink::endTime() const {
    return m_drive->t.empty() ? 0 : m_drive->t.back();
}

void ReplayLink::supportedFromDrive() {
    std::set<Sig> supported;
    for (const DriveChannel& channel : m_drive->channels)
        if (const std::optional<Sig> sig = sigFromName(channel.id))
            if (std::any_of(channel.values.begin(), channel.values.end(),
                            [](double v) { return std::isfinite(v); }))
                supported.insert(*sig);
    m_state->setSupported(std::move(supported));
}

void ReplayLink::start(std::optional<double> from) {
    seek(from.value_or(startTime()));
    play();
}

void ReplayLink::play() {
    if (!m_state || m_drive->t.empty())
        return;
    if (atEnd())
        seek(startTime()); // play after the end starts over
    m_playing = true;
    m_lastTick = m_clock();
    m_timer.start();
    changed();
}

void ReplayLink::pause() {
    m_playing = false;
    m_timer.stop();
    changed();
}

void ReplayLink::setSpeed(double speed) {
    m_speed = std::clamp(std::isfinite(speed) ? speed : 1.0, kMinSpeed, kMaxSpeed);
    changed();
}

void ReplayLink::seek(double t) {
    if (!m_state)
        return;
    const std::vector<double>& times = m_drive->t;
    m_position = std::clamp(std::isfinite(t) ? t : startTime(), startTime(), endTime());
    m_state->resetLive();
    supportedFromDrive();
    // The sample shown is the last one at or before the position.
    const auto after = std::upper_bound(times.begin(), times.end(), m_position);
    m_next = std::size_t(after - times.begin());
    if (m_next > 0)
        publish(m_next - 1);
    changed();
}

void ReplayLink::step(bool forward) {
    if (!m_state || m_drive->t.empty())
        return;
    m_playing = false;
    m_timer.stop();
    const std::vector<double>& times = m_drive->t;
    if (forward) {
        if (m_next < times.size()) {
            m_position = times[m_next];
            publish(m_next++);
        }
    } else if (m_next >= 2) {
        // Back one sample: the one before the sample shown.
        m_position = times[m_next - 2];
        seek(m_position);
        return;
    }
    changed();
}

void ReplayLink::advanceTo(double t) {
    if (!m_state)
        return;
    const std::vector<double>& times = m_drive->t;
    const double target = std::min(t, endTime());
    while (m_next < times.size() && times[m_next] <= target)
        publish(m_next++);
    m_position = std::max(m_position, target);
    if (atEnd() && m_next >= times.size()) {
        m_playing = false;
        m_timer.stop();
    }
    changed();
}

void ReplayLink::tick() {
    if (!m_playing)
        return;
    const qint64 now = m_clock();
    const double elapsed = double(std::max<qint64>(0, now - m_lastTick)) / 1000.0;
    m_lastTick = now;
    advanceTo(m_position + elapsed * m_speed);
}

void ReplayLink::publish(std::size_t index) {
    QMap<Sig, double> values;
    QList<MisfireCount> misfires;
    for (const DriveChannel& channel : m_drive->channels) {
        const double value = channel.values[index];
        if (!std::isfinite(value))
            continue;
        if (const std::optional<Sig> sig = sigFromName(channel.id))
            values.insert(*sig, value);
        else if (const std::optional<int> cylinder = misfireCylinder(channel.id))
            misfires << MisfireCount{*cylinder, int(std::lround(value)), std::nullopt};
        else
            m_state->publishCustom(channel.id, value);
    }
    m_state->publish(values);
    if (!misfires.isEmpty())
        m_state->publishMisfires(misfires);
    if (m_onSample)
        m_onSample(index);
}

std::optional<TroubleCodeScan> ReplayLink::storedCodes() const {
    if (std::optional<TroubleCodeScan> end = scanFromLog(m_drive->dtcEnd))
        return end;
    return scanFromLog(m_drive->dtcStart);
}

std::optional<FreezeFrame> ReplayLink::storedFreezeFrame() const {
    return freezeFrameFromLog(m_drive->freezeFrame);
}

QCoro::Task<TroubleCodeScan> ReplayLink::readCodes() {
    co_return storedCodes().value_or(TroubleCodeScan{});
}

QCoro::Task<std::optional<FreezeFrame>> ReplayLink::readFreezeFrame() {
    co_return storedFreezeFrame();
}

QCoro::Task<bool> ReplayLink::clearCodes() {
    co_return false;
}

QCoro::Task<> ReplayLink::stop() {
    m_playing = false;
    m_timer.stop();
    co_return;
}

void ReplayLink::detach() {
    m_playing = false;
    m_timer.stop();
    m_state = nullptr;
    m_onSample = {};
    m_onChange = {};
}
