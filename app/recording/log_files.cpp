#include "log_files.h"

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
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Enough for every recording of one vehicle started within the same second.
constexpr int kMaxNameSuffix = 999;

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
// private name, then renamed to the first free one. The rename never replaces
// an existing file, so a log is never overwritten, even by another program
// writing at the same moment.
QString storeEnvelope(const QString& folder, const QString& base, const QByteArray& envelope,
                      const RandomBytes& random) {
    const QString part = folder + QStringLiteral("/.") + base + u'-' +
                         QString::fromLatin1(random(6).toHex()) + QStringLiteral(".part");
    saveFile(part, envelope);
    for (int suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
        const QString name = folder + u'/' + base +
                             (suffix == 1 ? QString() : QStringLiteral("_%1").arg(suffix)) +
                             QLatin1String(kLogExtension);
        QFile written(part);
        if (written.rename(name))
            return QDir::toNativeSeparators(name);
        if (!QFileInfo::exists(name)) {
            const QString reason = written.errorString();
            QFile::remove(part);
            throw LogFileFailure(QDir::toNativeSeparators(name), reason);
        }
    }
    QFile::remove(part);
    throw LogFileFailure(QDir::toNativeSeparators(folder + u'/' + base + QLatin1String(kLogExtension)),
                         QStringLiteral("every name of this second is taken"));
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
