#include "vehicle_connection.h"

#include "cloud/telemetry.h"
#include "connection/live_link.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/journals.h"
#include "core/platform.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "diagnostics/live_state.h"
#include "link/obd_error.h"

#include <QPointer>

namespace {

std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

ordered_json textOrNull(const std::optional<QString>& text) {
    return text ? ordered_json(utf8(*text)) : ordered_json(nullptr);
}

QString disconnectedText() {
    return ::tr(QStringLiteral("Déconnecté"), QStringLiteral("Disconnected"));
}

ObdError interrupted() {
    return ObdError(::tr(QStringLiteral("Connexion interrompue"), QStringLiteral("Connection interrupted")));
}

QString noAdapterText() {
    return ::tr(
               QStringLiteral(
                   "Aucun adaptateur trouvé.\n• USB : vérifiez qu'il est branché au PC et sur la prise OBD.\n"
                   "• Bluetooth : appairez-le d'abord dans les %1.\n"
                   "• Fermez les autres logiciels OBD, débranchez/rebranchez, puis réessayez."),
               QStringLiteral(
                   "No adapter found.\n• USB: check that it is plugged into the PC and into the OBD port.\n"
                   "• Bluetooth: pair it first in the %1.\n"
                   "• Close other OBD software, unplug/replug, then try again."))
        .arg(platform::bluetoothSettingsPlace());
}

qint64 millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

QString VehicleConnection::elapsedText(std::chrono::milliseconds elapsed) {
    const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> AdapterDetails::label() const {
    QStringList parts;
    for (const auto& part : {identifier, hardwareDescription})
        if (part && !part->isEmpty())
            parts << *part;
    return nonEmpty(parts.join(QStringLiteral(" · ")));
}

VehicleConnection::VehicleConnection(LiveState& live, Telemetry& telemetry, Timings timings, QObject* parent)
    : QObject(parent), m_live(live), m_telemetry(telemetry), m_timings(timings),
      m_statusMessage(disconnectedText()) {}

VehicleConnection::~VehicleConnection() {
    shutdown();
}

void VehicleConnection::shutdown() {
    ++m_generation;
    if (m_detectionCancel)
        m_detectionCancel->store(true);
    // The link lets go of the port and of the live state now, and finishes
    // whatever it was waiting for on its own.
    retire(std::move(m_link));
}

void VehicleConnection::setStatus(LinkStatus status, const QString& message) {
    if (status == LinkStatus::connecting && (m_steps.isEmpty() || m_steps.constLast() != message))
        m_steps << message;
    m_status = status;
    m_statusMessage = message;
    emit changed();
}

void VehicleConnection::setLink(std::unique_ptr<VehicleLink> link) {
    ++m_generation;
    retire(std::exchange(m_link, std::move(link)));
    emit changed();
}

void VehicleConnection::setVehicleIdentity(std::optional<QString> vin,
                                           QList<ModuleCalibration> calibrations) {
    m_vin = std::move(vin);
    m_calibrations = std::move(calibrations);
    emit changed();
}

QCoro::Task<> VehicleConnection::waitAttemptEnded() {
    if (!m_attemptRunning)
        co_return;
    Pending<bool> ended;
    m_attemptWaiters.push_back(ended);
    // Every attempt ends by itself within its own time limits.
    co_await ended.wait(std::chrono::hours(1));
}

void VehicleConnection::endAttempt() {
    m_attemptRunning = false;
    for (Pending<bool>& waiter : std::exchange(m_attemptWaiters, {}))
        waiter.resolve(true);
}

// Takes the link away and stops it: the poll loop ends after its read, the
// port closes (a command waiting for its reply fails at once) and an opening
// under way unwinds before the link is deleted.
QCoro::Task<> VehicleConnection::stopLink() {
    std::unique_ptr<VehicleLink> link = std::move(m_link);
    if (link)
        co_await link->stop();
}

// Supersedes whatever attempt is under way and waits until it has let go of
// the port; every attempt starts disconnected. Fails when a newer attempt took
// over meanwhile.
QCoro::Task<quint64> VehicleConnection::beginAttempt() {
    QPointer<VehicleConnection> self(this);
    if (m_beforeDisconnect) {
        QCoro::Task<> ending = m_beforeDisconnect();
        co_await std::move(ending);
        if (!self)
            throw interrupted();
    }
    const quint64 attempt = ++m_generation;
    if (m_detectionCancel)
        m_detectionCancel->store(true);
    // The status leaves "live" as soon as the user asked.
    setStatus(LinkStatus::off, disconnectedText());
    co_await stopLink();
    while (self && m_attemptRunning)
        co_await waitAttemptEnded();
    if (!self || superseded(attempt))
        throw interrupted();
    m_attemptRunning = true;
    m_steps.clear();
    m_attemptStart = std::chrono::steady_clock::now();
    co_return attempt;
}

QCoro::Task<> VehicleConnection::disconnect() {
    QPointer<VehicleConnection> self(this);
    // A recording in progress ends first (beginAttempt), its log saved.
    try {
        const quint64 attempt = co_await beginAttempt();
        endAttempt();
        if (!superseded(attempt))
            setStatus(LinkStatus::off, disconnectedText());
    } catch (const ObdError&) {
        // A newer attempt took over: the link is gone all the same.
    }
}

void VehicleConnection::resetVehicle() {
    m_live.resetLive();
    m_adapter = {};
    m_vin.reset();
    m_calibrations.clear();
    emit vehicleReset();
    emit changed();
}

void VehicleConnection::storeOpening(const LinkOpening& opening) {
    m_adapter.name = nonEmpty(opening.adapterName);
    m_adapter.protocol = nonEmpty(opening.protocol);
    m_adapter.identifier = nonEmpty(opening.adapterIdentifier);
    m_adapter.hardwareDescription = opening.hardwareDescription;
    m_live.setSupported(opening.discovery.supported);
    m_vin = opening.vin;
    m_calibrations = opening.calibrations;
    emit changed();
}

QCoro::Task<> VehicleConnection::connectToPort(QString port, std::optional<int> baud) {
    const quint64 attempt = co_await beginAttempt();
    co_await openOnPort(std::move(port), baud, attempt);
}

// Runs as the attempt `attempt`, which it ends on every path.
QCoro::Task<> VehicleConnection::openOnPort(QString port, std::optional<int> baud, quint64 attempt) {
    QPointer<VehicleConnection> self(this);
    resetVehicle();
    auto owned = std::make_unique<LiveLink>(port, baud, m_timings.link);
    LiveLink* link = owned.get();
    m_link = std::move(owned);
    const auto start = std::chrono::steady_clock::now();

    std::exception_ptr failure;
    try {
        // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
        LiveLink::StepReporter onStep = [self, attempt](const QString& step) {
            if (self && !self->superseded(attempt))
                self->setStatus(LinkStatus::connecting, step);
        };
        const LinkOpening opening = co_await link->open(onStep);
        if (!self)
            co_return;
        if (superseded(attempt))
            throw interrupted();
        storeOpening(opening);
        setStatus(LinkStatus::live, opening.adapterName);
        link->startPolling(
            m_live, opening.discovery,
            [self, attempt](const QString& message) {
                if (self && !self->superseded(attempt))
                    self->setStatus(LinkStatus::error, message);
            },
            m_recording, m_groupedRequests);
        m_telemetry.logEvent(QStringLiteral("connexion_ok"),
                             ordered_json{{"port", utf8(port)},
                                          {"interface", textOrNull(m_adapter.name)},
                                          {"serial", textOrNull(m_adapter.identifier)},
                                          {"protocole", textOrNull(m_adapter.protocol)},
                                          {"vin", textOrNull(m_vin)},
                                          {"ms", millisecondsSince(start)}});
        reportConnection(true, std::nullopt, port, start);
        endAttempt();
        emit connectedOn(port);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        std::rethrow_exception(failure);
    if (superseded(attempt)) {
        endAttempt();
        throw interrupted();
    }
    // What the opening learnt before it failed still tells the user (and the
    // report) which adapter and bus it reached.
    storeOpening(link->learnt());
    std::unique_ptr<VehicleLink> failed = std::move(m_link);
    co_await failed->stop();
    failed.reset();
    if (!self)
        std::rethrow_exception(failure);
    const QString text = failureText(failure);
    if (!superseded(attempt)) {
        setStatus(LinkStatus::error, text);
        m_telemetry.logEvent(QStringLiteral("connexion_echec"),
                             ordered_json{{"port", utf8(port)},
                                          {"interface", textOrNull(m_adapter.name)},
                                          {"serial", textOrNull(m_adapter.identifier)},
                                          {"erreur", utf8(text)}});
        reportConnection(false, text, port, start);
    }
    endAttempt();
    std::rethrow_exception(failure);
}

ordered_json VehicleConnection::connectionReport(bool ok, const std::optional<QString>& error,
                                                 std::optional<QString> port,
                                                 std::chrono::steady_clock::time_point start) const {
    ordered_json report{{"ok", ok}, {"error", textOrNull(error)}};
    if (port) {
        report["port"] = utf8(*port);
        const std::optional<QString> label = m_adapter.label();
        const QStringList parts = label ? label->split(QStringLiteral(" · ")) : QStringList();
        report["adapter_serial"] =
            parts.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(parts.first()));
        report["adapter_hw"] = parts.size() < 2
                                   ? ordered_json(nullptr)
                                   : ordered_json(utf8(parts.mid(1).join(QStringLiteral(" · "))));
        report["adapter_name"] = textOrNull(m_adapter.name);
        report["protocol"] = textOrNull(m_adapter.protocol);
        report["vin"] = textOrNull(m_vin);
        report["duration_ms"] = millisecondsSince(start);
        report["calibration"] = calibrationRows(m_calibrations);
    }
    if (!ok) {
        QString trace = readJournal(QLatin1String(kDetectionJournal));
        if (port)
            trace += QStringLiteral("\n\n") + readJournal(QLatin1String(kConnectionJournal));
        report["trace"] = utf8(trace);
    }
    return report;
}

void VehicleConnection::reportConnection(bool ok, const std::optional<QString>& error,
                                         std::optional<QString> port,
                                         std::chrono::steady_clock::time_point start) {
    ordered_json report = connectionReport(ok, error, std::move(port), start);
    if (ok && m_vin && m_vehicleRecord) {
        runDetached(reportWithVehicle(std::move(report), *m_vin, start));
        return;
    }
    m_telemetry.report(QStringLiteral("report_connection"), report);
}

namespace {
QCoro::Task<> settleWith(QCoro::Task<std::optional<ordered_json>> task, Pending<ordered_json> record) {
    try {
        if (std::optional<ordered_json> value = co_await std::move(task))
            record.resolve(std::move(*value));
        else
            record.resolve(nullptr);
    } catch (...) {
        record.resolve(nullptr);
    }
}
} // namespace

// The report of a successful connection carries the decoded vehicle when it
// comes within the wait; it goes without it otherwise.
QCoro::Task<> VehicleConnection::reportWithVehicle(ordered_json report, QString vin,
                                                   std::chrono::steady_clock::time_point start) {
    QPointer<VehicleConnection> self(this);
    Pending<ordered_json> record;
    runDetached(settleWith(m_vehicleRecord(vin), record));
    std::optional<ordered_json> vehicle = co_await record.wait(m_timings.vehicleRecordWait);
    if (!self)
        co_return;
    ordered_json complete;
    for (auto& [key, value] : report.items()) {
        if (key == "calibration" && vehicle && vehicle->is_object())
            complete["vehicle"] = std::move(*vehicle);
        complete[key] = key == "duration_ms" ? ordered_json(millisecondsSince(start)) : std::move(value);
    }
    m_telemetry.report(QStringLiteral("report_connection"), complete);
}

QCoro::Task<> VehicleConnection::connectAutomatically(std::optional<QString> preferredPort) {
    m_telemetry.logEvent(QStringLiteral("connexion_auto"));
    const quint64 attempt = co_await beginAttempt();
    co_await connectWithDetection(std::move(preferredPort), attempt);
}

// Runs as the attempt `attempt`, which it ends on every path.
QCoro::Task<> VehicleConnection::connectWithDetection(std::optional<QString> preferredPort, quint64 attempt) {
    QPointer<VehicleConnection> self(this);
    setStatus(LinkStatus::connecting,
              ::tr(QStringLiteral("Recherche de l'adaptateur…"), QStringLiteral("Looking for the adapter…")));
    const std::optional<QString> journal = startJournal(
        QLatin1String(kDetectionJournal), QStringLiteral("QEM Zoro — détection automatique — %1")
                                              .arg(dateTimeText(std::chrono::system_clock::now())));
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_detectionCancel = cancel;
    std::optional<AdapterInfo> found;
    QStringList refused;
    std::optional<QString> listingFailure;
    try {
        DetectionOutcome outcome =
            co_await searchAdapter(preferredPort, journal, m_timings.detection, cancel);
        found = std::move(outcome.found);
        refused = std::move(outcome.refused);
    } catch (const AppError& e) {
        listingFailure = e.message();
    }
    if (!self)
        throw interrupted();
    if (m_detectionCancel == cancel)
        m_detectionCancel.reset();
    if (superseded(attempt)) {
        endAttempt();
        throw interrupted();
    }
    if (found) {
        setStatus(LinkStatus::connecting,
                  ::tr(QStringLiteral("%1 trouvé sur %2"), QStringLiteral("%1 found on %2"))
                      .arg(found->name, found->port));
        co_await openOnPort(found->port, found->baud, attempt);
        co_return;
    }
    endAttempt();
    if (listingFailure) {
        setStatus(LinkStatus::error, *listingFailure);
        throw ObdError(*listingFailure);
    }
    // A port this account may not open is no missing adapter: say what to fix.
    const QString message = refused.isEmpty() ? noAdapterText() : permissionDeniedText(refused);
    setStatus(LinkStatus::error, message);
    reportConnection(false, message, std::nullopt, std::chrono::steady_clock::now());
    m_telemetry.logEvent(QStringLiteral("interface_introuvable"));
    throw ObdError(message);
}

QCoro::Task<> VehicleConnection::startDemo() {
    m_telemetry.logEvent(QStringLiteral("demo"));
    co_await beginAttempt();
    resetVehicle();
    auto demo = std::make_unique<DemoSimulator>(m_live, m_recording, DemoSimulator::Random{}, m_timings.demo);
    DemoSimulator* simulator = demo.get();
    m_link = std::move(demo);
    m_adapter.name = DemoSimulator::adapterName();
    m_adapter.protocol = DemoSimulator::protocolName();
    m_vin = DemoSimulator::vin();
    m_calibrations = DemoSimulator::calibrations();
    emit demoStarted();
    setStatus(LinkStatus::demo, DemoSimulator::statusMessage());
    simulator->start();
    endAttempt();
}

QCoro::Task<> VehicleConnection::startReplay(std::shared_ptr<const Drive> drive, std::optional<double> from,
                                             ReplayLink::Clock clock, ReplayLinkTimings timings) {
    if (!drive || drive->t.empty())
        co_return;
    co_await beginAttempt();
    resetVehicle();
    auto replay = std::make_unique<ReplayLink>(drive, m_live, std::move(clock), timings);
    ReplayLink* link = replay.get();
    m_link = std::move(replay);
    // The chip names the drive by its date.
    m_adapter.name = replayDateText(*drive);
    m_vin = drive->vin();
    link->setChangeListener([this] { emit changed(); });
    emit replayStarted();
    setStatus(LinkStatus::replay,
              ::tr(QStringLiteral("Relecture du trajet du %1"), QStringLiteral("Replay of the drive of %1"))
                  .arg(replayDateText(*drive)));
    link->start(from);
    endAttempt();
}

ReplayLink* VehicleConnection::replay() const {
    return dynamic_cast<ReplayLink*>(m_link.get());
}
