#pragma once

#include "core/app_state.h"
#include "core/change_notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AccountSession;
class BackendClient;
class CodeReadings;
class Delivery;
class LiveState;
class LogStore;
class ProfileStore;
class Recorder;
class ShopInbox;
class RecallsBulletins;
class SettingsStore;
class Telemetry;
class TunedVehicles;
class VehicleConnection;
class VehicleInfoStore;

// The composition root: builds each subsystem's objects, wires them to each
// other, and hands them to the screens that show them. It keeps only its own
// state (settings, language, visitor mode, VIN mask, pending notice) and the
// orderings that span subsystems (sign-out, a drive saved before a link ends).
// Every subsystem's change marks the one notifier dirty; the tick turns that
// into at most one notification.
class AppController : public QObject, public AppState {
    Q_OBJECT
public:
    // In app_controller_timings.h: what builds a controller needs its timings,
    // what only uses one does not.
    struct Timings;

    explicit AppController(Timings timings, QObject* parent = nullptr);
    explicit AppController(QObject* parent = nullptr);
    ~AppController() override;

    // The program's command-line arguments, as the host received them.
    const QStringList& arguments() const { return m_arguments; }
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }

    bool isInitialised() const override { return m_initialised; }
    // Completes once the start-up loading has finished.
    QCoro::Task<> waitInitialised();

    // The one tick-paced notification every screen redraws on.
    ChangeNotifier& changes() { return m_changes; }
    void setDirty() { m_changes.setDirty(); }
    void notifyNow() { m_changes.notifyNow(); }

    // A message shown once as a transient notice when the main screen appears.
    void setPendingNotice(const QString& text);
    std::optional<QString> takePendingNotice();

    // --- Settings, language and display
    const Settings& settings() const override;
    // Applies a change to the settings, saves the keys it changed and sets dirty.
    void changeSettings(const std::function<void(Settings&)>& change) override;
    void setLanguage(const QString& code) override;
    // The plain three-card screen, or the tabs for specialists; remembered.
    bool simpleMode() const { return settings().simpleMode; }
    void setSimpleMode(bool on);
    bool vinMasked() const override { return m_vinMasked; }
    void toggleVinMask() override;
    bool visitorMode() const override { return m_visitorMode; }
    void setVisitorMode(bool on) override;
    QCoro::Task<> leaveVisitorMode() override;

    // --- The account
    // The signed-in account and its tokens.
    AccountSession& session() { return *m_session; }
    const AccountSession& session() const { return *m_session; }
    // False until the saved session has been restored (or found absent) at start.
    bool isSessionSettled() const { return m_sessionSettled; }
    // The start-up sequence's last step: restores the saved session (and runs
    // what follows every sign-in), then the session is settled. Never fails.
    QCoro::Task<> restoreSessionAtStart();
    // The same for a start that goes on offline: from the saved file alone.
    void restoreSessionOffline();
    // The user signs out: the event, the vehicle link closed, the account
    // forgotten here and at the backend, then the sign-in screen. Never fails.
    QCoro::Task<> signOut() override;

    // --- The subsystems' objects
    Telemetry& telemetry() { return *m_telemetry; }
    // The shop's backend: configuration, requests, calls kept for later.
    BackendClient& backend() { return *m_backend; }
    // The shop's inbox: staff only, it follows the signed-in account.
    ShopInbox& inbox() { return *m_inbox; }
    const BackendClient& backend() const { return *m_backend; }
    // Live values of the connected vehicle (or the demo), for screens and recorder.
    LiveState& live() { return *m_live; }
    const LiveState& live() const { return *m_live; }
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

    // --- The vehicle link
    // Connects with the settings' choices (grouped requests, the last port first).
    QCoro::Task<> connectAutomatically() override;
    QCoro::Task<> connectToPort(QString port, std::optional<int> baud = std::nullopt) override;

signals:
    void initialised();
    void sessionSettled();

private:
    QCoro::Task<> initialise();
    void tick();
    void rememberPort(const QString& port);

    QStringList m_arguments;
    std::unique_ptr<SettingsStore> m_settings;
    bool m_visitorMode = false;
    bool m_vinMasked = true;
    std::optional<QString> m_pendingNotice;
    Telemetry* m_telemetry;
    BackendClient* m_backend;
    AccountSession* m_session;
    ShopInbox* m_inbox;
    bool m_sessionSettled = false;
    std::unique_ptr<LiveState> m_live;
    VehicleConnection* m_connection;
    CodeReadings* m_codes;
    ProfileStore* m_profiles;
    LogStore* m_logs;
    Recorder* m_recorder;
    Delivery* m_delivery;
    VehicleInfoStore* m_vehicleInfo;
    RecallsBulletins* m_recalls;
    TunedVehicles* m_tuned;
    ChangeNotifier m_changes;
    QTimer m_tick;
    bool m_initialised = false;
};
