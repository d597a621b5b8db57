#include "app_controller.h"

#include "cloud/telemetry.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/error_capture.h"
#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "diagnostics/code_reports.h"
#include "link/vehicle_link.h"

#include <QCoroSignal>
#include <QPointer>

AppController::AppController(Timings timings, QObject* parent)
    : QObject(parent), m_statusMessage(::tr(QStringLiteral("Déconnecté"), QStringLiteral("Disconnected"))),
      m_telemetry(new Telemetry(&QDateTime::currentDateTimeUtc, this)), m_timings(timings) {
    setErrorReporter(
        [telemetry = QPointer<Telemetry>(m_telemetry)](const QString& error, const QString& stack) {
            if (telemetry)
                telemetry->reportError(error, stack);
        });
    m_tick.setInterval(timings.tick);
    connect(&m_tick, &QTimer::timeout, this, &AppController::tick);
    m_tick.start();
    runDetached(initialise());
}

AppController::~AppController() {
    m_tick.stop();
    // The link's polling writes into the live state: it lets go at once and
    // finishes on its own.
    retire(std::move(m_link));
    setErrorReporter({});
}

QCoro::Task<> AppController::initialise() {
    loadCodeDescriptions();
    m_settings = loadSettings();
    applyLanguage(m_settings.language);
    // The first status text was chosen before the stored language was known.
    if (m_linkStatus == LinkStatus::off)
        m_statusMessage = ::tr(QStringLiteral("Déconnecté"), QStringLiteral("Disconnected"));

    if (m_settings.installId.isEmpty()) {
        m_settings.installId = newInstallId();
        saveSettings(m_settings);
    }

    m_initialised = true;
    m_dirty = true;
    emit initialised();
    co_return;
}

QCoro::Task<> AppController::waitInitialised() {
    if (m_initialised)
        co_return;
    co_await qCoro(this, &AppController::initialised);
}

void AppController::tick() {
    if (m_live.takeDirty())
        m_dirty = true;
    if (!m_dirty)
        return;
    m_dirty = false;
    emit changed();
}

void AppController::setStatus(LinkStatus status, const QString& message) {
    m_linkStatus = status;
    m_statusMessage = message;
    m_dirty = true;
}

void AppController::notifyNow() {
    m_dirty = false;
    emit changed();
}

void AppController::setVisitorMode(bool on) {
    m_visitorMode = on;
    m_dirty = true;
}

void AppController::setPendingNotice(const QString& text) {
    m_pendingNotice = text;
    m_dirty = true;
}

std::optional<QString> AppController::takePendingNotice() {
    return std::exchange(m_pendingNotice, std::nullopt);
}

void AppController::changeSettings(const std::function<void(Settings&)>& change) {
    change(m_settings);
    saveSettings(m_settings);
    m_dirty = true;
}

void AppController::setLanguage(const QString& code) {
    m_settings.language = code;
    saveSettings(m_settings);
    applyLanguage(code);
    m_telemetry->logEvent(QStringLiteral("langue"),
                          ordered_json{{"choix", utf8(code)}, {"langue", utf8(languageCode())}});
    notifyNow();
}

void AppController::setSimpleMode(bool on) {
    m_telemetry->logEvent(QStringLiteral("mode"), ordered_json{{"simple", on}});
    changeSettings([on](Settings& settings) { settings.simpleMode = on; });
}

void AppController::toggleVinMask() {
    m_vinMasked = !m_vinMasked;
    m_dirty = true;
}

void AppController::setLink(std::unique_ptr<VehicleLink> link) {
    retire(std::exchange(m_link, std::move(link)));
    m_dirty = true;
}

void AppController::resetVehicleState() {
    m_live.resetLive();
    m_adapterName.reset();
    m_adapterLabel.reset();
    m_adapterIdentifier.reset();
    m_hardwareDescription.reset();
    m_protocol.reset();
    m_vin.reset();
    m_calibrations.clear();
    m_tunedStatus.reset();
    m_lastScan.reset();
    m_freezeFrame.reset();
    m_codesMessage.reset();
    m_dirty = true;
}

void AppController::setTunedStatus(std::optional<TunedVehicleStatus> status) {
    m_tunedStatus = std::move(status);
    m_dirty = true;
}

void AppController::setVehicleIdentity(std::optional<QString> vin, QList<ModuleCalibration> calibrations) {
    m_vin = std::move(vin);
    m_calibrations = std::move(calibrations);
    m_dirty = true;
}

QCoro::Task<> AppController::readCodesAction() {
    return readCodes(false);
}

QCoro::Task<> AppController::readCodes(bool keepMessage) {
    if (!m_link || m_codesBusy)
        co_return;
    QPointer<AppController> self(this);
    m_codesBusy = true;
    if (!keepMessage)
        m_codesMessage.reset();
    notifyNow();

    std::exception_ptr failure;
    try {
        VehicleLink* link = m_link.get();
        TroubleCodeScan scan = co_await link->readCodes();
        if (!self)
            co_return;
        m_lastScan = scan;
        std::optional<FreezeFrame> frame;
        if (!scan.stored.isEmpty() && m_link.get() == link)
            frame = co_await link->readFreezeFrame();
        if (!self)
            co_return;
        m_freezeFrame = frame;
        const QString vin = m_vin.value_or(QString());
        m_telemetry->report(QStringLiteral("report_dtc"),
                            reportDtcMembers(vin, scan, m_freezeFrame, std::exchange(m_codesCleared, false)));
        m_telemetry->logEvent(QStringLiteral("lecture_codes"), codesReadEventData(scan));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_codesMessage = readFailedMessage(failureText(failure));
    m_codesBusy = false;
    notifyNow();
}

QCoro::Task<bool> AppController::clearCodesAction() {
    if (!m_link || m_codesBusy)
        co_return false;
    QPointer<AppController> self(this);
    m_codesBusy = true;
    m_codesMessage.reset();
    notifyNow();

    bool ok = false;
    try {
        ok = co_await m_link->clearCodes();
        if (!self)
            co_return false;
        m_codesCleared = ok;
        const QString vin = m_vin.value_or(QString());
        m_telemetry->logEvent(QStringLiteral("effacement_codes"), codesClearedEventData(ok, vin));
        if (!ok)
            m_codesMessage = clearRefusedMessage(vin);
    } catch (...) {
        if (!self)
            co_return false;
        ok = false;
        m_codesMessage = clearFailedMessage(failureText(std::current_exception()));
    }
    m_codesBusy = false;
    co_await readCodes(true);
    co_return ok;
}
