#pragma once

#include "core/json.h"
#include "diagnostics/vehicle_identity.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// One identity read on the car that the shop's reference does not hold.
struct CalibrationDifference {
    QString module;
    QString calId;
    std::optional<QString> cvn;
    bool operator==(const CalibrationDifference&) const = default;
};

// The backend's answer about a car the shop has tuned: kept only when it says
// the VIN is one of the shop's cars ("qem" true). The members the screens use
// are read from it as they come; the rest is kept for the record.
struct TunedVehicleStatus {
    ordered_json reply;

    // Nothing unless `reply` is an object whose "qem" is exactly true.
    static std::optional<TunedVehicleStatus> fromReply(const ordered_json& reply);
    // True or false when the backend compared the calibration, nothing otherwise.
    std::optional<bool> calibrationMatches() const;
    // The calibration read now differs from the shop's reference.
    bool mismatch() const { return calibrationMatches() == false; }

    // What was read that the reference recorded at flagging (the answer's
    // "reference" list, [{"module", "obd", "gm"}]) does not hold: Cal ID and
    // CVN pairs, by module. Empty when the answer carries no reference.
    QList<CalibrationDifference> differences(const QList<ModuleCalibration>& read) const;
    bool hasReference() const;

    // A text member ("label", "tune", "mode", "owner_name", "note"); empty when absent
    // or not a text.
    QString text(const char* member) const;
    // "tuned_at" when it reads as a year-month-day date (a timestamp counts by its date).
    std::optional<QDate> tunedAt() const;

    bool operator==(const TunedVehicleStatus&) const = default;
};
