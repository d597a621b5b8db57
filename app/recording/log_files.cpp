#include "log_files.h"

#include "core/file_move.h"
#include "core/json_reader.h"
#include "core/regular_file.h"
#include "core/time_text.h"
#include "diagnostics/vehicle_identity.h"
#include "recording/log_envelope.h"
#include "recording/logging.h"
#include "recording/report_summary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Enough for every recording of one vehicle started within the same second.
constexpr int kMaxNameSuffix = 999;
// A left part is opened up to this size to check it: days of recording.
constexpr qsizetype kMaxLogPayloadSize = qsizetype(1) << 30;
// A part left by a writer that ended: a drive of several hours stays far below this.
constexpr qsizetype kMaxPartFileSize = qsizetype(512) * 1024 * 1024;

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const ordered_json* member(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> textMember(const ordered_json& object, const char* key) {
    const ordered_json* value = member(object, key);
    return value && value->is_string() ? std::optional(fromUtf8(value->get_ref<const std::string&>()))
                                       : std::nullopt;
}

double numberMember(const ordered_json& object, const char* key) {
    const ordered_json* value = member(object, key);
    if (!value || !value->is_number())
        return 0;
    const double number = value->get<double>();
    return std::isfinite(number) ? number : 0;
}

int codeCount(const ordered_json& scan) {
    std::size_t count = 0;
    for (const char* kind : {"stored", "pending", "permanent"})
        if (const ordered_json* list = member(scan, kind); list && list->is_array())
            count += list->size();
    return int(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

// Flushed before the commit: QSaveFile (Qt 6.4) commits a file whose buffered
// bytes could not be written (a full disk) and leaves it empty.
void saveFile(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush() ||
        !file.commit())
        throw LogFileFailure(path, file.errorString());
}

QByteArray readAtMost(const QString& path, qsizetype limit, bool* ok = nullptr) {
    RegularFileRead file = readRegularFile(path, limit);
    if (ok)
        *ok = file.ok();
    return std::move(file.bytes);
}

// The envelope under a name of its own: written in full and synced under a
// private name, then moved to the first free one. The move never replaces an
// existing file (QFile::rename would copy over a log another program created
// since it looked), so a log is never overwritten; a name taken meanwhile
// sends it to the next suffix.
QString storeEnvelope(const QString& folder, const QString& base, const QByteArray& envelope,
                      const RandomBytes& random) {
    // The private name says how long the envelope is, so that a part left
    // behind by a crash can be told whole or cut when found again.
    const QString part = folder + QStringLiteral("/.") + base + u'-' +
                         QString::fromLatin1(random(6).toHex()) + u'.' + QString::number(envelope.size()) +
                         QLatin1String(kPartSuffix);
    try {
        saveFile(part, envelope);
    } catch (const LogFileFailure& e) {
        // The user knows the log by its name, never by the hidden one it is written under.
        throw LogFileFailure(QDir::toNativeSeparators(folder + u'/' + base + QLatin1String(kLogExtension)),
                             e.reason);
    }
    for (int suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
        const QString name = folder + u'/' + base +
                             (suffix == 1 ? QString() : QStringLiteral("_%1").arg(suffix)) +
                             QLatin1String(kLogExtension);
        QString reason;
        switch (moveWithoutReplacing(part, name, &reason)) {
        case MoveOutcome::moved:
            return QDir::toNativeSeparators(name);
        case MoveOutcome::nameTaken:
            continue;
        case MoveOutcome::failed:
            QFile::remove(part);
            throw LogFileFailure(QDir::toNativeSeparators(name), reason);
        }
    }
    QFile::remove(part);
    throw LogFileFailure(QDir::toNativeSeparators(folder + u'/' + base + QLatin1String(kLogExtension)),
                         QStringLiteral("every name of this second is taken"));
}

// What the list shows of a log object (not sealed, no path).
LogInfo infoOfLog(const ordered_json& log) {
    const std::optional<QString> createdAt = textMember(log, "createdAt");
    const std::optional<QDateTime> start = createdAt ? parseLocalIso(*createdAt) : std::nullopt;
    LogInfo info;
    info.date = start.value_or(QDateTime::currentDateTime());
    const ordered_json* profile = member(log, "profile");
    info.profile = profile ? textMember(*profile, "name").value_or(QString()) : QString();
    info.durationS = numberMember(log, "durationS");
    const ordered_json* vehicle = member(log, "vehicle");
    info.vin = vehicle ? textMember(*vehicle, "vin") : std::nullopt;
    const ordered_json* dtcEnd = member(log, "dtcEnd");
    info.dtcCount = dtcEnd ? codeCount(*dtcEnd) : 0;
    return info;
}

// A part's private name: ".{base}-{12 hex digits}[.{length}].part".
struct PartName {
    QString base;
    std::optional<qsizetype> length;
};

std::optional<PartName> parsePartName(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(QEM_.+)-[0-9a-f]{12}(?:\\.([0-9]{1,12}))?\\.part$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    PartName name{match.captured(1), std::nullopt};
    if (match.hasCaptured(2))
        name.length = match.captured(2).toLongLong();
    return name;
}

// The date and VIN a log's name holds: what is known of a sealed log without its key.
LogInfo infoOfName(const QString& base, const QDateTime& fallback) {
    LogInfo info;
    info.profile = QStringLiteral("—");
    const QStringList fields = base.split(u'_');
    info.date = fields.size() >= 4
                    ? QDateTime::fromString(fields[2] + fields[3], QStringLiteral("yyyyMMddHHmmss"))
                    : QDateTime();
    if (!info.date.isValid())
        info.date = fallback;
    if (fields.size() >= 2 && isCompleteVin(fields[1]))
        info.vin = fields[1];
    return info;
}

// A part is whole when a plain one opens, or a sealed one has the length its
// name announces (parts of older versions, which announce none, when their
// layout holds together).
std::optional<LogInfo> wholePartInfo(const QByteArray& envelope, const PartName& name,
                                     const QDateTime& fallback) {
    const std::optional<EnvelopeParts> parts = splitEnvelope(envelope);
    if (!parts)
        return std::nullopt;
    if (parts->form == EnvelopeForm::plain) {
        const std::optional<QByteArray> payload = gunzip(parts->body, kMaxLogPayloadSize);
        if (!payload)
            return std::nullopt;
        const std::optional<ordered_json> log =
            readJson(*payload, JsonLimits{std::size_t(kMaxLogPayloadSize)});
        if (!log || !log->is_object())
            return std::nullopt;
        return infoOfLog(*log);
    }
    if (name.length ? envelope.size() != *name.length : parts->body.size() <= kTagSize)
        return std::nullopt;
    LogInfo info = infoOfName(name.base, fallback);
    info.encrypted = true;
    return info;
}

// Moves a file to the first free name "{stem}[_n]{extension}" in `folder`;
// the name taken, or nothing when it could not move.
std::optional<QString> moveToFreeName(const QString& from, const QString& folder, const QString& stem,
                                      const QString& extension) {
    for (int suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
        const QString name =
            folder + u'/' + stem + (suffix == 1 ? QString() : QStringLiteral("_%1").arg(suffix)) + extension;
        QString reason;
        switch (moveWithoutReplacing(from, name, &reason)) {
        case MoveOutcome::moved:
            return name;
        case MoveOutcome::nameTaken:
            continue;
        case MoveOutcome::failed:
            qCWarning(lcRecording).noquote() << "left part not moved:" << from << reason;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

LogFileFailure::LogFileFailure(QString failedPath, QString failureReason)
    : std::runtime_error((failedPath + QStringLiteral(": ") + failureReason).toStdString()),
      path(std::move(failedPath)), reason(std::move(failureReason)) {}

ordered_json infoJson(const LogInfo& info, std::optional<bool> sent) {
    return ordered_json{{"date", utf8(info.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))},
                        {"profile", utf8(info.profile)},
                        {"durationS", info.durationS},
                        {"vin", info.vin ? ordered_json(utf8(*info.vin)) : ordered_json(nullptr)},
                        {"dtcCount", info.dtcCount},
                        {"encrypted", info.encrypted},
                        {"sent", sent.value_or(info.sent)}};
}

ordered_json toJson(const LogInfo& info) {
    ordered_json object{{"path", utf8(info.path)}};
    object.update(infoJson(info));
    return object;
}

bool readInfo(const QByteArray& content, LogInfo& info) {
    const std::optional<ordered_json> read = readJson(content);
    if (!read || !read->is_object())
        return false;
    const ordered_json& object = *read;
    if (const std::optional<QString> date = textMember(object, "date"))
        if (const std::optional<QDateTime> parsed = parseLocalIso(*date))
            info.date = *parsed;
    info.profile = textMember(object, "profile").value_or(QStringLiteral("—"));
    info.durationS = numberMember(object, "durationS");
    info.vin = textMember(object, "vin");
    const double codes = numberMember(object, "dtcCount");
    info.dtcCount = int(std::clamp(std::trunc(codes), 0.0, double(std::numeric_limits<int>::max())));
    const auto literalTrue = [&object](const char* key) {
        const ordered_json* value = member(object, key);
        return value && value->is_boolean() && value->get<bool>();
    };
    info.encrypted = literalTrue("encrypted");
    info.sent = literalTrue("sent");
    return true;
}

QString logBaseName(const std::optional<QString>& vin, const QDateTime& start) {
    const QString middle = vin && isCompleteVin(*vin) ? *vin : QString::fromLatin1(kNoVinName);
    return QStringLiteral("QEM_") + middle + u'_' + start.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

LogInfo writeLogFiles(const ordered_json& log, const std::optional<LogKey>& key, const QString& folder,
                      const RandomBytes& random) {
    LogInfo info = infoOfLog(log);
    info.encrypted = key.has_value();

    const QByteArray envelope = sealLog(gzipCompress(jsonBytes(log)), key, random);
    info.path = storeEnvelope(folder, logBaseName(info.vin, info.date), envelope, random);
    try {
        writeInfo(info);
    } catch (const LogFileFailure&) {
        // A log without its ".info" would be listed as unknown: both go, the caller keeps the drive.
        QFile::remove(info.path);
        throw;
    }
    try {
        saveFile(info.path + QLatin1String(kSummarySuffix), jsonBytes(buildReportSummary(log)));
    } catch (const std::exception& e) {
        qCWarning(lcRecording) << "report summary not written:" << e.what();
    }
    return info;
}

PartsRecovery recoverLeftParts(const QString& folder, const QDateTime& writtenBefore) {
    PartsRecovery recovery;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral(".*") + QLatin1String(kPartSuffix)}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        const std::optional<PartName> name = parsePartName(file.fileName());
        // A part younger than that may be a writer's, about to move it.
        if (!name || file.lastModified() >= writtenBefore)
            continue;
        // Read as any outside file: a FIFO or a device by that name neither blocks nor fills the program.
        const QByteArray envelope = readAtMost(file.absoluteFilePath(), kMaxPartFileSize);
        std::optional<LogInfo> info = wholePartInfo(envelope, *name, file.lastModified());
        if (!info) {
            const QString aside = folder + u'/' + QLatin1String(kIncompleteFolder);
            QDir().mkpath(aside);
            if (const auto moved =
                    moveToFreeName(file.absoluteFilePath(), aside, file.fileName().mid(1), QString())) {
                qCWarning(lcRecording).noquote() << "incomplete log kept aside:" << *moved;
                recovery.setAside << QDir::toNativeSeparators(*moved);
            }
            continue;
        }
        const std::optional<QString> moved =
            moveToFreeName(file.absoluteFilePath(), folder, name->base, QLatin1String(kLogExtension));
        if (!moved)
            continue;
        info->path = QDir::toNativeSeparators(*moved);
        try {
            writeInfo(*info);
        } catch (const LogFileFailure& e) {
            // Listed all the same, as a log whose ".info" is missing.
            qCWarning(lcRecording) << "recovered log without its info:" << e.what();
        }
        qCInfo(lcRecording).noquote() << "log recovered:" << info->path;
        recovery.recovered << *info;
    }
    return recovery;
}

void writeInfo(const LogInfo& info, std::optional<bool> sent) {
    saveFile(info.path + QLatin1String(kInfoSuffix), jsonBytes(infoJson(info, sent)));
}

QList<LogInfo> listLogs(const QString& folder) {
    QList<LogInfo> logs;
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*") + QLatin1String(kLogExtension)}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        // The name filter ignores case on some systems; the extension is ours in lower case.
        if (!file.fileName().endsWith(QLatin1String(kLogExtension)))
            continue;
        LogInfo info;
        info.path = QDir::toNativeSeparators(file.absoluteFilePath());
        info.date = file.lastModified();
        bool read = false;
        const QByteArray content =
            readAtMost(file.absoluteFilePath() + QLatin1String(kInfoSuffix), kMaxInfoFileSize, &read);
        if (!read || !readInfo(content, info)) {
            info.profile = QStringLiteral("—");
            // Only the envelope knows whether it is sealed; an unreadable one counts as sealed.
            QFile envelope(file.absoluteFilePath());
            const QByteArray head =
                envelope.open(QIODevice::ReadOnly) ? envelope.read(kMagicSize) : QByteArray();
            info.encrypted = envelopeForm(head) != EnvelopeForm::plain;
        }
        logs << info;
    }
    std::sort(logs.begin(), logs.end(), [](const LogInfo& a, const LogInfo& b) {
        return a.date != b.date ? a.date > b.date : a.path > b.path;
    });
    return logs;
}

void deleteLog(const LogInfo& info) {
    if (!info.path.endsWith(QLatin1String(kLogExtension)))
        return;
    QFile::remove(info.path);
    QFile::remove(info.path + QLatin1String(kInfoSuffix));
    QFile::remove(info.path + QLatin1String(kSummarySuffix));
}

std::optional<ordered_json> readSummary(const LogInfo& info) {
    bool read = false;
    const QByteArray content =
        readAtMost(info.path + QLatin1String(kSummarySuffix), kMaxSummaryFileSize, &read);
    if (!read)
        return std::nullopt;
    std::optional<ordered_json> summary = readJson(content);
    if (!summary || !summary->is_object())
        return std::nullopt;
    return summary;
}
