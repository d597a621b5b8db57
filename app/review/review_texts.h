#pragma once

#include <QString>
#include <optional>

// The review's texts that carry numbers, in the current language.

// A time on the axis, as precise as the labels' spacing `step` needs:
// "12:30", "1:02:00", "12:30.5".
QString axisTimeText(double seconds, double step);
// The cursor's time, to the tenth of a second: "12:30.4".
QString cursorTimeText(double seconds);
// A value with the channel's decimals and unit, "—" for none; French writes
// a decimal comma.
QString cursorValueText(std::optional<double> value, int decimals, const QString& unit);
// The drive's length: "1 h 02 min 05 s", "12 min 05 s", "45 s".
QString driveLengthText(double seconds);
// Above the axis: "Codes au début : P0171" / "Start codes: P0171", or that none was stored.
QString codesPillText(bool atStart, const QString& codes);
