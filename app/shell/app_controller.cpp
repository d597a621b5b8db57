#include "app_controller.h"

#include "app_controller_timings.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/shop_inbox.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/detached.h"
#include "core/error_capture.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "diagnostics/live_state.h"
#include "recording/delivery.h"
#include "recording/log_profile.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "vehicle/recalls_service.h"
#include "vehicle/tuned_vehicles.h"

#include <QCoroSignal>
#include <QPointer>

AppController::AppController(QObject* parent) : AppController(Timings{}, parent) {}

AppController::AppController(Timings timings, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<SettingsStore>()),
      m_telemetry(new Telemetry(&QDateTime::currentDateTimeUtc, this)),
      m_backend(new BackendClient({timings.backend, {}, &std::chrono::system_clock::now}, this)),
      m_session(new AccountSession(*m_backend, *m_telemetry, this)), m_inbox(new ShopInbox(*m_backend, this)),
      m_live(std::make_unique<LiveState>()),
      m_connection(new VehicleConnection(
          *m_live, *m_telemetry, {timings.link, timings.detection, timings.demo, timings.reportVehicleWait},
          this)),
      m_codes(new CodeReadings(*m_connection, *m_telemetry, this)),
      m_profiles(new ProfileStore(
          *m_settings, *m_telemetry, [connection = m_connection] { return connection->vin(); }, this)),
      m_logs(new LogStore(this)), m_recorder(new Recorder(*m_connection, *m_codes, *m_live, *m_profiles,
                                                          *m_settings, *m_telemetry, *m_logs, {}, this)),
      m_delivery(new Delivery(*m_backend, *m_session, *m_logs, m_telemetry,
                              {timings.mail,
                               [] { return QDateTime::currentMSecsSinceEpoch(); },
                               {},
                               [this] {
                                   return settings().clientName;
                               }},
                              this)),
      m_vehicleInfo(new VehicleInfoStore(
          *m_backend, [connection = m_connection] { return connection->vin(); }, timings.vehicleInfo, this)),
      m_recalls(new RecallsBulletins(*m_backend, &QDateTime::currentDateTimeUtc, this)),
      m_tuned(new TunedVehicles(
          *m_backend, *m_telemetry, [connection = m_connection] { return connection->vin(); },
          [connection = m_connection] { return connection->calibrations(); }, &QDate::currentDate, this)) {
    setErrorReporter(
        [telemetry = QPointer<Telemetry>(m_telemetry)](const QString& error, const QString& stack) {
            if (telemetry)
                telemetry->reportError(error, stack);
        });
    m_backend->setAccountTokens(m_session);
    m_telemetry->setBackend(m_backend);
    connect(m_session, &AccountSession::changed, this, &AppController::setDirty);
    connect(m_session, &AccountSession::changed, this, [this] {
        const bool staff = m_session->account() && m_session->account()->isAdmin;
        if (staff == m_inbox->isStaff())
            return;
        m_inbox->setStaff(staff);
        if (!staff)
            return;
        // What was received before shows at once, and offline; then the backend's list.
        m_inbox->loadKept();
        runDetached(m_inbox->refresh());
    });
    connect(m_inbox, &ShopInbox::changed, this, &AppController::setDirty);
    // A sign-in ends visitor mode and brings the main screen at once.
    connect(m_session, &AccountSession::signedIn, this, [this] {
        m_visitorMode = false;
        notifyNow();
    });
    m_profiles->setBackend(m_backend);
    connect(m_connection, &VehicleConnection::changed, this, &AppController::setDirty);
    connect(m_connection, &VehicleConnection::connectedOn, this, &AppController::rememberPort);
    // Code readings are rare and the screens show their busy state at once.
    connect(m_codes, &CodeReadings::changed, this, &AppController::notifyNow);
    connect(m_profiles, &ProfileStore::changed, this, &AppController::setDirty);
    connect(m_profiles, &ProfileStore::notice, this, &AppController::setPendingNotice);
    m_connection->setRecordingSource(&m_profiles->recording());
    connect(m_logs, &LogStore::changed, this, &AppController::setDirty);
    connect(m_recorder, &Recorder::changed, this, &AppController::setDirty);
    connect(m_delivery, &Delivery::changed, this, &AppController::setDirty);
    connect(m_recorder, &Recorder::notice, this, &AppController::setPendingNotice);
    // Every disconnection ends a running recording first, its log saved.
    m_connection->setBeforeDisconnect([recorder = m_recorder] { return recorder->endForDisconnect(); });
    // The shop may have prepared profiles for the car just connected.
    connect(m_connection, &VehicleConnection::connectedOn, m_profiles,
            [profiles = m_profiles] { runDetached(profiles->fetchVehicleProfiles()); });
    // The decoded record belongs to the car it was read from.
    connect(m_connection, &VehicleConnection::vehicleReset, m_vehicleInfo, &VehicleInfoStore::clear);
    connect(m_vehicleInfo, &VehicleInfoStore::changed, this, &AppController::setDirty);
    // The shop's record of the car: asked once its VIN and calibrations are read.
    connect(m_connection, &VehicleConnection::vehicleReset, m_tuned, &TunedVehicles::clear);
    connect(m_connection, &VehicleConnection::connectedOn, m_tuned,
            [tuned = m_tuned] { runDetached(tuned->refreshTunedStatus()); });
    connect(m_connection, &VehicleConnection::demoStarted, m_tuned, [tuned = m_tuned] {
        tuned->setStatus(TunedVehicleStatus::fromReply(DemoSimulator::tunedStatus()));
    });
    connect(m_tuned, &TunedVehicles::changed, this, &AppController::setDirty);
    m_recorder->setVehicleRecordSource([store = m_vehicleInfo]() -> std::optional<ordered_json> {
        return store->current() ? store->current()->logRecord() : std::nullopt;
    });
    m_connection->setVehicleRecordSource([store = QPointer<VehicleInfoStore>(m_vehicleInfo)](QString vin) {
        return vehicleReportRecord(store, vin);
    });
    m_tick.setInterval(timings.tick);
    connect(&m_tick, &QTimer::timeout, this, &AppController::tick);
    m_tick.start();
    runDetached(initialise());
}

AppController::~AppController() {
    m_tick.stop();
    // Closing the window must not lose a drive.
    m_recorder->saveBeforeExit();
    // The link lets go of the port and of the live state at once and finishes
    // on its own; a search under way stops at its next step.
    m_connection->shutdown();
    setErrorReporter({});
}

QCoro::Task<> AppController::initialise() {
    loadCodeDescriptions();
    m_settings->load();
    applyLanguage(settings().language);
    // The first status text was chosen before the stored language was known.
    if (m_connection->status() == LinkStatus::off)
        m_connection->setStatus(LinkStatus::off,
                                ::tr(QStringLiteral("Déconnecté"), QStringLiteral("Disconnected")));

    if (const auto notice = m_settings->loadNotice())
        setPendingNotice(*notice);

    if (settings().installId.isEmpty())
        m_settings->change([](Settings& s) { s.installId = newInstallId(); });
    m_backend->configure(settings().installId);
    m_logs->loadKey();
    m_profiles->loadProfiles();
    m_logs->recoverLeftParts();
    m_logs->reload();

    m_initialised = true;
    setDirty();
    emit initialised();
    co_return;
}

QCoro::Task<> AppController::restoreSessionAtStart() {
    QPointer<AppController> self(this);
    const bool restored = co_await m_session->restoreSession();
    if (!self)
        co_return;
    if (restored)
        m_session->onSignedIn();
    m_sessionSettled = true;
    // The root view follows sessionSettled at once; the others at the next tick.
    setDirty();
    emit sessionSettled();
}

void AppController::restoreSessionOffline() {
    if (m_session->restoreOffline())
        m_session->onSignedIn();
    m_sessionSettled = true;
    setDirty();
    emit sessionSettled();
}

QCoro::Task<> AppController::signOut() {
    QPointer<AppController> self(this);
    // Said and sent while still signed in: afterwards nobody could send it.
    m_telemetry->logEvent(QStringLiteral("deconnexion"));
    co_await m_telemetry->flushEvents();
    if (!self)
        co_return;
    co_await m_connection->disconnect();
    if (!self)
        co_return;
    co_await m_session->signOut();
    if (!self)
        co_return;
    m_visitorMode = false;
    notifyNow();
}

QCoro::Task<> AppController::leaveVisitorMode() {
    QPointer<AppController> self(this);
    co_await m_connection->disconnect();
    if (!self)
        co_return;
    m_visitorMode = false;
    notifyNow();
}

QCoro::Task<> AppController::waitInitialised() {
    if (m_initialised)
        co_return;
    co_await qCoro(this, &AppController::initialised);
}

void AppController::tick() {
    if (m_recorder->isRecording()) {
        m_recorder->sample();
        setDirty();
    }
    // Both taken at every tick: a value that stops arriving greys the screens.
    const bool published = m_live->takeDirty();
    if (m_live->takeArrivalChange() || published)
        setDirty();
    m_changes.flush();
}

const Settings& AppController::settings() const {
    return m_settings->settings();
}

void AppController::setVisitorMode(bool on) {
    // Remembered, so that a start without network may go on as a visitor.
    if (on && !m_visitorMode)
        m_session->rememberVisitorChoice();
    m_visitorMode = on;
    setDirty();
}

void AppController::setPendingNotice(const QString& text) {
    m_pendingNotice = text;
    setDirty();
}

std::optional<QString> AppController::takePendingNotice() {
    return std::exchange(m_pendingNotice, std::nullopt);
}

void AppController::changeSettings(const std::function<void(Settings&)>& change) {
    m_settings->change(change);
    setDirty();
}

void AppController::setLanguage(const QString& code) {
    m_settings->change([&code](Settings& s) { s.language = code; });
    applyLanguage(code);
    m_telemetry->logEvent(QStringLiteral("langue"),
                          ordered_json{{"choix", utf8(code)}, {"langue", utf8(languageCode())}});
    // The built-in profiles are written in the language of the moment.
    m_profiles->loadProfiles();
    notifyNow();
}

void AppController::setSimpleMode(bool on) {
    m_telemetry->logEvent(QStringLiteral("mode"), ordered_json{{"simple", on}});
    changeSettings([on](Settings& settings) { settings.simpleMode = on; });
}

void AppController::toggleVinMask() {
    m_vinMasked = !m_vinMasked;
    setDirty();
}

void AppController::rememberPort(const QString& port) {
    if (settings().lastPort != port)
        changeSettings([&port](Settings& s) { s.lastPort = port; });
}

QCoro::Task<> AppController::connectAutomatically() {
    m_connection->setGroupedRequests(settings().multiPid);
    const QString lastPort = settings().lastPort;
    return m_connection->connectAutomatically(lastPort.isEmpty() ? std::nullopt : std::optional(lastPort));
}

QCoro::Task<> AppController::connectToPort(QString port, std::optional<int> baud) {
    m_connection->setGroupedRequests(settings().multiPid);
    return m_connection->connectToPort(std::move(port), baud);
}
