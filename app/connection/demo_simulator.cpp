#include "demo_simulator.h"

#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/poll_loop.h"
#include "link/obd_error.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QMap>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace {

// Engine speed per km/h in gears 1 to 6.
constexpr std::array<double, 6> kGearRatios{88, 54, 38, 29, 23, 19};

double ratio(int gear) {
    return kGearRatios[std::size_t(gear - 1)];
}

QString engineModule() {
    return tr(QStringLiteral("Moteur (ECM)"), QStringLiteral("Engine (ECM)"));
}

// The simulator has gone while a request waited on it, as a real port closing would.
ObdError demoStopped() {
    return ObdError(tr(QStringLiteral("Démo arrêtée"), QStringLiteral("Demo stopped")));
}

QCoro::Task<> nothing() {
    co_return;
}

} // namespace

DemoSimulator::DemoSimulator(LiveState& state, RecordingSource* recording, Random random, Timings timings)
    : m_state(&state), m_recording(recording), m_random(std::move(random)), m_timings(timings) {
    if (!m_random)
        m_random = [] {
            return QRandomGenerator::global()->generateDouble();
        };
    m_timer.setInterval(m_timings.tick);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

DemoSimulator::~DemoSimulator() = default;

QString DemoSimulator::adapterName() {
    return tr(QStringLiteral("Simulateur QEM"), QStringLiteral("QEM simulator"));
}

QString DemoSimulator::protocolName() {
    return tr(QStringLiteral("Démo"), QStringLiteral("Demo"));
}

QString DemoSimulator::vin() {
    return QStringLiteral("1QEME85DEMO000085");
}

QList<ModuleCalibration> DemoSimulator::calibrations() {
    return {
        {tr(QStringLiteral("Moteur"), QStringLiteral("Engine")),
         {{QString(), QStringLiteral("12654321"), QStringLiteral("A1B2C3D4")},
          {QString(), QStringLiteral("12655432"), QStringLiteral("0F1E2D3C")}},
         {}},
        {tr(QStringLiteral("Boîte de vitesses"), QStringLiteral("Transmission")),
         {{QString(), QStringLiteral("24259876"), QStringLiteral("5E6F7A8B")}},
         {}},
    };
}

ordered_json DemoSimulator::tunedStatus() {
    return {{"qem", true}, {"tune", "E85"}, {"mode", "atelier"}, {"cal_match", true}};
}

QString DemoSimulator::statusMessage() {
    return tr(QStringLiteral("MODE DÉMO"), QStringLiteral("DEMO MODE"));
}

void DemoSimulator::start() {
    if (m_state && !m_timer.isActive())
        m_timer.start();
}

void DemoSimulator::tick() {
    if (!m_state)
        return;
    ++m_steps;
    const double a = std::fmod(t(), kCycleSeconds);
    const Target target = drive(a);
    m_accelerating = target.accelerating;
    smooth(target);
    adjustTrims();
    m_fuelCut = target.throttle == 0 && m_speed > 5;
    addMisfires();
    publishSignals();
    publishCustomChannels();
    publishMisfires();
}

// Sets speed and gear for the position `a` in the cycle and says where engine
// speed and throttle are heading.
DemoSimulator::Target DemoSimulator::drive(double a) {
    Target target;
    if (a < 8 || (a >= 13 && a < 15) || a >= 49) {
        m_speed = 0;
        m_gear = 1;
        target.rpm = 750 + noise(12);
    } else if (a < 13) {
        m_speed = 0;
        // Blips of the pedal in neutral: 0.45 s every 2.5 s.
        target.throttle = std::fmod(a - 8, 2.5) < 0.45 ? 70 : 0;
        target.rpm = target.throttle > 0 ? 4600 : 750;
    } else if (a < 30) {
        m_speed = 250 * (1 - std::exp(-(a - 15) / 11.5));
        while (m_gear < 6 && ratio(m_gear) * m_speed > 6100)
            ++m_gear;
        target.rpm = ratio(m_gear) * m_speed;
        if (m_gear == 1)
            target.rpm = std::max(target.rpm, 2900.0);
        target.throttle = 100;
        target.accelerating = true;
    } else if (a < 37) {
        target.throttle = a < 32 ? 0 : 14;
        m_speed += (120 - m_speed) * 0.35 * kStepSeconds;
        chooseCruiseGear();
        target.rpm = ratio(m_gear) * m_speed;
    } else {
        m_speed = std::max(0.0, m_speed - 0.75);
        chooseCruiseGear();
        target.rpm = std::max(780.0, ratio(m_gear) * m_speed);
    }
    return target;
}

// The highest gear that keeps the engine at 1300 tr/min or more.
void DemoSimulator::chooseCruiseGear() {
    m_gear = 1;
    for (int gear = 6; gear >= 1; --gear) {
        if (ratio(gear) * m_speed >= 1300) {
            m_gear = gear;
            return;
        }
    }
}

void DemoSimulator::smooth(const Target& target) {
    m_throttle += (target.throttle - m_throttle) * 0.7;
    m_rpm += (target.rpm - m_rpm) * (target.accelerating ? 1.0 : 0.45);
    m_coolant += (m_throttle * 0.03 + 91 - m_coolant) * 0.001;
    m_oil += (m_throttle * 0.06 + 99 - m_oil) * 0.0006;
    m_intake += ((target.accelerating ? 36 : 29) - m_intake) * 0.0125;
}

void DemoSimulator::adjustTrims() {
    if (m_accelerating) {
        m_trim1 *= 0.9;
        m_trim2 *= 0.9;
        return;
    }
    m_trim1 = std::clamp(m_trim1 + noise(0.6), -4.0, 4.0) * 0.98;
    m_trim2 = std::clamp(m_trim2 + noise(0.6), -4.0, 4.0) * 0.98;
}

void DemoSimulator::addMisfires() {
    if (m_accelerating && uniform() < 0.06)
        ++m_misfires[kWeakCylinder - 1];
    if (uniform() < 0.004) {
        const int index = std::min(kCylinders - 1, int(uniform() * kCylinders));
        ++m_misfires[std::size_t(index)];
    }
}

void DemoSimulator::publishSignals() {
    const double time = t();
    double map = 0;
    double load = 0;
    if (m_fuelCut) {
        map = 22 + noise(1);
        load = 8;
    } else {
        map = m_throttle * 0.69 + 30 + noise(0.8);
        load = m_throttle * 0.8 + 18;
    }
    const double lambda = m_accelerating ? 0.8 + noise(0.004) : 1.0 + noise(0.003);
    double timing = 0;
    if (m_accelerating)
        timing = m_rpm / 1000 * 1.9 + 17;
    else
        timing = (m_fuelCut ? 33 : m_speed >= 1 ? 29 : 14) + noise(0.6);

    const QMap<Sig, double> values{
        {Sig::eth, 78.4 + 0.6 * std::sin(time / 37) + noise(0.05)},
        {Sig::rpm, std::max(0.0, m_rpm)},
        {Sig::speed, m_speed},
        {Sig::throttle, m_throttle},
        {Sig::map, map},
        {Sig::load, load},
        {Sig::lambda, lambda},
        {Sig::timing, timing},
        {Sig::stft1, m_trim1},
        {Sig::stft2, m_trim2},
        {Sig::ltft1, 3.9},
        {Sig::ltft2, m_faultsPresent ? 9.4 : 2.3},
        {Sig::ect, m_coolant},
        {Sig::oil, m_oil},
        {Sig::iat, m_intake},
        {Sig::volt, 14.2 + noise(0.03)},
        {Sig::fuel, std::max(20.0, 64 - time * 0.003)},
    };
    m_state->publish(values);
}

void DemoSimulator::publishCustomChannels() {
    if (!m_recording || !m_recording->isRecording())
        return;
    const double time = t();
    for (const RecordingSource::CustomChannel& channel : m_recording->customChannels()) {
        double value = 0;
        if (channel.id == QLatin1String("knock")) {
            if (m_accelerating && uniform() < 0.15)
                value = 0.9 + 1.8 * uniform();
        } else if (channel.id == QLatin1String("oil_press")) {
            value = m_rpm / 18 + 140 + noise(4);
        } else if (channel.id == QLatin1String("trans_temp")) {
            value = std::min(88.0, 68 + time * 0.01);
        } else {
            // Swings between 10 % and 90 % of the channel's range, each channel out of step.
            value = channel.min +
                    (channel.max - channel.min) * (0.5 + 0.4 * std::sin(time / 3 + double(channel.did.id)));
        }
        m_state->publishCustom(channel.id, value);
    }
}

void DemoSimulator::publishMisfires() {
    const bool wanted = m_state->misfireViewers() > 0 ||
                        (m_recording && m_recording->isRecording() && m_recording->namesMisfireChannel());
    if (!wanted)
        return;
    const qint64 now = m_steps * qint64(kStepSeconds * 1000);
    if (m_lastMisfirePublication && now - *m_lastMisfirePublication <= m_timings.misfirePeriod.count())
        return;
    m_lastMisfirePublication = now;
    QList<MisfireCount> counts;
    for (int cylinder = 1; cylinder <= kCylinders; ++cylinder) {
        const int average = cylinder == kWeakCylinder ? 12 : cylinder == 3 ? 1 : 0;
        counts.append({cylinder, m_misfires[std::size_t(cylinder - 1)], average});
    }
    m_state->publishMisfires(counts);
}

namespace {

// The engine's PID 01 or 41 bytes after `seconds` of driving: misfire, fuel
// system and components checked all the time; catalyst, evaporative system,
// oxygen sensor, its heater and EGR each complete after their own time.
QByteArray engineMonitors(double seconds, bool mil, int codes) {
    struct Timed {
        int bit;
        double seconds;
    };
    const Timed timed[] = {{0, DemoSimulator::kCatalystSeconds},
                           {2, DemoSimulator::kEvaporativeSeconds},
                           {5, DemoSimulator::kOxygenSensorSeconds},
                           {6, DemoSimulator::kHeaterSeconds},
                           {7, DemoSimulator::kEgrSeconds}};
    quint8 supported = 0;
    quint8 incomplete = 0;
    for (const Timed& m : timed) {
        supported |= quint8(1 << m.bit);
        if (seconds < m.seconds)
            incomplete |= quint8(1 << m.bit);
    }
    QByteArray bytes(4, '\0');
    bytes[0] = char((mil ? 0x80 : 0) | codes);
    bytes[1] = char(0x07);
    bytes[2] = char(supported);
    bytes[3] = char(incomplete);
    return bytes;
}

} // namespace

QList<ModuleReadiness> DemoSimulator::readiness() const {
    const double sinceClear = double(m_steps - m_stepsAtClear) * kStepSeconds;
    ModuleReadiness engine{
        engineModule(),
        *decodeReadiness(engineMonitors(sinceClear, m_faultsPresent, m_faultsPresent ? 1 : 0)),
        decodeReadiness(engineMonitors(t(), false, 0), true)};
    // The gearbox checks its components only, all the time.
    const QByteArray gearbox("\x00\x04\x00\x00", 4);
    ModuleReadiness transmission{tr(QStringLiteral("Boîte (TCM)"), QStringLiteral("Transmission (TCM)")),
                                 *decodeReadiness(gearbox), decodeReadiness(gearbox, true)};
    return {engine, transmission};
}

QCoro::Task<TroubleCodeScan> DemoSimulator::readCodes() {
    const std::weak_ptr<int> alive = m_lifetime;
    co_await QCoro::sleepFor(m_timings.readCodes);
    if (alive.expired())
        throw demoStopped();
    TroubleCodeScan scan;
    scan.at = QDateTime::currentDateTime();
    scan.mil = m_faultsPresent;
    if (m_faultsPresent) {
        scan.stored = {{QStringLiteral("P0174"), engineModule()}};
        scan.pending = {{QStringLiteral("P0307"), engineModule()}};
    }
    scan.readiness = readiness();
    co_return scan;
}

QCoro::Task<std::optional<FreezeFrame>> DemoSimulator::readFreezeFrame() {
    if (!m_faultsPresent)
        co_return std::nullopt;
    co_return FreezeFrame{QStringLiteral("P0174"),
                          {{QStringLiteral("rpm"), 2140},
                           {QStringLiteral("speed"), 87},
                           {QStringLiteral("load"), 34},
                           {QStringLiteral("ect"), 89},
                           {QStringLiteral("iat"), 31},
                           {QStringLiteral("map"), 46},
                           {QStringLiteral("stft1"), 3.1},
                           {QStringLiteral("ltft1"), 4.7},
                           {QStringLiteral("stft2"), 11.7},
                           {QStringLiteral("ltft2"), 14.1},
                           {QStringLiteral("timing"), 27.5},
                           {QStringLiteral("throttle"), 16},
                           {QStringLiteral("eth"), 78},
                           {QStringLiteral("fuel_status1"), 2},
                           {QStringLiteral("fuel_status2"), 2}}};
}

QCoro::Task<bool> DemoSimulator::clearCodes() {
    const std::weak_ptr<int> alive = m_lifetime;
    co_await QCoro::sleepFor(m_timings.clearCodes);
    if (alive.expired())
        throw demoStopped();
    m_faultsPresent = false;
    m_misfires.fill(0);
    m_stepsAtClear = m_steps;
    co_return true;
}

// Not a coroutine: the ticking ends at the call, awaited or not.
QCoro::Task<> DemoSimulator::stop() {
    m_timer.stop();
    return nothing();
}

void DemoSimulator::detach() {
    m_timer.stop();
    m_state = nullptr;
    m_recording = nullptr;
}
