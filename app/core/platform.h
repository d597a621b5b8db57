#pragma once

#include <QString>

// The few things the program asks of the operating system, one implementation
// per platform (platform_linux.cpp, platform_win.cpp).
namespace platform {

// The user's Documents folder, or an empty text when the system gives none.
QString documentsFolder();

// Where the user pairs a Bluetooth adapter, named as the system names it, in the
// current language: "paramètres Windows" / "Windows settings" on Windows,
// "paramètres Bluetooth" / "Bluetooth settings" on a Linux desktop. Written to
// follow "dans les " / "in the ".
QString bluetoothSettingsPlace();

} // namespace platform
