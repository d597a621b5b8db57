#pragma once

#include "core/link_status.h"
#include "core/settings.h"
#include "diagnostics/freeze_frame.h"
#include "diagnostics/live_state.h"
#include "diagnostics/trouble_codes.h"
#include "diagnostics/vehicle_identity.h"
#include "link/adapter_discovery.h"
#include "link/demo_simulator.h"
#include "link/live_link.h"
#include "vehicle/tuned_status.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Telemetry;
class VehicleLink;

// The one long-lived object that holds what the user sees and carries out the
// user's actions. Screens listen to `changed` and redraw; state changes only set
// the dirty flag, and the tick turns it into at most one notification.
class AppController : public QObject {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds tick{33};
        LiveLinkTimings link;
        DetectionTimings detection;
        DemoSimulatorTimings demo;
    };

    explicit AppController(Timings timings, QObject* parent = nullptr);
    explicit AppController(QObject* parent = nullptr) : AppController(Timings{}, parent) {}
    ~AppController() override;

    LinkStatus linkStatus() const { return m_linkStatus; }
    const QString& statusMessage() const { return m_statusMessage; }
    const Settings& settings() const { return m_settings; }
    Telemetry& telemetry() { return *m_telemetry; }

    // The program's command-line arguments, as the host received them.
    const QStringList& arguments() const { return m_arguments; }
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }

    bool visitorMode() const { return m_visitorMode; }
    void setVisitorMode(bool on);

    // A message shown once as a transient notice when the main screen appears.
    void setPendingNotice(const QString& text);
    std::optional<QString> takePendingNotice();

    bool isInitialised() const { return m_initialised; }
    // Completes once the start-up loading has finished.
    QCoro::Task<> waitInitialised();

    void setStatus(LinkStatus status, const QString& message);
    void setDirty() { m_dirty = true; }
    void notifyNow();

    // Applies a change to the settings, saves them and sets dirty.
    void changeSettings(const std::function<void(Settings&)>& change);

    // The user chose "fr" or "en".
    void setLanguage(const QString& code);

    // The plain three-card screen, or the tabs for specialists; remembered.
    bool simpleMode() const { return m_settings.simpleMode; }
    void setSimpleMode(bool on);

    // The VIN is masked on screen by default, for videos and screenshots.
    bool vinMasked() const { return m_vinMasked; }
    void toggleVinMask();

    // Live values of the connected vehicle (or the demo), for screens and recorder.
    LiveState& live() { return m_live; }
    const LiveState& live() const { return m_live; }

    // The connection to the vehicle, if any. The connection workflow hands a
    // new one over; the previous one is dropped at once.
    VehicleLink* link() const { return m_link.get(); }
    void setLink(std::unique_ptr<VehicleLink> link);

    // Clears what was learnt of the previous vehicle: live values, identity,
    // codes and freeze frame. Every connection starts with it.
    void resetVehicleState();

    // Finds the adapter among the serial ports, then connects through it.
    // Fails with an ObdError whose message the status also shows.
    QCoro::Task<> connectAutomatically();
    // Connects to the car through the adapter on `port`.
    QCoro::Task<> connectToPort(QString port, std::optional<int> baud = std::nullopt);
    // Ends the connection to the vehicle, if any; never fails.
    QCoro::Task<> disconnect();
    // Puts the simulated flex-fuel car in place of a real one.
    QCoro::Task<> startDemo();

    const std::optional<QString>& adapterName() const { return m_adapterName; }
    // Adapter identifier and hardware description joined with " · ".
    const std::optional<QString>& adapterLabel() const { return m_adapterLabel; }
    const std::optional<QString>& adapterIdentifier() const { return m_adapterIdentifier; }
    const std::optional<QString>& hardwareDescription() const { return m_hardwareDescription; }
    const std::optional<QString>& protocol() const { return m_protocol; }

    const std::optional<QString>& vin() const { return m_vin; }
    const QList<ModuleCalibration>& calibrations() const { return m_calibrations; }
    void setVehicleIdentity(std::optional<QString> vin, QList<ModuleCalibration> calibrations);

    // Whether the shop tuned this car, and whether its calibration still matches.
    const std::optional<TunedVehicleStatus>& tunedStatus() const { return m_tunedStatus; }
    void setTunedStatus(std::optional<TunedVehicleStatus> status);

    const std::optional<TroubleCodeScan>& lastScan() const { return m_lastScan; }
    const std::optional<FreezeFrame>& freezeFrame() const { return m_freezeFrame; }
    bool codesBusy() const { return m_codesBusy; }
    // The last failure or refusal of a code reading or clearing, for the screens.
    const std::optional<QString>& codesMessage() const { return m_codesMessage; }

    // Reads every module's codes (and the freeze frame when codes are stored).
    // Does nothing without a link or while another reading or clearing runs.
    QCoro::Task<> readCodesAction();
    // Clears the codes, then reads them again; true when the vehicle confirmed.
    QCoro::Task<bool> clearCodesAction();

signals:
    void changed();
    void initialised();

private:
    QCoro::Task<> initialise();
    void tick();
    QCoro::Task<> readCodes(bool keepMessage);
    void storeOpening(const LinkOpening& opening);
    void reportConnection(bool ok, const std::optional<QString>& error, std::optional<QString> port,
                          std::chrono::steady_clock::time_point start);

    QStringList m_arguments;
    LinkStatus m_linkStatus = LinkStatus::off;
    QString m_statusMessage;
    Settings m_settings;
    bool m_visitorMode = false;
    bool m_vinMasked = true;
    std::optional<QString> m_pendingNotice;
    Telemetry* m_telemetry;
    LiveState m_live;
    Timings m_timings;
    std::unique_ptr<VehicleLink> m_link;
    std::optional<QString> m_adapterName;
    std::optional<QString> m_adapterLabel;
    std::optional<QString> m_adapterIdentifier;
    std::optional<QString> m_hardwareDescription;
    std::optional<QString> m_protocol;
    std::optional<QString> m_vin;
    QList<ModuleCalibration> m_calibrations;
    std::optional<TunedVehicleStatus> m_tunedStatus;
    std::optional<TroubleCodeScan> m_lastScan;
    std::optional<FreezeFrame> m_freezeFrame;
    bool m_codesBusy = false;
    std::optional<QString> m_codesMessage;
    bool m_codesCleared = false;
    bool m_dirty = false;
    QTimer m_tick;
    bool m_initialised = false;
};
