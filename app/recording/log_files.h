#pragma once

#include "core/json.h"
#include "core/secure_random.h"
#include "recording/log_key.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

inline constexpr auto kLogFolder = "Logs";
inline constexpr auto kLogExtension = ".qemlog";
inline constexpr auto kInfoSuffix = ".info";
inline constexpr auto kSummarySuffix = ".bilan.json";
// A log being written has a hidden name ending so until it is whole.
inline constexpr auto kPartSuffix = ".part";
// Where a log cut short by a crash is kept aside, in the logs' folder.
inline constexpr auto kIncompleteFolder = "incomplets";
// A file name without a usable VIN says "vehicule" in its place.
inline constexpr auto kNoVinName = "vehicule";
// ".info" and ".bilan.json" files are read up to these sizes.
inline constexpr qsizetype kMaxInfoFileSize = 64 * 1024;
inline constexpr qsizetype kMaxSummaryFileSize = 16 * 1024 * 1024;

// What the logs list shows of one saved log, kept beside it in its ".info".
struct LogInfo {
    QString path;   // the ".qemlog" file
    QDateTime date; // local start of the recording
    QString profile;
    double durationS = 0;
    std::optional<QString> vin;
    int dtcCount = 0;
    bool encrypted = false;
    bool sent = false;
    bool operator==(const LogInfo&) const = default;
};

// The ".info" object: {"date", "profile", "durationS", "vin", "dtcCount",
// "encrypted", "sent"}, "sent" replaced by `sent` when given.
ordered_json infoJson(const LogInfo& info, std::optional<bool> sent = std::nullopt);
// The same with "path" first, for tools.
ordered_json toJson(const LogInfo& info);

// An ".info" file's content read into `info` (whose path and fall-back date
// are kept): false, changing nothing, when it is not a JSON object. Members of
// the wrong type take their defaults; a date that does not read keeps the
// fall-back; "encrypted" and "sent" are true only when they are the literal true.
bool readInfo(const QByteArray& content, LogInfo& info);

// "QEM_{VIN}_{yyyyMMdd}_{HHmmss}" for a recording started at `start` (local).
// The VIN goes into the name only when it is 17 digits or upper-case letters
// (what the car sends may hold characters file systems refuse); otherwise
// "vehicule" stands in its place.
QString logBaseName(const std::optional<QString>& vin, const QDateTime& start);

// A file of a log could not be written. `reason` is the system's text.
class LogFileFailure : public std::runtime_error {
public:
    LogFileFailure(QString path, QString reason);
    QString path;
    QString reason;
};

// Writes a log object into `folder` as its envelope (sealed under `key`, plain
// without), its ".info" and its ".bilan.json", and returns its LogInfo. The
// envelope goes to a new name: never over an existing log, with "_2", "_3"…
// after the stamp when the name is taken. A failure of the envelope or of the
// ".info" leaves neither behind and throws LogFileFailure (SealError when the
// cryptography library fails); the summary is written when possible.
// Safe on a worker thread: it touches nothing shared.
LogInfo writeLogFiles(const ordered_json& log, const std::optional<LogKey>& key, const QString& folder,
                      const RandomBytes& random = secureRandomBytes);

// What became of the parts a crash left behind.
struct PartsRecovery {
    QList<LogInfo> recovered; // whole envelopes, now logs with their ".info"
    QStringList setAside;     // cut ones, moved into the "incomplets" sub-folder
};

// Finds the envelopes of `folder` left under their hidden writing name by a
// program that ended between writing and naming them (last written before
// `writtenBefore`, so not a writer's at work). A whole one becomes a log under
// the first free name, its ".info" rebuilt (from its content when plain, from
// its name when sealed); a cut one is kept aside, never deleted.
PartsRecovery recoverLeftParts(const QString& folder, const QDateTime& writtenBefore);

// Rewrites a log's ".info" from `info`, "sent" replaced when given. Throws
// LogFileFailure.
void writeInfo(const LogInfo& info, std::optional<bool> sent = std::nullopt);

// Every ".qemlog" of `folder` (not its sub-folders), newest first. A log
// whose ".info" is missing or unreadable is listed all the same: dated by its
// file, profile "—", and encrypted unless its envelope says it is plain. A
// folder that cannot be read gives nothing.
QList<LogInfo> listLogs(const QString& folder);

// Deletes a log's ".qemlog", ".info" and ".bilan.json"; failures are ignored.
void deleteLog(const LogInfo& info);

// The log's decoded ".bilan.json", or nothing when it is missing or unreadable.
std::optional<ordered_json> readSummary(const LogInfo& info);
