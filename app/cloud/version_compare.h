#pragma once

#include <QString>

// Compares two version texts by their first three numbers (split at ".", "+"
// or "-"): negative when `a` is older, zero when equal, positive when newer.
// A part that is not a decimal number counts as 0, so does a missing one;
// anything after the third part (a build number) is ignored.
int compareVersions(const QString& a, const QString& b);
