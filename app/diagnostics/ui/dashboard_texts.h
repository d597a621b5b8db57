#pragma once

#include "core/link_status.h"
#include "diagnostics/live_data.h"
#include "diagnostics/signal_table.h"

#include <QColor>
#include <QString>
#include <optional>

// The dashboard's texts and level colours, chosen in the current language at
// each call.
namespace dashboard {

// The ethanol card's message under the ring. The band is judged on the
// unrounded content: 69.6 % reads E70 but is still an intermediate blend.
QString ethanolMessage(std::optional<double> percent, LinkStatus status);
QString ethanolFootnote();

// "12 500": a space before the last three digits of numbers of four digits or more.
QString groupThousands(qint64 value);
// "5 800 tr/min" / "5 800 rpm", or "— tr/min" without a value.
QString rpmText(std::optional<double> rpm);
// Engine speeds from here on are written and drawn in the alert colour.
inline constexpr double kRpmRedText = 5800;
// The tachometer's red zone always starts here.
inline constexpr double kRpmRedZone = 6000;

// A signal's value with its decimals and a decimal point in both languages,
// or "—" when unsupported or missing.
QString tileValueText(Sig sig, std::optional<double> value, bool supported);
// "ATTENTION" for a warning, "ALERTE" / "ALERT" for an alert, empty otherwise.
QString levelBadgeText(Level level);
// Text colour of a value: normal text, warning, alert, or dim without a value.
QColor levelColour(Level level);
// Trend and bar colour of a tile: accent while normal, else the level's colour.
QColor trendColour(Level level);

// "78–86 %" (en dash), or "—" when either end is missing.
QString minMaxText(std::optional<double> minimum, std::optional<double> maximum);
// "42 %", or "—".
QString percentText(std::optional<double> value);
// The throttle bar's figure: a missing value reads 0 %.
QString throttleText(std::optional<double> value);
// Above this the throttle bar turns to the alert colour.
inline constexpr double kThrottleAlert = 90;

} // namespace dashboard
