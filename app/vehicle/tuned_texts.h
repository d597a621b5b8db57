#pragma once

#include "vehicle/tuned_status.h"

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
