#pragma once

#include "vehicle/tuned_status.h"

#include <QList>
#include <QString>
#include <optional>

// What the screens say about a car the shop tuned. A customer never learns
// that a car's calibration changed: for anyone but the shop's staff a
// mismatch shows nothing at all, and the details stay for the staff.

struct TunedBadgeText {
    QString text;
    bool mismatch = false;
    // Lines joined with line feeds; empty for a customer.
    QString toolTip;
    bool operator==(const TunedBadgeText&) const = default;
};

// The top bar's badge, or nothing.
std::optional<TunedBadgeText> tunedBadgeText(const std::optional<TunedVehicleStatus>& status, bool staff);

struct TunedBannerText {
    QString text;
    bool mismatch = false;
    bool operator==(const TunedBannerText&) const = default;
};

// The vehicle details' banner, or nothing.
std::optional<TunedBannerText> tunedBannerText(const std::optional<TunedVehicleStatus>& status, bool staff);

// The flag dialog's line about the reference: how many modules were read, or
// that the reference waits for the next connection.
QString calibrationReferenceText(int modules);

// The calibration check panel's verdict on what was read: the badge, its kind
// and the explanation under the numbers. A customer learns only that the car
// matches the shop's calibration; differences are for the staff.
struct CalibrationCheckText {
    enum class Verdict { unknown, matches, differs };
    Verdict verdict = Verdict::unknown;
    QString badge;
    QString note;
    bool operator==(const CalibrationCheckText&) const = default;
};
CalibrationCheckText calibrationCheckText(const std::optional<TunedVehicleStatus>& status,
                                          const QList<ModuleCalibration>& read, bool staff);
