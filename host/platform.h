#pragma once

#include <functional>

class QWidget;

// What the host asks of the operating system (platform_linux.cpp,
// platform_win.cpp).
namespace host_platform {

// Sends the program's output to the console it was started from (or a new one
// under a debugger). Elsewhere the standard streams are already connected.
void attachConsole();

// Sets how the C library hands memory back to the system. Called first thing
// in main.
void tuneMemory();

// Makes the window's title bar follow the user's light or dark setting.
void applyTitleBarTheme(QWidget& window);

// True for the native message that says the system colours changed.
bool isThemeChangeMessage(const void* message);

// SIGTERM and SIGHUP (shutdown, logout, kill) run `handler` on the event loop
// instead of ending the process there and then. Call once, after the
// application object exists. On Windows the session's end arrives as Qt's
// commit-data request instead, so this does nothing there.
void onTerminationRequest(std::function<void()> handler);

} // namespace host_platform
