#pragma once

#include <QtGlobal>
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

// A move slower than this many pixels a frame is drawn on every other frame
// only: at that speed the eye sees no difference, and the dashboard paints
// half as often.
inline constexpr double kSlowMovePixels = 2;
// The frames slow moves are drawn on, counted on the animation clock: the same
// for every gauge and tile, so that their slow moves share one repaint.
inline bool isSlowMoveFrame(qint64 clockMs) {
    return (clockMs / kAnimationFrame.count()) % 2 == 0;
}
// Whether an animation frame at `clockMs` is drawn, for a move of `moved`
// pixels since the last one drawn: once it reaches `step`, at once when fast,
// on the slow-move frames otherwise.
inline bool isFrameDue(double moved, double step, qint64 clockMs) {
    return moved >= step && (moved >= kSlowMovePixels || isSlowMoveFrame(clockMs));
}
