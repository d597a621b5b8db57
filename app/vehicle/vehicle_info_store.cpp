#include "vehicle_info_store.h"

#include "cloud/backend_client.h"
#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/json_reader.h"
#include "core/regular_file.h"
#include "core/texts.h"
#include "vehicle/logging.h"
#include "vehicle/nhtsa_addresses.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>

namespace {

QString recordPath(const QString& vin) {
    return QDir(dataFolder(QStringLiteral("Vehicules"))).filePath(vin + QStringLiteral(".json"));
}

std::optional<VehicleInfo> readRecord(const QString& vin) {
    try {
        const RegularFileRead file = readRegularFile(recordPath(vin), 1024 * 1024);
        if (!file.ok())
            return std::nullopt;
        const std::optional<ordered_json> record = readJson(file.bytes);
        if (!record || !record->is_object())
            return std::nullopt;
        // One that holds no car (emptied, or values that say nothing) is no record.
        VehicleInfo info = VehicleInfo::fromObject(*record);
        if (info.isEmpty())
            return std::nullopt;
        return info;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// A record that cannot be saved is decoded again next time: the decode itself
// succeeded, so it is not failed for it.
void writeRecord(const QString& vin, const VehicleInfo& info) {
    try {
        QSaveFile file(recordPath(vin));
        const QByteArray bytes = jsonBytes(info.toJson());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
            !file.commit())
            qCWarning(lcVehicle) << "vehicle record not saved:" << file.errorString();
    } catch (const AppError& e) {
        qCWarning(lcVehicle) << "vehicle record not saved:" << e.message();
    }
}

} // namespace

VehicleInfoStore::VehicleInfoStore(BackendClient& backend, CurrentVin currentVin, Timings timings,
                                   QObject* parent)
    : QObject(parent), m_backend(backend), m_currentVin(std::move(currentVin)), m_timings(timings) {}

void VehicleInfoStore::clear() {
    if (!m_current)
        return;
    m_current.reset();
    emit changed();
}

QCoro::Task<VehicleInfo> VehicleInfoStore::decodeVin(QString vin) {
    const bool recordable = isRecordableVin(vin);
    if (recordable)
        if (std::optional<VehicleInfo> saved = readRecord(vin))
            co_return std::move(*saved);
    QPointer<VehicleInfoStore> self(this);
    const std::optional<HttpLimits> limits = m_timings.decode;
    const ordered_json reply = co_await m_backend.fetchPublicJson(nhtsa::vinDecodeAddress(vin), limits);
    ordered_json first = ordered_json::object();
    if (const auto results = reply.find("Results");
        results != reply.end() && results->is_array() && !results->empty())
        first = results->front();
    VehicleInfo info = VehicleInfo::fromObject(first);
    if (self && recordable && !info.isEmpty())
        writeRecord(vin, info);
    co_return info;
}

QCoro::Task<VehicleInfo> VehicleInfoStore::vehicleInfoForCurrentVin() {
    const std::optional<QString> vin = m_currentVin();
    if (!vin || vin->size() != 17)
        throw AppError(::tr(QStringLiteral("VIN non lu"), QStringLiteral("VIN not read")));
    if (m_current && m_current->value(QStringLiteral("VIN")) == *vin) {
        // A copy: QCoro moves from whatever co_return names, and the record
        // must stay for the VinBar and the logs.
        VehicleInfo kept = *m_current;
        co_return kept;
    }
    QPointer<VehicleInfoStore> self(this);
    VehicleInfo info = co_await decodeVin(*vin);
    // A new connection may have brought another car meanwhile.
    if (self && m_currentVin() == vin) {
        m_current = info;
        emit changed();
    }
    co_return info;
}

QCoro::Task<std::optional<ordered_json>> vehicleReportRecord(QPointer<VehicleInfoStore> store, QString vin) {
    if (!store)
        co_return std::nullopt;
    try {
        const VehicleInfo info = co_await store->vehicleInfoForCurrentVin();
        if (info.isEmpty() || info.value(QStringLiteral("VIN")).value_or(vin) != vin)
            co_return std::nullopt;
        co_return info.toJson();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}
