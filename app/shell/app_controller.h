#pragma once

#include "cloud/backend_timings.h"
#include "core/link_status.h"
#include "core/platform.h"
#include "core/settings_store.h"
#include "diagnostics/code_readings.h"
#include "diagnostics/live_state.h"
#include "link/vehicle_connection.h"
#include "recording/log_files.h"
#include "recording/log_profile.h"
#include "vehicle/vehicle_info_store.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class AccountSession;
class BackendClient;
class Delivery;
class LogStore;
class ProfileStore;
class Recorder;
class ShopInbox;
class RecallsBulletins;
class Telemetry;
class TunedVehicles;

// The one long-lived object that holds what the user sees and carries out the
// user's actions. It owns each subsystem's objects, forwards the actions to
// them and merges their changes: state changes only set the dirty flag, and
// the tick turns it into at most one notification.
class AppController : public QObject {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds tick{33};
        LiveLinkTimings link;
        DetectionTimings detection;
        DemoSimulatorTimings demo;
        BackendTimings backend;
        VehicleInfoStore::Timings vehicleInfo;
        // How long the connection report waits for the decoded vehicle.
        std::chrono::milliseconds reportVehicleWait{std::chrono::seconds(12)};
        // The mail program and file manager a delivery hands the log to.
        platform::MailTimings mail;
    };

    explicit AppController(Timings timings, QObject* parent = nullptr);
    explicit AppController(QObject* parent = nullptr) : AppController(Timings{}, parent) {}
    ~AppController() override;

    // The program's command-line arguments, as the host received them.
    const QStringList& arguments() const { return m_arguments; }
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }

    bool isInitialised() const { return m_initialised; }
    // Completes once the start-up loading has finished.
    QCoro::Task<> waitInitialised();

    void setDirty() { m_dirty = true; }
    void notifyNow();

    // A message shown once as a transient notice when the main screen appears.
    void setPendingNotice(const QString& text);
    std::optional<QString> takePendingNotice();

    // --- Settings, language and display
    const Settings& settings() const { return m_settings.settings(); }
    // Applies a change to the settings, saves the keys it changed and sets dirty.
    void changeSettings(const std::function<void(Settings&)>& change);
    // The user chose "fr" or "en".
    void setLanguage(const QString& code);
    // The plain three-card screen, or the tabs for specialists; remembered.
    bool simpleMode() const { return settings().simpleMode; }
    void setSimpleMode(bool on);
    // The VIN is masked on screen by default, for videos and screenshots.
    bool vinMasked() const { return m_vinMasked; }
    void toggleVinMask();
    bool visitorMode() const { return m_visitorMode; }
    void setVisitorMode(bool on);

    // --- The account
    // The signed-in account and its tokens.
    AccountSession& session() { return *m_session; }
    const AccountSession& session() const { return *m_session; }
    // False until the saved session has been restored (or found absent) at start.
    bool isSessionSettled() const { return m_sessionSettled; }
    // The start-up sequence's last step: restores the saved session (and runs
    // what follows every sign-in), then the session is settled. Never fails.
    QCoro::Task<> restoreSessionAtStart();
    // The user signs out: the event, the vehicle link closed, the account
    // forgotten here and at the backend, then the sign-in screen. Never fails.
    QCoro::Task<> signOut();

    // --- The subsystems' objects
    Telemetry& telemetry() { return *m_telemetry; }
    // The shop's backend: configuration, requests, calls kept for later.
    BackendClient& backend() { return *m_backend; }
    // The shop's inbox: staff only, it follows the signed-in account.
    ShopInbox& inbox() { return *m_inbox; }
    const BackendClient& backend() const { return *m_backend; }
    // Live values of the connected vehicle (or the demo), for screens and recorder.
    LiveState& live() { return m_live; }
    const LiveState& live() const { return m_live; }
    // The link to the vehicle, its status and what it learnt of the car.
    VehicleConnection& connection() { return *m_connection; }
    const VehicleConnection& connection() const { return *m_connection; }
    // The last trouble-code reading and its freeze frame.
    CodeReadings& codes() { return *m_codes; }
    const CodeReadings& codes() const { return *m_codes; }
    // The log profiles, the selected one and the profile being recorded.
    ProfileStore& profiles() { return *m_profiles; }
    const ProfileStore& profiles() const { return *m_profiles; }
    // The drive being recorded, its busy flag and the drives not saved yet.
    Recorder& recorder() { return *m_recorder; }
    const Recorder& recorder() const { return *m_recorder; }
    // The saved logs and the key they are sealed under.
    LogStore& logs() { return *m_logs; }
    const LogStore& logs() const { return *m_logs; }
    // Sends saved logs to the shop: upload, or the mail program.
    Delivery& delivery() { return *m_delivery; }
    const Delivery& delivery() const { return *m_delivery; }
    // The decoded record of the connected car.
    VehicleInfoStore& vehicleInfo() { return *m_vehicleInfo; }
    const VehicleInfoStore& vehicleInfo() const { return *m_vehicleInfo; }
    // Recalls and bulletins of the decoded car's make, model and year.
    RecallsBulletins& recalls() { return *m_recalls; }
    // Whether the shop tuned the connected car, and the staff's flagging.
    TunedVehicles& tuned() { return *m_tuned; }
    const TunedVehicles& tuned() const { return *m_tuned; }

    // --- Vehicle information
    // The connected car's decoded record; fails with "VIN not read" without a 17-character VIN.
    QCoro::Task<VehicleInfo> vehicleInfoForCurrentVin();
    // Asks the backend whether the shop tuned the connected car; never fails.
    QCoro::Task<> refreshTunedStatus();
    // Flags the connected car as tuned by the shop; fails with the reason.
    QCoro::Task<> flagTunedVehicle(QString label, QString mode, QString note, QString owner, QString tune);
    // A signed-in account of the shop's staff.
    bool isStaff() const;

    // --- The vehicle link
    LinkStatus linkStatus() const { return m_connection->status(); }
    const QString& statusMessage() const { return m_connection->statusMessage(); }
    void setStatus(LinkStatus status, const QString& message) { m_connection->setStatus(status, message); }
    // Finds the adapter among the serial ports, then connects through it.
    // Fails with an ObdError whose message the status also shows.
    QCoro::Task<> connectAutomatically();
    // Connects to the car through the adapter on `port`.
    QCoro::Task<> connectToPort(QString port, std::optional<int> baud = std::nullopt);
    // Ends the connection to the vehicle, if any; never fails.
    QCoro::Task<> disconnect();
    // Puts the simulated flex-fuel car in place of a real one.
    QCoro::Task<> startDemo();

    // --- Trouble codes
    QCoro::Task<> readCodesAction();
    QCoro::Task<bool> clearCodesAction();

    // --- Recording
    bool isRecording() const;
    // Records `profile`, else the selected one; nothing without a car or the demo.
    QCoro::Task<> startRecording(std::optional<LogProfile> profile = std::nullopt);
    // Ends the recording and saves its log (nothing when none ran). Throws
    // LogWriteError when the log cannot be written; the drive is then kept.
    QCoro::Task<std::optional<LogInfo>> stopRecording();
    QCoro::Task<std::optional<LogInfo>> toggleRecording();
    // Writes the drives kept after a failed save, into `folder` when given,
    // else the Logs folder; throws LogWriteError while it still fails.
    QCoro::Task<QList<LogInfo>> saveUnsavedDrives(std::optional<QString> folder = std::nullopt);
    // Before the window closes: a running recording and the unsaved drives are
    // written now; what cannot be written stays in unsaved drives.
    void saveDrivesNow();
    void addMarker(std::optional<QString> text = std::nullopt);

signals:
    void changed();
    void initialised();
    void sessionSettled();

private:
    QCoro::Task<> initialise();
    void tick();
    void rememberPort(const QString& port);

    QStringList m_arguments;
    SettingsStore m_settings;
    bool m_visitorMode = false;
    bool m_vinMasked = true;
    std::optional<QString> m_pendingNotice;
    Telemetry* m_telemetry;
    BackendClient* m_backend;
    AccountSession* m_session;
    ShopInbox* m_inbox;
    bool m_sessionSettled = false;
    LiveState m_live;
    VehicleConnection* m_connection;
    CodeReadings* m_codes;
    ProfileStore* m_profiles;
    LogStore* m_logs;
    Recorder* m_recorder;
    Delivery* m_delivery;
    VehicleInfoStore* m_vehicleInfo;
    RecallsBulletins* m_recalls;
    TunedVehicles* m_tuned;
    bool m_dirty = false;
    QTimer m_tick;
    bool m_initialised = false;
};
