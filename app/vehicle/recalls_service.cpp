#include "recalls_service.h"

#include "cloud/backend_client.h"
#include "cloud/backend_error.h"
#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/json_reader.h"
#include "core/regular_file.h"
#include "vehicle/logging.h"
#include "vehicle/nhtsa_addresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace {

std::optional<RecallsAndBulletins> readCache(const QString& path) {
    const RegularFileRead file = readRegularFile(path, 8 * 1024 * 1024);
    if (!file.ok())
        return std::nullopt;
    const std::optional<ordered_json> cache = readJson(file.bytes);
    if (!cache)
        return std::nullopt;
    return RecallsAndBulletins::fromJson(*cache);
}

void writeCache(const QString& path, const RecallsAndBulletins& data) {
    QSaveFile file(path);
    const QByteArray bytes = jsonBytes(data.toJson());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit())
        qCWarning(lcVehicle) << "recalls cache not saved:" << file.errorString();
}

} // namespace

RecallsBulletins::RecallsBulletins(BackendClient& backend, Clock clock, QObject* parent)
    : QObject(parent), m_backend(backend), m_clock(std::move(clock)) {}

QString RecallsBulletins::cachePath(const QString& make, const QString& model, const QString& year) {
    return QDir(dataFolder(QStringLiteral("Vehicules")))
        .filePath(QStringLiteral("nhtsa_") + nhtsa::cacheKey(make, model, year) + QStringLiteral(".json"));
}

QCoro::Task<RecallsAndBulletins> RecallsBulletins::fetchRecallsAndBulletins(QString make, QString model,
                                                                            QString year, bool force) {
    std::optional<QString> path;
    try {
        path = cachePath(make, model, year);
    } catch (const AppError& e) {
        // Without a data folder the data is still fetched, only not kept.
        qCWarning(lcVehicle) << "no recalls cache:" << e.message();
    }
    if (path && !force) {
        const QFileInfo file(*path);
        const qint64 age = file.exists() ? file.lastModified().secsTo(m_clock()) : -1;
        if (age >= 0 && age < std::chrono::duration_cast<std::chrono::seconds>(kCacheAge).count())
            if (std::optional<RecallsAndBulletins> cached = readCache(*path))
                co_return std::move(*cached);
    }
    QPointer<RecallsBulletins> self(this);
    RecallsAndBulletins data;
    const ordered_json recalls = co_await m_backend.fetchPublicJson(nhtsa::recallsAddress(make, model, year));
    data.recalls = recallsFromReply(recalls);
    if (!self)
        throw NetworkError(BackendFailure::cancelled, transferFailurePhrase(BackendFailure::cancelled));
    const ordered_json bulletins =
        co_await m_backend.fetchPublicJson(nhtsa::bulletinsAddress(make, model, year));
    data.bulletins = bulletinsFromReply(bulletins);
    if (path)
        writeCache(*path, data);
    co_return data;
}

QCoro::Task<std::optional<QString>> RecallsBulletins::findBulletinDocument(qint64 nhtsaId) {
    const ordered_json reply = co_await m_backend.fetchPublicJson(nhtsa::bulletinDocumentsAddress(nhtsaId));
    co_return firstDocumentUrl(reply);
}
