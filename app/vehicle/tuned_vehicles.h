#pragma once

#include "diagnostics/vehicle_identity.h"
#include "vehicle/tuned_status.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class BackendClient;
class Telemetry;

// Whether the connected car is one the shop tuned, and whether its calibration
// still matches the one recorded then (the backend decides; the answer is
// shown as it comes); and the staff's flagging of a car.
class TunedVehicles : public QObject {
    Q_OBJECT
public:
    using CurrentVin = std::function<std::optional<QString>()>;
    using CurrentCalibrations = std::function<QList<ModuleCalibration>()>;
    using Today = std::function<QDate()>;

    TunedVehicles(BackendClient& backend, Telemetry& telemetry, CurrentVin currentVin,
                  CurrentCalibrations currentCalibrations, Today today = &QDate::currentDate,
                  QObject* parent = nullptr);

    const std::optional<TunedVehicleStatus>& status() const { return m_status; }
    // A status known without asking (the demo car's).
    void setStatus(std::optional<TunedVehicleStatus> status);
    // A new connection begins: the status belongs to the previous car, and
    // answers still on their way for it are dropped.
    void clear();

    // Asks the backend about the connected car when its VIN has 17 characters
    // and someone is signed in; otherwise changes nothing. An answer that comes
    // after another car connected, or after a newer question, is dropped.
    // Never fails: without an answer the car shows as not flagged.
    QCoro::Task<> refreshTunedStatus();
    // The shop's answer about `vin`, with the calibration read on the car (none
    // without one), asked now and kept nowhere: nothing when the car is not
    // one of the shop's. Fails with the reason in the user's language (signed
    // out, offline, refused).
    QCoro::Task<std::optional<TunedVehicleStatus>> lookUp(QString vin, QList<ModuleCalibration> calibrations);
    // Records the connected car as tuned by the shop, with the calibration
    // read now as the reference, then asks its status again. Dated today, or
    // for a car flagged already, the day its record says it was tuned. Fails with the
    // reason, in the user's language (no VIN, signed out, offline, refused).
    QCoro::Task<> flagTunedVehicle(QString label, QString mode, QString note, QString owner, QString tune);

signals:
    void changed();

private:
    BackendClient& m_backend;
    Telemetry& m_telemetry;
    CurrentVin m_currentVin;
    CurrentCalibrations m_currentCalibrations;
    Today m_today;
    std::optional<TunedVehicleStatus> m_status;
    // Every question and every clear takes the next number: only the answer
    // to the latest question counts.
    quint64 m_latest = 0;
};
