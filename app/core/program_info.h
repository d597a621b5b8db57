#pragma once

// The program's name and version, as the window, the about box and the
// reports give them.
inline constexpr auto kProgramName = "QEM Zoro";
inline constexpr auto kProgramVersion = "1.0.0";
