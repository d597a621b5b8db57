#pragma once

#include "connection/vehicle_link.h"
#include "core/json.h"
#include "diagnostics/vehicle_identity.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LiveState;
class RecordingSource;

struct DemoSimulatorTimings {
    // Real time between two steps of the cycle (each step is 50 ms of simulated time).
    std::chrono::milliseconds tick{50};
    std::chrono::milliseconds readCodes{700};
    std::chrono::milliseconds clearCodes{900};
    // Misfire lists are published at most this often, in simulated time.
    std::chrono::milliseconds misfirePeriod{1000};
};

// A believable flex-fuel car without adapter or serial port: a 60-second
// driving cycle (idle, revving, a full acceleration through six gears,
// cruising, braking) driving every built-in signal, misfires with one weak
// cylinder, and two trouble codes with a freeze frame until they are cleared.
// It never fails and never loses its connection.
class DemoSimulator : public VehicleLink {
public:
    using Timings = DemoSimulatorTimings;
    // Uniform in [0, 1); every bit of noise comes from here.
    using Random = std::function<double()>;

    static constexpr int kCylinders = 8;
    static constexpr int kWeakCylinder = 7;
    static constexpr double kStepSeconds = 0.05;
    static constexpr double kCycleSeconds = 60;

    // `state` (and `recording`, when given) must outlive the simulator or its
    // detach(). An empty `random` uses the system's generator.
    explicit DemoSimulator(LiveState& state, RecordingSource* recording = nullptr, Random random = {},
                           Timings timings = {});
    ~DemoSimulator() override;
    DemoSimulator(const DemoSimulator&) = delete;
    DemoSimulator& operator=(const DemoSimulator&) = delete;

    // The identity the controller shows for the demo, in the current language.
    static QString adapterName();
    static QString protocolName();
    static QString vin();
    static QList<ModuleCalibration> calibrations();
    static QString statusMessage();
    // The shop's record of the demo car: flagged, E85 tune, calibration matching.
    static ordered_json tunedStatus();

    // Starts ticking; does nothing while running.
    void start();
    bool isRunning() const { return m_timer.isActive(); }
    // One step of the cycle: advances the car by 50 ms and publishes it.
    void tick();

    // The simulated car, as of the last step.
    double t() const { return double(m_steps) * kStepSeconds; }
    double speed() const { return m_speed; }
    double rpm() const { return m_rpm; }
    int gear() const { return m_gear; }
    double throttle() const { return m_throttle; }
    double coolant() const { return m_coolant; }
    double oil() const { return m_oil; }
    double intake() const { return m_intake; }
    double trim1() const { return m_trim1; }
    double trim2() const { return m_trim2; }
    bool accelerating() const { return m_accelerating; }
    bool fuelCut() const { return m_fuelCut; }
    // Cylinder 1 first.
    const std::array<int, kCylinders>& misfires() const { return m_misfires; }
    bool faultsPresent() const { return m_faultsPresent; }
    // The engine's and the transmission's readiness monitors as of the last
    // step: the engine's complete one by one as the car drives after a clear
    // (or after the start, for this driving cycle).
    QList<ModuleReadiness> readiness() const;
    // Simulated seconds of driving a monitor needs before it completes.
    static constexpr double kHeaterSeconds = 20;
    static constexpr double kOxygenSensorSeconds = 40;
    static constexpr double kEgrSeconds = 75;
    static constexpr double kCatalystSeconds = 110;
    static constexpr double kEvaporativeSeconds = 150;

    QCoro::Task<TroubleCodeScan> readCodes() override;
    QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame() override;
    QCoro::Task<bool> clearCodes() override;
    // Cancels the ticking.
    QCoro::Task<> stop() override;
    // Cancels the ticking and never touches the live state or the recording again.
    void detach() override;

private:
    struct Target {
        double rpm = 750;
        double throttle = 0;
        bool accelerating = false;
    };

    double uniform() { return m_random(); }
    // Uniform between -x and +x.
    double noise(double x) { return (2 * uniform() - 1) * x; }
    Target drive(double a);
    void chooseCruiseGear();
    void smooth(const Target& target);
    void adjustTrims();
    void addMisfires();
    void publishSignals();
    void publishCustomChannels();
    void publishMisfires();

    LiveState* m_state;
    RecordingSource* m_recording;
    Random m_random;
    Timings m_timings;
    QTimer m_timer;

    qint64 m_steps = 0;
    double m_speed = 0;
    double m_rpm = 750;
    double m_coolant = 82;
    double m_oil = 86;
    double m_intake = 28;
    double m_trim1 = 0;
    double m_trim2 = 0;
    double m_throttle = 0;
    int m_gear = 1;
    bool m_accelerating = false;
    bool m_fuelCut = false;
    std::array<int, kCylinders> m_misfires{};
    bool m_faultsPresent = true;
    qint64 m_stepsAtClear = 0;
    // Simulated milliseconds of the last misfire publication.
    std::optional<qint64> m_lastMisfirePublication;
    // Expires with the simulator: a wait that ends after that touches nothing of it.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
