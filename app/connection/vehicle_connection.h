#pragma once

#include "connection/demo_simulator.h"
#include "connection/live_link_timings.h"
#include "connection/replay_link.h"
#include "connection/vehicle_link.h"
#include "core/async.h"
#include "core/link_status.h"
#include "diagnostics/vehicle_identity.h"
#include "link/adapter_discovery.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LiveState;
class Telemetry;

// What the opening of the link learnt about the adapter.
struct AdapterDetails {
    std::optional<QString> name;
    std::optional<QString> identifier;
    std::optional<QString> hardwareDescription;
    std::optional<QString> protocol;
    // Identifier and hardware description joined with " · ".
    std::optional<QString> label() const;
};

// The link to the vehicle and everything about it: finding the adapter,
// connecting to a car or starting the demo car, disconnecting, the status the
// user sees, and what the connection learnt (adapter, VIN, calibrations).
//
// One attempt at a time: a new attempt (or a disconnect) supersedes the one
// under way, makes it give up at its next step, and waits for it to end before
// it touches a port. A superseded attempt changes nothing any more.
class VehicleConnection : public QObject {
    Q_OBJECT
public:
    struct Timings {
        LiveLinkTimings link;
        DetectionTimings detection;
        DemoSimulatorTimings demo;
        // How long the connection report waits for the decoded vehicle record.
        std::chrono::milliseconds vehicleRecordWait{std::chrono::seconds(12)};
    };
    // The decoded record of the car with this VIN, for the connection report;
    // nothing when there is none. Must not fail; must not be a lambda coroutine.
    using VehicleRecordSource = std::function<QCoro::Task<std::optional<ordered_json>>(QString vin)>;

    VehicleConnection(LiveState& live, Telemetry& telemetry, Timings timings, QObject* parent = nullptr);
    ~VehicleConnection() override;

    LinkStatus status() const { return m_status; }
    const QString& statusMessage() const { return m_statusMessage; }
    void setStatus(LinkStatus status, const QString& message);

    // What the poll loop and the demo consult about a running recording; it
    // must outlive this object. Taken by the links opened from now on.
    void setRecordingSource(RecordingSource* recording) { m_recording = recording; }
    // Several PIDs a request on CAN (the default); taken by the links opened from now on.
    void setGroupedRequests(bool on) { m_groupedRequests = on; }
    // Runs first in every disconnection, and so before every connection and
    // demo start: a running recording ends there and its log is saved while
    // the link still answers. Must not fail; must not be a lambda coroutine.
    using BeforeDisconnect = std::function<QCoro::Task<>()>;
    void setBeforeDisconnect(BeforeDisconnect hook) { m_beforeDisconnect = std::move(hook); }
    // Where the report of a successful connection finds the vehicle record.
    void setVehicleRecordSource(VehicleRecordSource source) { m_vehicleRecord = std::move(source); }

    // The vehicle link, if any: a LiveLink to a real car, or the demo.
    VehicleLink* link() const { return m_link.get(); }
    // Puts a link opened elsewhere (a tool, a test) in place of the current
    // one, which is retired.
    void setLink(std::unique_ptr<VehicleLink> link);
    // Changes with every connection, demo start and disconnect: work started
    // for an earlier one compares it and drops its result.
    quint64 generation() const { return m_generation; }
    // A connection attempt (search, opening) is under way.
    bool isAttemptRunning() const { return m_attemptRunning; }
    // Completes when no attempt is under way any more.
    QCoro::Task<> waitAttemptEnded();
    // What the attempt under way (or the last one) has done so far, in the
    // user's words, oldest first, and when it started.
    const QStringList& attemptSteps() const { return m_steps; }
    std::optional<std::chrono::steady_clock::time_point> attemptStart() const { return m_attemptStart; }
    // "12 s", "1 min 05 s": the time an attempt has taken.
    static QString elapsedText(std::chrono::milliseconds elapsed);

    const AdapterDetails& adapter() const { return m_adapter; }
    const std::optional<QString>& vin() const { return m_vin; }
    const QList<ModuleCalibration>& calibrations() const { return m_calibrations; }
    void setVehicleIdentity(std::optional<QString> vin, QList<ModuleCalibration> calibrations);

    // Finds the adapter among the serial ports (`preferredPort` first), then
    // connects through it. Fails with an ObdError whose message the status
    // also shows.
    QCoro::Task<> connectAutomatically(std::optional<QString> preferredPort);
    // Connects to the car through the adapter on `port`.
    QCoro::Task<> connectToPort(QString port, std::optional<int> baud = std::nullopt);
    // Ends the connection to the vehicle and any attempt under way; never fails.
    QCoro::Task<> disconnect();
    // Puts the simulated flex-fuel car in place of a real one.
    QCoro::Task<> startDemo();
    // Plays a recorded drive back in place of a car, from `from` (the drive's
    // start when not given): no adapter, no report, no event. `timings` and
    // `clock` are the playback's (tests).
    QCoro::Task<> startReplay(std::shared_ptr<const Drive> drive, std::optional<double> from = std::nullopt,
                              ReplayLink::Clock clock = {}, ReplayLinkTimings timings = {});
    // The replay under way, or null.
    ReplayLink* replay() const;

    // The program is quitting: the search stops at its next step and the
    // port is released now, without waiting for anything.
    void shutdown();

signals:
    void changed();
    // A new connection begins: what was read from the previous car is void.
    void vehicleReset();
    // A connection succeeded through the adapter on `port`.
    void connectedOn(const QString& port);
    // The demo car took the place of a real one, its identity set.
    void demoStarted();
    // A recorded drive took the place of the car.
    void replayStarted();

private:
    QCoro::Task<quint64> beginAttempt();
    QCoro::Task<> stopLink();
    QCoro::Task<> openOnPort(QString port, std::optional<int> baud, quint64 attempt);
    QCoro::Task<> connectWithDetection(std::optional<QString> preferredPort, quint64 attempt);
    void endAttempt();
    bool superseded(quint64 attempt) const { return attempt != m_generation; }
    void resetVehicle();
    void storeOpening(const LinkOpening& opening);
    ordered_json connectionReport(bool ok, const std::optional<QString>& error, std::optional<QString> port,
                                  std::chrono::steady_clock::time_point start) const;
    void reportConnection(bool ok, const std::optional<QString>& error, std::optional<QString> port,
                          std::chrono::steady_clock::time_point start);
    QCoro::Task<> reportWithVehicle(ordered_json report, QString vin,
                                    std::chrono::steady_clock::time_point start);

    LiveState& m_live;
    Telemetry& m_telemetry;
    Timings m_timings;
    RecordingSource* m_recording = nullptr;
    bool m_groupedRequests = true;
    BeforeDisconnect m_beforeDisconnect;
    VehicleRecordSource m_vehicleRecord;
    LinkStatus m_status = LinkStatus::off;
    QString m_statusMessage;
    std::unique_ptr<VehicleLink> m_link;
    quint64 m_generation = 0;
    bool m_attemptRunning = false;
    QStringList m_steps;
    std::optional<std::chrono::steady_clock::time_point> m_attemptStart;
    std::vector<Pending<bool>> m_attemptWaiters;
    std::shared_ptr<std::atomic_bool> m_detectionCancel;
    AdapterDetails m_adapter;
    std::optional<QString> m_vin;
    QList<ModuleCalibration> m_calibrations;
};
