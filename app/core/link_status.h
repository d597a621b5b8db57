#pragma once

// What the program is doing with the vehicle, in the order the screens know.
// `replay`: a recorded drive plays in place of a car; it records nothing,
// reads no codes and reports nothing.
enum class LinkStatus { off, connecting, live, demo, error, replay };
