#pragma once

#include <QString>
#include <optional>

// Hands a file or folder to the desktop: a folder opens in the file manager, a
// file in the program the desktop gives its type. Returns what to tell the user,
// in the current language, when the desktop refuses.
std::optional<QString> openWithDesktop(const QString& path);

// The data folder, opened in the file manager (created first when missing).
std::optional<QString> openDataFolder();

// Opens a web address in the default browser: only http or https with a host,
// so that an address from outside never starts a local program or file.
// Returns what to tell the user when it is refused or the desktop fails.
std::optional<QString> openWebAddress(const QString& address);
