#include "log_store.h"

#include "core/background_pool.h"
#include "core/data_folder.h"
#include "core/texts.h"
#include "recording/log_envelope.h"
#include "recording/logging.h"

#include <QCoroFuture>
#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <variant>

namespace {

// What the worker hands back: the saved log, or where and why it failed.
struct WriteFailure {
    QString path;
    QString reason;
};
using WriteOutcome = std::variant<LogInfo, WriteFailure>;

// A LogFileFailure names the path that failed; for other standard exceptions only the folder is
// known, so that is what the message shows.
WriteOutcome writeOutcome(const DriveLog& drive, const std::optional<LogKey>& key, const QString& folder) {
    try {
        return writeLogFiles(logObject(drive), key, folder);
    } catch (const LogFileFailure& e) {
        return WriteFailure{e.path, e.reason};
    } catch (const std::exception& e) {
        return WriteFailure{folder, QString::fromLocal8Bit(e.what())};
    }
}

LogWriteError writeError(const WriteFailure& failure) {
    return LogWriteError(
        tr(QStringLiteral("Le log n'a pas pu être enregistré (%1 : %2). L'enregistrement est "
                          "gardé : réessayez ou choisissez un autre dossier."),
           QStringLiteral("The log could not be saved (%1: %2). The recording is kept: try "
                          "again or choose another folder."))
            .arg(failure.path, failure.reason));
}

// The folder asked for, or the data folder's Logs; a folder that cannot be
// made fails like a write.
QString targetFolder(const std::optional<QString>& folder) {
    if (folder) {
        // A failure to make it shows as the write's own failure.
        QDir().mkpath(*folder);
        return *folder;
    }
    try {
        return LogStore::folder();
    } catch (const FolderError& e) {
        throw writeError(WriteFailure{QLatin1String(kLogFolder), e.message()});
    }
}

} // namespace

LogStore::LogStore(QObject* parent) : QObject(parent) {}

LogStore::~LogStore() {
    // A load no worker has taken up yet runs here; it takes a few milliseconds.
    for (QFuture<std::optional<LogKey>>& load : m_keyLoadsStarted)
        load.waitForFinished();
}

const std::optional<LogKey>& LogStore::key() const {
    adoptLoadedKey();
    return m_key;
}

// The exchange empties m_keyLoad before the result is fetched, so a load is adopted once and later
// calls return at once. A load still running blocks the calling thread here.
void LogStore::adoptLoadedKey() const {
    // result() runs the load here when no worker has taken it up yet.
    if (m_keyLoad)
        m_key = std::exchange(m_keyLoad, std::nullopt)->result();
}

// Raising the id disowns a running load: if it started as 1 and this makes the id 2, its finished
// handler sees the difference and leaves m_key alone.
void LogStore::setKey(std::optional<LogKey> key) {
    m_keyLoad.reset();
    ++m_keyLoadId;
    m_key = std::move(key);
    emit changed();
}

void LogStore::loadKey() {
    const int id = ++m_keyLoadId;
    m_keyLoad = QtConcurrent::run(&backgroundPool(), [] {
        const CryptoWorkerScope crypto;
        return loadLogKey();
    });
    m_keyLoadsStarted.removeIf([](const auto& load) { return load.isFinished(); });
    m_keyLoadsStarted.append(*m_keyLoad);
    auto* watcher = new QFutureWatcher<std::optional<LogKey>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        if (id != m_keyLoadId)
            return;
        adoptLoadedKey();
        emit changed();
    });
    watcher->setFuture(*m_keyLoad);
}

QString LogStore::folder() {
    return dataFolder(QLatin1String(kLogFolder));
}

void LogStore::reload() {
    try {
        m_logs = listLogs(folder());
    } catch (const FolderError& e) {
        qCWarning(lcRecording) << "logs not listed:" << e.message();
        m_logs.clear();
    }
    emit changed();
}

void LogStore::recoverLeftParts(std::chrono::seconds minAge) {
    try {
        ::recoverLeftParts(folder(), QDateTime::currentDateTime().addSecs(-minAge.count()));
    } catch (const FolderError& e) {
        qCWarning(lcRecording) << "left parts not looked for:" << e.message();
    }
}

QCoro::Task<LogInfo> LogStore::writeLog(DriveLog drive, std::optional<QString> folder) {
    QPointer<LogStore> self(this);
    const QString target = targetFolder(folder ? folder : m_writeFolder);
    std::optional<LogKey> sealKey = m_key;
    if (const auto load = m_keyLoad) {
        // A drive saved right after the start is still sealed.
        sealKey = co_await QFuture<std::optional<LogKey>>(*load);
        if (self)
            sealKey = key();
    }
    // Building the JSON, compressing and sealing an hour of samples takes
    // about a second: a worker does it while the window goes on.
    QFuture<WriteOutcome> work =
        QtConcurrent::run(&backgroundPool(), [drive = std::move(drive), key = std::move(sealKey), target] {
            const CryptoWorkerScope crypto;
            return writeOutcome(drive, key, target);
        });
    const WriteOutcome outcome = co_await work;
    if (const auto* failure = std::get_if<WriteFailure>(&outcome))
        throw writeError(*failure);
    if (self)
        reload();
    co_return std::get<LogInfo>(outcome);
}

LogInfo LogStore::writeLogNow(const DriveLog& drive, std::optional<QString> folder) {
    const WriteOutcome outcome = writeOutcome(drive, key(), targetFolder(folder ? folder : m_writeFolder));
    if (const auto* failure = std::get_if<WriteFailure>(&outcome))
        throw writeError(*failure);
    reload();
    return std::get<LogInfo>(outcome);
}

void LogStore::markSent(const LogInfo& info) {
    try {
        writeInfo(info, true);
    } catch (const LogFileFailure& e) {
        throw LogWriteError(::tr(QStringLiteral("Le log n'a pas pu être marqué comme envoyé (%1 : %2)."),
                                 QStringLiteral("The log could not be marked as sent (%1: %2)."))
                                .arg(e.path, e.reason));
    }
    reload();
}

void LogStore::deleteLog(const LogInfo& info) {
    ::deleteLog(info);
    reload();
}

std::optional<ordered_json> LogStore::readSummary(const LogInfo& info) const {
    return ::readSummary(info);
}
