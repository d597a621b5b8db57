#pragma once

#include "core/app_error.h"
#include "core/json.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "recording/log_object.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

// A log could not be saved. The message says where and why, in the user's language.
class LogWriteError : public AppError {
public:
    using AppError::AppError;
};

// The saved logs of the data folder's Logs and the key they are sealed under:
// writes a finished drive (building, compressing, sealing and writing on a
// worker thread, so a long recording never freezes the window), lists,
// marks as sent and deletes.
class LogStore : public QObject {
    Q_OBJECT
public:
    explicit LogStore(QObject* parent = nullptr);
    // Waits for a key still loading: a worker left running would go on
    // after the store (and, at the end of a test, the test's log) is gone.
    ~LogStore() override;

    // The installed key; nothing means logs are written unsealed. A key still
    // being loaded is waited for.
    const std::optional<LogKey>& key() const;
    void setKey(std::optional<LogKey> key);
    // Reads the key asset (or $QEM_LOG_KEY) on a worker: checking it starts
    // OpenSSL and seals a test message, which the first frame need not wait
    // for. The store signals a change when the key has arrived.
    void loadKey();

    // DataFolder\Logs, created when missing. Throws FolderError.
    static QString folder();
    // Where writeLog writes when given no folder: Logs, or the folder a
    // person chose for this run (qem_diag record --folder).
    void setWriteFolder(std::optional<QString> folder) { m_writeFolder = std::move(folder); }

    // The saved logs, newest first, as of the last reload.
    const QList<LogInfo>& logs() const { return m_logs; }
    // Lists the folder again; a folder that cannot be reached gives no logs.
    void reload();
    // At start: the logs a crash left under their writing name become logs
    // again, and those it cut are kept aside (see recoverLeftParts). Parts
    // written within `minAge` are left to the program writing them.
    void recoverLeftParts(std::chrono::seconds minAge = std::chrono::minutes(1));

    // Writes the drive's log into `folder` (default: the write folder, else
    // DataFolder\Logs; a folder given is made when missing) and
    // reloads the list. Throws LogWriteError; nothing of the log is left
    // behind then, and the caller still holds the drive.
    QCoro::Task<LogInfo> writeLog(DriveLog drive, std::optional<QString> folder = std::nullopt);
    // The same at once, on this thread: for the last moments of the program.
    LogInfo writeLogNow(const DriveLog& drive, std::optional<QString> folder = std::nullopt);

    // Rewrites the log's ".info" with "sent" true and reloads the list.
    // Throws LogWriteError.
    void markSent(const LogInfo& info);
    // Deletes the log's files and reloads the list.
    void deleteLog(const LogInfo& info);
    std::optional<ordered_json> readSummary(const LogInfo& info) const;

signals:
    void changed();

private:
    // Takes the key being loaded, once it is there.
    void adoptLoadedKey() const;

    mutable std::optional<LogKey> m_key;
    mutable std::optional<QFuture<std::optional<LogKey>>> m_keyLoad;
    // Tells a finished load from one that setKey or a newer load replaced.
    int m_keyLoadId = 0;
    // Every load started, replaced or not, for the destructor to wait for.
    QList<QFuture<std::optional<LogKey>>> m_keyLoadsStarted;
    QList<LogInfo> m_logs;
    std::optional<QString> m_writeFolder;
};
