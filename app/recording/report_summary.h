#pragma once

#include "core/json.h"

// Series of the summary have at most this many points.
inline constexpr int kSummaryPoints = 600;

// The plain digest of a log that goes to the shop beside it (".bilan.json"):
// {"createdAt", "durationS", "profile", "vin", "dtcStart", "dtcEnd",
// "freezeFrame", "misfireEnd", "events", "stats", "series"}. "stats" holds
// {"label", "unit", "min", "max", "avg"} of every channel with at least one
// value, over every sample; "series" the same channels and "t" at every k-th
// sample so that at most 600 points remain. Numbers are rounded to 3 decimals.
// Members missing from `log` or of the wrong type read as null or empty.
ordered_json buildReportSummary(const ordered_json& log);

// The value formatted with that many fixed decimals and read back, as the
// shop's viewer shows it; not-finite values pass unchanged.
double roundAsText(double value, int decimals);
