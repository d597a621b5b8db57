#include "kept_calls.h"

#include "cloud/backend_replies.h"
#include "cloud/logging.h"
#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// A kept call is a report of a few kilobytes.
constexpr qint64 kMaxKeptCallSize = 4 * 1024 * 1024;

QFileInfoList keptFiles(const QString& folder) {
    QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    // Plain code-unit order: the names start with the time.
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    return entries;
}

bool isEventBatch(const QFileInfo& file) {
    // "{time}-{counter}_report_events.json"
    return file.fileName().endsWith(u'_' + KeptCalls::kEventBatch + QStringLiteral(".json"));
}

} // namespace

KeptCalls::KeptCalls(KeptCallLimits limits, Clock clock) : m_limits(limits), m_clock(std::move(clock)) {}

bool KeptCalls::keep(const KeptCall& call) const {
    if (!isProcedureName(call.fn))
        return false;
    QString folder;
    try {
        folder = dataFolder(kFolder);
    } catch (const AppError&) {
        return false;
    }
    const ordered_json content = {{"fn", utf8(call.fn)}, {"body", call.body}, {"user", utf8(call.user)}};
    const QByteArray bytes = jsonBytes(content);

    // Room first: the oldest event batches go.
    QFileInfoList existing = keptFiles(folder);
    qint64 total = 0;
    for (const QFileInfo& file : existing)
        total += file.size();
    const auto full = [&] {
        return existing.size() + 1 > m_limits.maxFiles || total + bytes.size() > m_limits.maxBytes;
    };
    for (auto it = existing.begin(); full() && it != existing.end();) {
        if (isEventBatch(*it) && QFile::remove(it->filePath())) {
            qCInfo(lcCloud).noquote() << "Envois full: oldest event batch dropped" << it->fileName();
            total -= it->size();
            it = existing.erase(it);
        } else {
            ++it;
        }
    }
    if (full() && call.fn == kEventBatch) {
        qCInfo(lcCloud) << "Envois full of reports: event batch not kept";
        return false;
    }

    const qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(m_clock().time_since_epoch()).count();
    // The counter orders calls kept within the same microsecond, whatever their procedure.
    const QString time = QString::number(micros) + u'-';
    int counter = 0;
    for (const QFileInfo& file : existing)
        if (file.fileName().startsWith(time))
            counter = std::max(counter, file.fileName().mid(time.size(), 3).toInt() + 1);
    QString path;
    do {
        path = QDir(folder).filePath(
            QStringLiteral("%1%2_%3.json").arg(time).arg(counter++, 3, 10, QLatin1Char('0')).arg(call.fn));
    } while (QFileInfo::exists(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        qCWarning(lcCloud) << "kept call not written";
        return false;
    }
    return true;
}

QStringList KeptCalls::files() {
    QStringList paths;
    for (const QFileInfo& file : keptFiles(dataFolder(kFolder)))
        paths << file.filePath();
    return paths;
}

KeptCalls::Reading KeptCalls::read(const QString& path) {
    const Reading damaged{std::nullopt, true};
    const RegularFileRead file = readRegularFile(path, kMaxKeptCallSize);
    if (file.outcome == RegularFileRead::Outcome::failed || file.outcome == RegularFileRead::Outcome::missing)
        return Reading{};
    if (!file.ok())
        return damaged;
    const std::optional<ordered_json> content = decodeJson(file.bytes);
    if (!content || !content->is_object())
        return damaged;
    const auto fn = content->find("fn");
    const auto body = content->find("body");
    const auto user = content->find("user");
    if (fn == content->end() || !fn->is_string() || body == content->end() || !body->is_object() ||
        user == content->end() || !user->is_string())
        return damaged;
    KeptCall call{qstr(*fn), qstr(*user), *body};
    if (!isProcedureName(call.fn) || call.user.isEmpty())
        return damaged;
    return Reading{std::move(call), false};
}
