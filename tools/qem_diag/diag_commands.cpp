#include "diag_commands.h"

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/shop_inbox.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/replay_link.h"
#include "connection/vehicle_connection.h"
#include "connection/vehicle_link.h"
#include "console.h"
#include "core/app_error.h"
#include "core/journals.h"
#include "core/platform.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "diag_json.h"
#include "diagnostics/live_state.h"
#include "link/adapter_discovery.h"
#include "link/obd_error.h"
#include "recording/delivery.h"
#include "recording/formula.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "review/drive_loader.h"
#include "shell/app_controller.h"
#include "vehicle/recalls_service.h"
#include "vehicle/tuned_vehicles.h"
#include "vehicle/vehicle_info_store.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Echoes the controller's status text on stderr each time it changes, so the
// person sees the connection's steps as the window would show them.
class StatusEcho {
public:
    explicit StatusEcho(AppController& controller)
        : m_controller(controller), m_last(controller.connection().statusMessage()) {
        QObject::connect(&controller.changes(), &ChangeNotifier::changed, &m_context, [this] { update(); });
    }

    // Also called directly where the next tick may come too late (the
    // connection's outcome before a command that ends at once).
    void update() {
        if (m_controller.connection().statusMessage() == m_last)
            return;
        m_last = m_controller.connection().statusMessage();
        printMessage(m_last);
    }

    void stop() { QObject::disconnect(&m_context, nullptr, nullptr, nullptr); }
    // A failure whose text the status already showed is not told twice.
    void tellFailure(const QString& text) const {
        if (text != m_last)
            printMessage(text);
    }

private:
    AppController& m_controller;
    QObject m_context;
    QString m_last;
};

QString unexpectedFailure(const char* what) {
    return tr(QStringLiteral("Erreur inattendue : %1"), QStringLiteral("Unexpected error: %1"))
        .arg(QString::fromLocal8Bit(what));
}

int listSerialPorts() {
    writeJson(portsJson(displayOrder(listPorts())), true);
    return kExitSuccess;
}

QCoro::Task<int> detect() {
    const Settings settings = loadSettings();
    const std::optional<QString> preferred =
        settings.lastPort.isEmpty() ? std::nullopt : std::optional(settings.lastPort);
    printMessage(
        tr(QStringLiteral("Recherche de l'adaptateur…"), QStringLiteral("Looking for the adapter…")));
    const std::optional<QString> journal = startJournal(
        QLatin1String(kDetectionJournal), QStringLiteral("QEM Zoro — détection (qem_diag) — %1")
                                              .arg(dateTimeText(std::chrono::system_clock::now())));
    QCoro::Task<std::optional<AdapterInfo>> search = detectAdapter(preferred, journal);
    const std::optional<AdapterInfo> found = co_await std::move(search);
    if (!found)
        throw ObdError(tr(QStringLiteral("Aucun adaptateur trouvé sur les ports série. Étapes : %1"),
                          QStringLiteral("No adapter found on the serial ports. Steps: %1"))
                           .arg(journal.value_or(QStringLiteral("—"))));
    writeJson(adapterJson(*found), true);
    co_return kExitSuccess;
}

// A shop checks a formula here before it ships it in a profile.
int evaluateFormula(const DiagOptions& options) {
    try {
        const double value = evaluate(options.formula, options.replyBytes);
        writeJson({{"value", std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr)}}, true);
        return kExitSuccess;
    } catch (const FormulaError& e) {
        printMessage(e.message());
        return kExitFailure;
    }
}

QCoro::Task<int> listOrImportProfiles(const DiagOptions& options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    // The controller applied the stored language; the command line has the last word.
    applyLanguage(options.language);
    ProfileStore& store = controller->profiles();
    store.loadProfiles();
    if (!options.importFile) {
        writeJson(profilesJson(store), true);
        co_return kExitSuccess;
    }
    try {
        const LogProfile imported = store.importProfile(*options.importFile);
        writeJson({{"imported", profileJsonSummary(store, imported)}}, true);
        printMessage(importedNotice(imported));
    } catch (const ProfileError& e) {
        printMessage(e.message());
        co_return kExitFailure;
    }
    co_return kExitSuccess;
}

bool confirmClearing() {
    printMessage(tr(
        QStringLiteral("Effacer les codes défaut ?\n"
                       "• Moteur à l'ARRÊT, contact mis.\n"
                       "• Efface les codes mémorisés et en attente de tous les calculateurs, l'arrêt sur "
                       "image et les compteurs de ratés.\n"
                       "• Remet à zéro les moniteurs antipollution : il faudra rouler avant un contrôle "
                       "technique.\n"
                       "• Les codes « permanents » ne s'effacent qu'une fois le défaut réparé et vérifié par "
                       "le calculateur.\n"
                       "• Si le défaut est toujours là, le code reviendra.\n"
                       "Tapez « oui » pour confirmer :"),
        QStringLiteral("Clear the trouble codes?\n"
                       "• Engine OFF, ignition ON.\n"
                       "• Clears the stored and pending codes of every module, the freeze frame and the "
                       "misfire counters.\n"
                       "• Resets the emissions monitors: you will need to drive before an inspection.\n"
                       "• “Permanent” codes only clear once the fault is repaired and verified by the "
                       "module.\n"
                       "• If the fault is still there, the code will come back.\n"
                       "Type “yes” to confirm:")));
    const QString answer = readAnswer().value_or(QString()).toLower();
    // Either language's yes: the person may answer in the one they think in.
    return answer == QLatin1String("oui") || answer == QLatin1String("o") || answer == QLatin1String("yes") ||
           answer == QLatin1String("y");
}

QCoro::Task<> connectVehicle(AppController& controller, const DiagOptions& options) {
    if (options.demo) {
        co_await controller.connection().startDemo();
    } else if (options.port) {
        QCoro::Task<> connecting = controller.connectToPort(*options.port);
        co_await std::move(connecting);
    } else {
        co_await controller.connectAutomatically();
    }
}

int describeVehicle(const AppController& controller, const DiagOptions& options) {
    std::optional<QString> port;
    if (!options.demo)
        port = controller.settings().lastPort; // the port the connection just remembered
    writeJson(infoJson(controller, port), true);
    return kExitSuccess;
}

QList<Sig> watchedSignals(const AppController& controller, const DiagOptions& options) {
    if (!options.signalFilter.isEmpty()) {
        for (Sig sig : options.signalFilter)
            if (!controller.live().isSupported(sig))
                printMessage(tr(QStringLiteral("%1 : signal non pris en charge par ce véhicule"),
                                QStringLiteral("%1: signal not supported by this vehicle"))
                                 .arg(sigName(sig)));
        return options.signalFilter;
    }
    QList<Sig> watched;
    for (Sig sig : kAllSignals)
        if (controller.live().isSupported(sig))
            watched << sig;
    return watched;
}

QCoro::Task<int> streamLive(AppController& controller, const DiagOptions& options) {
    LiveLines lines(controller.live(), watchedSignals(controller, options));
    QElapsedTimer clock;
    clock.start();
    QObject context;
    QObject::connect(&controller.changes(), &ChangeNotifier::changed, &context, [&lines, &clock] {
        if (const std::optional<ordered_json> line = lines.take(clock.elapsed()))
            writeJson(*line, false);
    });

    catchInterrupt();
    const std::chrono::milliseconds slice = 20ms;
    // Capped far beyond any real use, so the milliseconds always fit.
    const qint64 limitMs = options.seconds ? qint64(std::min(*options.seconds, 1e9) * 1000) : -1;
    while (!interruptRequested() && (limitMs < 0 || clock.elapsed() < limitMs)) {
        if (controller.connection().status() == LinkStatus::error)
            break;
        co_await QCoro::sleepFor(slice);
    }
    const qint64 elapsed = clock.elapsed();
    // The values that came after the last tick belong to the stream too.
    const std::optional<ordered_json> last = lines.take(elapsed);
    if (last)
        writeJson(*last, false);
    const VehicleLink* link = controller.connection().link();
    writeJson(lines.summary(elapsed, link ? link->pollStats() : std::nullopt), false);
    // The connection was lost: the poll loop gave up.
    if (controller.connection().status() == LinkStatus::error)
        throw ObdError(controller.connection().statusMessage());
    co_return kExitSuccess;
}

// A recorded drive through the replay link instead of a car: one line per
// sample, "t" at the drive's time, at its pace times the speed (0: at once).
// No controller: nothing records, reports or asks the backend.
QCoro::Task<int> replayLive(const DiagOptions& options) {
    QCoro::Task<LoadedDrive> loading = loadDrive(*options.replayLog, options.keyFile.value_or(QString()));
    const LoadedDrive loaded = co_await std::move(loading);
    if (!loaded.wholeDrive())
        throw AppError(loaded.problem);
    const std::shared_ptr<const Drive> drive = loaded.drive;
    if (drive->t.empty())
        throw AppError(tr(QStringLiteral("Ce trajet n'a aucun échantillon à rejouer."),
                          QStringLiteral("This drive has no sample to replay.")));
    QList<Sig> watched = options.signalFilter;
    if (watched.isEmpty()) {
        for (Sig sig : kAllSignals)
            if (const std::optional<std::size_t> index = drive->channelIndex(sigName(sig))) {
                const std::vector<double>& values = drive->channels[*index].values;
                if (std::any_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
                    watched << sig;
            }
    }
    LiveState live;
    ReplayLink link(drive, live);
    LiveLines lines(live, watched);
    const auto driveMs = [&drive](double t) {
        return qint64(std::llround((t - drive->t.front()) * 1000));
    };
    link.setSampleListener([&](std::size_t index) {
        if (const std::optional<ordered_json> line = lines.take(qint64(std::llround(drive->t[index] * 1000))))
            writeJson(*line, false);
    });
    catchInterrupt();
    if (options.replaySpeed == 0) {
        link.start();
        link.advanceTo(link.endTime());
    } else {
        link.setSpeed(options.replaySpeed);
        QElapsedTimer clock;
        clock.start();
        const qint64 limitMs = options.seconds ? qint64(std::min(*options.seconds, 1e9) * 1000) : -1;
        link.start();
        while (link.isPlaying() && !interruptRequested() && (limitMs < 0 || clock.elapsed() < limitMs))
            co_await QCoro::sleepFor(20ms);
        link.pause();
    }
    writeJson(lines.summary(driveMs(link.position())), false);
    co_return kExitSuccess;
}

QCoro::Task<int> readCodes(AppController& controller) {
    co_await controller.codes().read();
    if (controller.codes().message())
        throw ObdError(*controller.codes().message());
    if (!controller.codes().lastScan())
        throw ObdError(
            tr(QStringLiteral("Lecture des codes impossible"), QStringLiteral("Unable to read codes")));
    writeJson(codesJson(*controller.codes().lastScan(), controller.codes().freezeFrame(),
                        controller.connection().vin()),
              true);
    co_return kExitSuccess;
}

QCoro::Task<int> clearCodes(AppController& controller) {
    const bool cleared = co_await controller.codes().clear();
    ordered_json result{{"cleared", cleared}, {"codes", nullptr}};
    if (controller.codes().lastScan())
        result["codes"] = codesJson(*controller.codes().lastScan(), controller.codes().freezeFrame(),
                                    controller.connection().vin());
    writeJson(result, true);
    if (!cleared)
        throw ObdError(controller.codes().message().value_or(
            tr(QStringLiteral("Effacement refusé."), QStringLiteral("Clearing refused."))));
    printMessage(tr(QStringLiteral("Codes effacés."), QStringLiteral("Codes cleared.")));
    // Cleared, but the reading that follows failed: worth knowing, not a failure.
    if (controller.codes().message())
        printMessage(*controller.codes().message());
    co_return kExitSuccess;
}

QString noKeyWarning() {
    return tr(QStringLiteral("Clé QEM non installée : les logs ne sont pas chiffrés."),
              QStringLiteral("QEM key not installed: logs are not encrypted."));
}

// The drive could not be written: asks for another folder on stdin, as long
// as the person answers, and writes it there. Nothing when they give up; the
// drive is then lost, and said to be.
QCoro::Task<std::optional<LogInfo>> saveWhereTheUserSays(AppController& controller, QString failure) {
    for (;;) {
        printMessage(failure);
        printMessage(tr(QStringLiteral("Dossier où écrire le log (Entrée pour abandonner) :"),
                        QStringLiteral("Folder to write the log to (Enter to give up):")));
        const std::optional<QString> answer = readAnswer();
        if (!answer || answer->isEmpty())
            break;
        try {
            QCoro::Task<QList<LogInfo>> saving = controller.recorder().saveUnsaved(*answer);
            const QList<LogInfo> saved = co_await std::move(saving);
            if (!saved.isEmpty())
                co_return saved.front();
            break;
        } catch (const LogWriteError& e) {
            failure = e.message();
        }
    }
    printMessage(tr(QStringLiteral("Log non enregistré : l'enregistrement de ce trajet est perdu."),
                    QStringLiteral("Log not saved: the recording of this drive is lost.")));
    co_return std::nullopt;
}

// Records as the REC button does, for the given time (or until Ctrl+C or the
// loss of the link), then saves the log and prints its entry.
QCoro::Task<int> recordDrive(AppController& controller, const DiagOptions& options) {
    std::optional<LogProfile> profile;
    if (options.profileId) {
        const LogProfile* found = controller.profiles().profileById(*options.profileId);
        if (!found)
            throw ObdError(tr(QStringLiteral("Profil inconnu : %1 (« qem_diag profiles » les liste)"),
                              QStringLiteral("Unknown profile: %1 (“qem_diag profiles” lists them)"))
                               .arg(*options.profileId));
        profile = *found;
    }
    if (!controller.logs().key())
        printMessage(noKeyWarning());
    if (options.folder)
        controller.logs().setWriteFolder(*options.folder);
    // From here a signal ends the drive and saves it, even one that comes while it starts.
    catchInterrupt();
    QCoro::Task<> starting = controller.recorder().startRecording(profile);
    co_await std::move(starting);
    if (!controller.recorder().isRecording())
        throw ObdError(tr(QStringLiteral("L'enregistrement n'a pas pu démarrer."),
                          QStringLiteral("The recording could not start.")));
    printMessage(tr(QStringLiteral("Enregistrement « %1 »…"), QStringLiteral("Recording “%1”…"))
                     .arg(controller.recorder().profile()->name));

    const auto limit = std::chrono::milliseconds(qint64(std::min(*options.seconds, 1e9) * 1000));
    bool markerPlaced = !options.marker.has_value();
    while (!interruptRequested() && controller.recorder().elapsed() < limit &&
           controller.connection().status() != LinkStatus::error) {
        if (!markerPlaced && controller.recorder().elapsed() >= limit / 2) {
            controller.recorder().addMarker(*options.marker);
            markerPlaced = true;
        }
        co_await QCoro::sleepFor(20ms);
    }
    if (!markerPlaced)
        controller.recorder().addMarker(*options.marker);
    const bool lost = controller.connection().status() == LinkStatus::error;
    const QString lostMessage = controller.connection().statusMessage();
    std::optional<LogInfo> saved;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<LogInfo>> stopping = controller.recorder().stopRecording();
        saved = co_await std::move(stopping);
    } catch (const LogWriteError& e) {
        failure = e.message();
    }
    if (failure) {
        QCoro::Task<std::optional<LogInfo>> saving = saveWhereTheUserSays(controller, *failure);
        saved = co_await std::move(saving);
        if (!saved)
            co_return kExitFailure;
    }
    if (!saved)
        throw ObdError(
            tr(QStringLiteral("Aucun log n'a été enregistré."), QStringLiteral("No log was saved.")));
    writeJson(toJson(*saved), true);
    printMessage(tr(QStringLiteral("Log enregistré : %1"), QStringLiteral("Log saved: %1")).arg(saved->path));
    if (lost)
        throw ObdError(lostMessage);
    co_return kExitSuccess;
}

QCoro::Task<int> listSavedLogs(const DiagOptions& options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    applyLanguage(options.language);
    const LogStore& logs = controller->logs();
    ordered_json list = ordered_json::array();
    for (const LogInfo& info : logs.logs())
        list.push_back(toJson(info));
    QString folder;
    try {
        folder = LogStore::folder();
    } catch (const AppError& e) {
        printMessage(e.message());
    }
    writeJson(ordered_json{{"folder", folder.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(folder))},
                           {"key", logs.key() ? ordered_json(utf8(logs.key()->kid)) : ordered_json(nullptr)},
                           {"logs", std::move(list)}},
              true);
    if (!logs.key())
        printMessage(noKeyWarning());
    co_return kExitSuccess;
}

// The VIN's record as the details dialog shows it, read from Vehicules when it
// was decoded before, so it also works offline; with --recalls, the recalls
// and bulletins of its make, model and year (their cache is kept 7 days); with
// --shop, whether QEM tuned the car. A part that fails is null and the exit
// code 1: a script still gets the others.
QCoro::Task<int> describeVin(const DiagOptions& options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    applyLanguage(options.language);
    // Without a window there is no start-up gate: the saved session is restored here.
    if (options.shop)
        co_await controller->restoreSessionAtStart();
    VehicleInfo info;
    try {
        QCoro::Task<VehicleInfo> decoding = controller->vehicleInfo().decodeVin(options.vin);
        info = co_await std::move(decoding);
    } catch (const AppError& e) {
        printMessage(tr(QStringLiteral("Impossible de récupérer la fiche : %1."),
                        QStringLiteral("Unable to retrieve the vehicle record: %1."))
                         .arg(e.message()));
        co_return kExitFailure;
    }
    ordered_json result = vehicleJson(options.vin, info);
    int exitCode = kExitSuccess;
    if (info.isEmpty()) {
        printMessage(tr(
            QStringLiteral("Ce VIN n'est pas dans la base américaine (véhicule non destiné au marché US ?)."),
            QStringLiteral("This VIN is not in the US database (vehicle not built for the US market?).")));
        if (const std::optional<QString> note = info.decodeNote())
            printMessage(
                tr(QStringLiteral("Remarque vPIC : %1"), QStringLiteral("vPIC note: %1")).arg(*note));
        exitCode = kExitFailure;
    } else if (options.recalls) {
        std::optional<QString> failure;
        if (info.make().isEmpty() || info.model().isEmpty() || info.year().isEmpty()) {
            failure = tr(QStringLiteral("marque / modèle / année inconnus"),
                         QStringLiteral("make / model / year unknown"));
        } else {
            try {
                QCoro::Task<RecallsAndBulletins> fetching = controller->recalls().fetchRecallsAndBulletins(
                    info.make(), info.model(), info.year(), false);
                addRecallsJson(result, co_await std::move(fetching));
            } catch (const AppError& e) {
                failure = e.message();
            }
        }
        if (failure) {
            result["recalls"] = nullptr;
            result["bulletins"] = nullptr;
            printMessage(tr(QStringLiteral("Impossible de récupérer les rappels et bulletins : %1."),
                            QStringLiteral("Unable to retrieve the recalls and bulletins: %1."))
                             .arg(*failure));
            exitCode = kExitFailure;
        }
    }
    // The shop knows cars the US database does not (a European car): asked whatever the record says.
    if (options.shop) {
        try {
            QCoro::Task<std::optional<TunedVehicleStatus>> asking =
                controller->tuned().lookUp(options.vin, {});
            const std::optional<TunedVehicleStatus> status = co_await std::move(asking);
            result["shop"] = shopJson(status, controller->session().isStaff());
        } catch (const AppError& e) {
            result["shop"] = nullptr;
            printMessage(tr(QStringLiteral("Impossible d'interroger la base QEM : %1."),
                            QStringLiteral("Unable to ask the QEM database: %1."))
                             .arg(e.message()));
            exitCode = kExitFailure;
        }
    }
    writeJson(result, true);
    co_return exitCode;
}

QCoro::Task<int> runOnVehicle(AppController& controller, const DiagOptions& options, StatusEcho& echo) {
    QCoro::Task<> connecting = connectVehicle(controller, options);
    co_await std::move(connecting);
    echo.update();
    switch (options.command) {
    case DiagCommand::info:
        co_return describeVehicle(controller, options);
    case DiagCommand::live: {
        QCoro::Task<int> streaming = streamLive(controller, options);
        co_return co_await std::move(streaming);
    }
    case DiagCommand::codes:
        co_return co_await readCodes(controller);
    case DiagCommand::clear:
        co_return co_await clearCodes(controller);
    case DiagCommand::record: {
        QCoro::Task<int> recording = recordDrive(controller, options);
        co_return co_await std::move(recording);
    }
    case DiagCommand::ports:
    case DiagCommand::detect:
    case DiagCommand::formula:
    case DiagCommand::profiles:
    case DiagCommand::logs:
    case DiagCommand::vehicle:
    case DiagCommand::account:
    case DiagCommand::send:
    case DiagCommand::inbox:
        break;
    }
    co_return kExitUsage;
}

// Connects as the program does, runs the command and always disconnects, so
// the adapter is released whatever happened.
QCoro::Task<int> withVehicle(const DiagOptions& options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    // The controller applied the stored language; the command line has the last word.
    applyLanguage(options.language);
    // A settings file that could not be used is told here as the window tells it.
    if (const auto notice = controller->takePendingNotice())
        printMessage(*notice);
    StatusEcho echo(*controller);

    int code = kExitFailure;
    std::optional<QString> failure;
    try {
        QCoro::Task<int> running = runOnVehicle(*controller, options, echo);
        code = co_await std::move(running);
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = unexpectedFailure(e.what());
    }
    echo.stop();
    if (failure) {
        echo.tellFailure(*failure);
        code = kExitFailure;
    }
    co_await controller->connection().disconnect();
    co_return code;
}

ordered_json accountStatus(AppController& controller) {
    const std::optional<AccountInfo>& account = controller.session().account();
    const auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(text));
    };
    return {{"configured", controller.backend().isConfigured()},
            {"signedIn", account.has_value()},
            {"email", account ? textOrNull(account->email) : ordered_json(nullptr)},
            {"name", account ? textOrNull(account->name) : ordered_json(nullptr)},
            {"staff", account && account->isAdmin}};
}

// The account of the program: the same session file and protected token.
QCoro::Task<int> runAccount(DiagOptions options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    // Without a window there is no start-up gate: the saved session is restored here.
    co_await controller->restoreSessionAtStart();
    applyLanguage(options.language);
    AccountSession& session = controller->session();
    switch (options.accountAction) {
    case AccountAction::status:
        break;
    case AccountAction::logout:
        co_await controller->signOut();
        break;
    case AccountAction::login: {
        if (!controller->backend().isConfigured()) {
            printMessage(tr(QStringLiteral("Serveur QEM non configuré : pas de compte possible."),
                            QStringLiteral("No QEM server configured: no account possible.")));
            co_return kExitFailure;
        }
        const QString password = readAnswer().value_or(QString());
        try {
            co_await session.signIn(*options.email, password);
        } catch (const AppError& e) {
            printMessage(e.message());
            co_return kExitFailure;
        }
        printMessage(
            tr(QStringLiteral("Connecté : %1"), QStringLiteral("Signed in: %1")).arg(*options.email));
        break;
    }
    }
    writeJson(accountStatus(*controller), true);
    co_return kExitSuccess;
}

// The saved log a person named: its path, or its file name in Logs.
std::optional<LogInfo> savedLogNamed(const QList<LogInfo>& logs, const QString& name) {
    const QFileInfo given(name);
    const bool bareName = given.fileName() == name;
    for (const LogInfo& log : logs) {
        const QFileInfo file(log.path);
        if (bareName ? file.fileName() == name : file.absoluteFilePath() == given.absoluteFilePath())
            return log;
    }
    return std::nullopt;
}

// Delivers a saved log as the send buttons do, with the saved session
// restored, so a signed-in account uploads and announces it.
QCoro::Task<int> sendSavedLog(DiagOptions options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    co_await controller->restoreSessionAtStart();
    applyLanguage(options.language);
    const std::optional<LogInfo> log = savedLogNamed(controller->logs().logs(), options.logFile);
    if (!log) {
        printMessage(tr(QStringLiteral("Log introuvable : %1 (« qem_diag logs » les liste)"),
                        QStringLiteral("Log not found: %1 (“qem_diag logs” lists them)"))
                         .arg(options.logFile));
        co_return kExitFailure;
    }
    const bool direct = controller->backend().isUsable();
    if (!direct && !options.message.isEmpty())
        printMessage(
            tr(QStringLiteral("Aucun compte QEM connecté : envoi par mail, sans la description."),
               QStringLiteral("No QEM account signed in: sending by e-mail, without the description.")));
    printMessage(tr(QStringLiteral("Envoi de %1…"), QStringLiteral("Sending %1…"))
                     .arg(QFileInfo(log->path).fileName()));
    QCoro::Task<DeliveryOutcome> delivering = controller->delivery().deliverLog(*log, options.message);
    const DeliveryOutcome outcome = co_await std::move(delivering);
    // The delivery's event leaves now: this process ends before the next flush.
    QCoro::Task<> flushing = controller->telemetry().flushEvents();
    co_await std::move(flushing);

    writeJson(
        ordered_json{{"result", utf8(deliveryResultText(outcome.result))},
                     {"log", utf8(QDir::toNativeSeparators(log->path))},
                     {"sent", outcome.markedSent},
                     {"directError", outcome.lastDirectError ? ordered_json(utf8(*outcome.lastDirectError))
                                                             : ordered_json(nullptr)}},
        true);
    if (const std::optional<DeliveryNotice> notice = deliveryNotice(outcome))
        printMessage(notice->text);
    else
        printMessage(tr(QStringLiteral("Le mail est prêt avec le fichier joint."),
                        QStringLiteral("The e-mail is ready with the file attached.")));
    co_return outcome.result == DeliveryResult::manual ? kExitFailure : kExitSuccess;
}

ordered_json inboxRow(const ShopInbox& inbox, const InboxReport& report) {
    const auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(text));
    };
    return {{"id", report.id},
            {"date", textOrNull(report.createdAt.toLocalTime().toString(Qt::ISODate))},
            {"customer", textOrNull(report.customerName)},
            {"email", textOrNull(report.customerEmail)},
            {"vin", textOrNull(report.vin)},
            {"vehicle", textOrNull(report.vehicleTitle)},
            {"message", textOrNull(report.message)},
            {"status", utf8(report.status)},
            {"summary", report.summary},
            {"downloaded", inbox.isDownloaded(report.id)}};
}

// A copy of `file` in `folder` under its own name, or "name (2)…" when that
// is taken: nothing there is ever replaced.
std::optional<QString> copyWithoutReplacing(const QString& file, const QString& folder) {
    if (!QDir().mkpath(folder))
        return std::nullopt;
    QFile source(file);
    QTemporaryFile copy(folder + QStringLiteral("/.copy-XXXXXX.part"));
    if (!source.open(QIODevice::ReadOnly) || !copy.open())
        return std::nullopt;
    while (!source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty() || copy.write(block) != block.size())
            return std::nullopt;
    }
    if (!copy.flush())
        return std::nullopt;
    copy.close();
    const QFileInfo info(file);
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? info.fileName()
                   : QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
        const QString target = QDir(folder).absoluteFilePath(name);
        switch (platform::moveWithoutReplacing(copy.fileName(), target)) {
        case platform::FileMove::moved:
            copy.setAutoRemove(false);
            return target;
        case platform::FileMove::targetExists:
            continue;
        case platform::FileMove::failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The shop's inbox for a staff account: the list, or one report's log.
QCoro::Task<int> runInbox(DiagOptions options) {
    auto controller = std::make_unique<AppController>();
    co_await controller->waitInitialised();
    co_await controller->restoreSessionAtStart();
    applyLanguage(options.language);
    const std::optional<AccountInfo>& account = controller->session().account();
    if (!controller->backend().isUsable() || !account) {
        printMessage(tr(QStringLiteral("Aucun compte QEM connecté (« qem_diag account login »)."),
                        QStringLiteral("No QEM account signed in (“qem_diag account login”).")));
        co_return kExitFailure;
    }
    if (!account->isAdmin) {
        printMessage(tr(QStringLiteral("Réservé à l'équipe QEM : ce compte est un compte client."),
                        QStringLiteral("QEM staff only: this is a customer account.")));
        co_return kExitFailure;
    }
    ShopInbox inbox(controller->backend());
    inbox.setStaff(true);
    inbox.setStatusFilter(options.inboxStatus);
    if (options.inboxStatus.isEmpty())
        inbox.loadKept();
    QCoro::Task<> refreshing = inbox.refresh();
    co_await std::move(refreshing);
    while (!inbox.problem() && inbox.hasMore() &&
           !(options.downloadId && inbox.report(*options.downloadId))) {
        QCoro::Task<> more = inbox.loadMore();
        co_await std::move(more);
    }
    if (inbox.problem())
        printMessage(*inbox.problem());
    if (!options.downloadId) {
        if (inbox.problem() && inbox.reports().isEmpty())
            co_return kExitFailure;
        ordered_json rows = ordered_json::array();
        for (const InboxReport& report : inbox.reports())
            rows.push_back(inboxRow(inbox, report));
        writeJson(ordered_json{{"reports", std::move(rows)}, {"new", inbox.newCount()}}, true);
        co_return kExitSuccess;
    }
    const qint64 id = *options.downloadId;
    if (!inbox.report(id)) {
        printMessage(
            tr(QStringLiteral("Rapport introuvable : %1"), QStringLiteral("Report not found: %1")).arg(id));
        co_return kExitFailure;
    }
    QString path;
    // Ctrl+C cancels the download (nothing is left of it); progress by tenths.
    catchInterrupt();
    QTimer watch;
    watch.setInterval(100);
    int tenthsTold = 0;
    QObject::connect(&watch, &QTimer::timeout, &inbox, [&inbox, &tenthsTold, id] {
        if (interruptRequested())
            inbox.cancelDownload(id);
        const auto [received, total] = inbox.downloadProgress(id);
        const int tenths = total > 0 ? int(received * 10 / total) : 0;
        if (tenths > tenthsTold && tenths < 10) {
            tenthsTold = tenths;
            printMessage(QStringLiteral("%1 %").arg(tenths * 10));
        }
    });
    watch.start();
    try {
        if (!inbox.isDownloaded(id))
            printMessage(tr(QStringLiteral("Téléchargement du log du rapport %1…"),
                            QStringLiteral("Downloading the log of report %1…"))
                             .arg(id));
        QCoro::Task<QString> fetching = inbox.openReport(id);
        path = co_await std::move(fetching);
    } catch (const AppError& e) {
        printMessage(e.message());
        co_return kExitFailure;
    }
    watch.stop();
    const std::optional<QString> copy = copyWithoutReplacing(path, options.outFolder);
    if (!copy) {
        printMessage(tr(QStringLiteral("Copie impossible dans %1."), QStringLiteral("Cannot copy into %1."))
                         .arg(QDir::toNativeSeparators(options.outFolder)));
        co_return kExitFailure;
    }
    writeJson(ordered_json{{"id", id},
                           {"log", utf8(QDir::toNativeSeparators(path))},
                           {"copy", utf8(QDir::toNativeSeparators(*copy))}},
              true);
    co_return kExitSuccess;
}

} // namespace

QCoro::Task<int> runCommand(DiagOptions options) {
    try {
        switch (options.command) {
        case DiagCommand::ports:
            co_return listSerialPorts();
        case DiagCommand::detect:
            co_return co_await detect();
        case DiagCommand::formula:
            co_return evaluateFormula(options);
        case DiagCommand::profiles:
            co_return co_await listOrImportProfiles(options);
        case DiagCommand::logs:
            co_return co_await listSavedLogs(options);
        case DiagCommand::vehicle:
            co_return co_await describeVin(options);
        case DiagCommand::account:
            co_return co_await runAccount(options);
        case DiagCommand::send:
            co_return co_await sendSavedLog(options);
        case DiagCommand::inbox:
            co_return co_await runInbox(options);
        case DiagCommand::clear:
            if (!options.yes && !confirmClearing()) {
                printMessage(tr(QStringLiteral("Effacement annulé."), QStringLiteral("Clearing cancelled.")));
                co_return kExitFailure;
            }
            break;
        case DiagCommand::live:
            if (options.replayLog)
                co_return co_await replayLive(options);
            break;
        case DiagCommand::info:
        case DiagCommand::codes:
        case DiagCommand::record:
            break;
        }
    } catch (const AppError& e) {
        printMessage(e.message());
        co_return kExitFailure;
    }
    QCoro::Task<int> running = withVehicle(options);
    co_return co_await std::move(running);
}
