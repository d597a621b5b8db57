#pragma once

#include <chrono>

// How long the gauges take to reach a new value. Tests pass zero to see the
// target at once.
struct DashboardTimings {
    // The ethanol ring eases out over this, hiding the slow update of that signal.
    std::chrono::milliseconds ring{900};
    // The needle follows the engine speed linearly, smooth at the poll rate.
    std::chrono::milliseconds rpm{120};
    // A tile's bar.
    std::chrono::milliseconds bar{300};
};

// Repaint rate while something moves.
inline constexpr std::chrono::milliseconds kAnimationFrame{16};
