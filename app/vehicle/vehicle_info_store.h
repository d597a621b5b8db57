#pragma once

#include "cloud/backend_timings.h"
#include "core/json.h"
#include "vehicle/vehicle_info.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class BackendClient;

struct VehicleInfoTimings {
    HttpLimits decode{std::chrono::seconds(8), std::chrono::seconds(15), std::chrono::seconds(40)};
};

// The decoded record of the connected car. A VIN is decoded once with the
// vPIC service, then read from Vehicules\{VIN}.json for ever after.
class VehicleInfoStore : public QObject {
    Q_OBJECT
public:
    using Timings = VehicleInfoTimings;
    using CurrentVin = std::function<std::optional<QString>()>;

    VehicleInfoStore(BackendClient& backend, CurrentVin currentVin, Timings timings = {},
                     QObject* parent = nullptr);

    // The record of the connected car, once decoded.
    const std::optional<VehicleInfo>& current() const { return m_current; }
    // A new connection begins: the record belongs to the previous car.
    void clear();

    // The record saved for `vin`, else the service's answer (saved when not
    // empty). Fails with a NetworkError, or another failure of the request.
    QCoro::Task<VehicleInfo> decodeVin(QString vin);
    // The connected car's record, decoded when needed and kept while that car
    // is still the connected one. Fails with "VIN not read" unless the VIN has
    // 17 characters.
    QCoro::Task<VehicleInfo> vehicleInfoForCurrentVin();

signals:
    void changed();

private:
    BackendClient& m_backend;
    CurrentVin m_currentVin;
    Timings m_timings;
    std::optional<VehicleInfo> m_current;
};

// The record of `vin` as the connection report carries it ("vehicle"): the
// decoded values, nothing when empty, failed or gone. Never fails.
QCoro::Task<std::optional<ordered_json>> vehicleReportRecord(QPointer<VehicleInfoStore> store, QString vin);
