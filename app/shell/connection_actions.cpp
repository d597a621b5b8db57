// The controller's connection actions: finding the adapter, connecting to a
// car, the demo car and disconnecting.

#include "cloud/telemetry.h"
#include "core/app_error.h"
#include "core/journals.h"
#include "core/platform.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "link/demo_simulator.h"
#include "link/live_link.h"
#include "link/obd_error.h"
#include "shell/app_controller.h"

#include <QPointer>

namespace {
// Turns an empty text into "unknown", which textOrNull() then writes as a JSON null.
std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

ordered_json textOrNull(const std::optional<QString>& text) {
    return text ? ordered_json(utf8(*text)) : ordered_json(nullptr);
}
} // namespace

// Takes the link out of m_link before waiting. From then on callbacks that compare m_link with
// their own link stay silent, and a second call finds nothing to stop. The link lives in this
// coroutine's frame, so it survives until stop() completes even if the controller is destroyed
// meanwhile.
QCoro::Task<> AppController::disconnect() {
    QPointer<AppController> self(this);
    // A recording in progress is ended here once recordings exist.
    // (No declaration in the if: GCC 12 mishandles such variables across co_await.)
    std::unique_ptr<VehicleLink> link = std::move(m_link);
    if (link) {
        link->detach();
        co_await link->stop();
    }
    if (!self)
        co_return;
    setStatus(LinkStatus::off, ::tr(QStringLiteral("Déconnecté"), QStringLiteral("Disconnected")));
}

// Copies what opening the link found out into the controller's fields and marks them changed.
void AppController::storeOpening(const LinkOpening& opening) {
    m_adapterName = opening.adapterName;
    m_protocol = opening.protocol;
    m_adapterIdentifier = nonEmpty(opening.adapterIdentifier);
    m_hardwareDescription = opening.hardwareDescription;
    QStringList label;
    // Joins the parts that are known: "A" and "B" give "A · B", "B" alone gives "B", and neither
    // gives no label. reportConnection() splits on the same separator.
    for (const auto& part : {m_adapterIdentifier, m_hardwareDescription})
        if (part && !part->isEmpty())
            label << *part;
    m_adapterLabel = nonEmpty(label.join(QStringLiteral(" · ")));
    m_live.setSupported(opening.discovery.supported);
    m_vin = opening.vin;
    m_calibrations = opening.calibrations;
    m_dirty = true;
}

// Opens a link on the given port and throws if that fails. The link's address serves as its
// identity: after each wait and in each callback it is compared with m_link, so an attempt that
// has been replaced cannot change the status of its successor.
QCoro::Task<> AppController::connectToPort(QString port, std::optional<int> baud) {
    QPointer<AppController> self(this);
    co_await disconnect();
    if (!self)
        co_return;
    // Done after the old link has stopped and before the new one exists, so the new attempt starts
    // from a clean vehicle state.
    resetVehicleState();
    auto owned = std::make_unique<LiveLink>(port, baud, m_timings.link);
    // Kept because ownership moves to m_link on the next line, while the calls and identity checks
    // below still need the address.
    LiveLink* link = owned.get();
    m_link = std::move(owned);
    const auto start = std::chrono::steady_clock::now();

    // C++ forbids co_await inside a catch handler, so the exception is stored here and the
    // clean-up, which has to wait, runs after the try block.
    std::exception_ptr failure;
    try {
        // Named, not a temporary inside the co_await: GCC 12 destroys such
        // temporaries twice.
        LiveLink::StepReporter onStep = [self, link](const QString& step) {
            // Steps from an attempt that has been replaced are dropped.
            if (self && self->m_link.get() == link)
                self->setStatus(LinkStatus::connecting, step);
        };
        const LinkOpening opening = co_await link->open(onStep);
        if (!self)
            co_return;
        // The throw lands in the catch below. Since m_link is no longer this link, the failure is
        // passed to the caller without touching the status or sending a report.
        if (m_link.get() != link) // another connection or the demo took over meanwhile
            throw ObdError(
                ::tr(QStringLiteral("Connexion interrompue"), QStringLiteral("Connection interrupted")));
        // Stored before the status turns live, so whoever reacts to that status finds the adapter
        // and the VIN in place.
        storeOpening(opening);
        setStatus(LinkStatus::live, opening.adapterName);
        // Started after the live status is set, so an error from polling replaces "live" and not
        // the other way round.
        link->startPolling(m_live, opening.discovery, [self, link](const QString& message) {
            if (self && self->m_link.get() == link)
                self->setStatus(LinkStatus::error, message);
        });
        // Reached on success alone, so a port that failed is not remembered for the next search.
        if (m_settings.lastPort != port)
            changeSettings([&port](Settings& s) { s.lastPort = port; });
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        m_telemetry->logEvent(QStringLiteral("connexion_ok"),
                              ordered_json{{"port", utf8(port)},
                                           {"interface", textOrNull(m_adapterName)},
                                           {"serial", textOrNull(m_adapterIdentifier)},
                                           {"protocole", textOrNull(m_protocol)},
                                           {"vin", textOrNull(m_vin)},
                                           {"ms", ms.count()}});
        reportConnection(true, std::nullopt, port, start);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller is gone, but the caller still waits for a result and must get the failure.
    if (!self)
        std::rethrow_exception(failure);
    if (m_link.get() == link) {
        // As in disconnect(), the link leaves m_link before the wait, so its late callbacks are
        // ignored.
        std::unique_ptr<VehicleLink> failed = std::move(m_link);
        failed->detach();
        co_await failed->stop();
        if (!self)
            std::rethrow_exception(failure);
        const QString text = failureText(failure);
        setStatus(LinkStatus::error, text);
        m_telemetry->logEvent(QStringLiteral("connexion_echec"),
                              ordered_json{{"port", utf8(port)},
                                           {"interface", textOrNull(m_adapterName)},
                                           {"serial", textOrNull(m_adapterIdentifier)},
                                           {"erreur", utf8(text)}});
        reportConnection(false, text, port, start);
    }
    std::rethrow_exception(failure);
}

// Sends one of two shapes. With a port, the report carries the adapter, the vehicle and the
// duration; without one, when the search found nothing, just the result, the error and the trace.
void AppController::reportConnection(bool ok, const std::optional<QString>& error,
                                     std::optional<QString> port,
                                     std::chrono::steady_clock::time_point start) {
    ordered_json report{{"ok", ok}, {"error", textOrNull(error)}};
    if (port) {
        report["port"] = utf8(*port);
        // Takes the label apart again: "A · B · C" gives "A" as the serial and "B · C" as the
        // hardware, and a label with one part leaves the hardware null.
        const QStringList label =
            m_adapterLabel ? m_adapterLabel->split(QStringLiteral(" · ")) : QStringList();
        report["adapter_serial"] =
            label.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(label.first()));
        report["adapter_hw"] = label.size() < 2
                                   ? ordered_json(nullptr)
                                   : ordered_json(utf8(label.mid(1).join(QStringLiteral(" · "))));
        report["adapter_name"] = textOrNull(m_adapterName);
        report["protocol"] = textOrNull(m_protocol);
        report["vin"] = textOrNull(m_vin);
        report["duration_ms"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        report["calibration"] = calibrationRows(m_calibrations);
    }
    // The journals are attached to failures alone: the detection journal each time, the connection
    // journal when a port was tried.
    if (!ok) {
        QString trace = readJournal(QLatin1String(kDetectionJournal));
        if (port)
            trace += QStringLiteral("\n\n") + readJournal(QLatin1String(kConnectionJournal));
        report["trace"] = utf8(trace);
    }
    m_telemetry->report(QStringLiteral("report_connection"), report);
}

QCoro::Task<> AppController::connectAutomatically() {
    QPointer<AppController> self(this);
    m_telemetry->logEvent(QStringLiteral("connexion_auto"));
    // The old link is stopped first, so it no longer holds its port while the search goes through
    // them.
    co_await disconnect();
    if (!self)
        co_return;
    setStatus(LinkStatus::connecting,
              ::tr(QStringLiteral("Recherche de l'adaptateur…"), QStringLiteral("Looking for the adapter…")));
    const std::optional<QString> journal = startJournal(
        QLatin1String(kDetectionJournal), QStringLiteral("QEM Zoro — détection automatique — %1")
                                              .arg(dateTimeText(std::chrono::system_clock::now())));
    const std::optional<QString> preferred = nonEmpty(m_settings.lastPort);
    std::optional<AdapterInfo> found;
    // Holds the message of an AppError until the controller is known to be alive; it is then shown
    // and thrown again as an ObdError. Other exceptions pass straight to the caller.
    std::optional<QString> listingFailure;
    try {
        found = co_await detectAdapter(preferred, journal, m_timings.detection);
    } catch (const AppError& e) {
        listingFailure = e.message();
    }
    if (!self)
        co_return;
    if (listingFailure) {
        setStatus(LinkStatus::error, *listingFailure);
        throw ObdError(*listingFailure);
    }
    if (found) {
        setStatus(LinkStatus::connecting,
                  ::tr(QStringLiteral("%1 trouvé sur %2"), QStringLiteral("%1 found on %2"))
                      .arg(found->name, found->port));
        // A failure in here needs no handling: connectToPort() has already set the status and
        // reported it, and the exception goes on to the caller.
        co_await connectToPort(found->port, found->baud);
        co_return;
    }
    const QString message =
        ::tr(QStringLiteral(
                 "Aucun adaptateur trouvé.\n• USB : vérifiez qu'il est branché au PC et sur la prise OBD.\n"
                 "• Bluetooth : appairez-le d'abord dans les %1.\n"
                 "• Fermez les autres logiciels OBD, débranchez/rebranchez, puis réessayez."),
             QStringLiteral(
                 "No adapter found.\n• USB: check that it is plugged into the PC and into the OBD port.\n"
                 "• Bluetooth: pair it first in the %1.\n"
                 "• Close other OBD software, unplug/replug, then try again."))
            .arg(platform::bluetoothSettingsPlace());
    setStatus(LinkStatus::error, message);
    // Without a port the report has no duration, so the start time passed here has no effect.
    reportConnection(false, message, std::nullopt, std::chrono::steady_clock::now());
    m_telemetry->logEvent(QStringLiteral("interface_introuvable"));
    throw ObdError(message);
}

// Follows the same path as a real connection: stop the old link, reset the vehicle state, then
// install the new link. A connection attempt still under way sees that m_link has changed and ends
// as interrupted.
QCoro::Task<> AppController::startDemo() {
    QPointer<AppController> self(this);
    m_telemetry->logEvent(QStringLiteral("demo"));
    co_await disconnect();
    if (!self)
        co_return;
    resetVehicleState();
    auto demo = std::make_unique<DemoSimulator>(m_live, nullptr, DemoSimulator::Random{}, m_timings.demo);
    DemoSimulator* simulator = demo.get();
    m_link = std::move(demo);
    m_adapterName = DemoSimulator::adapterName();
    m_protocol = DemoSimulator::protocolName();
    setVehicleIdentity(DemoSimulator::vin(), DemoSimulator::calibrations());
    setTunedStatus(TunedVehicleStatus::fromReply(DemoSimulator::tunedStatus()));
    setStatus(LinkStatus::demo, DemoSimulator::statusMessage());
    // Comes last, so the identity, tuned status and link status are in place before the simulator
    // runs.
    simulator->start();
}
