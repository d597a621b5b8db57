#include "platform.h"

#include <QWidget>
#include <cstdio>
#include <dwmapi.h>
#include <io.h>
#include <ios>
#include <windows.h>

namespace host_platform {

void tuneMemory() {
    // The Windows heap returns large blocks to the system by itself.
}

void attachConsole() {
    // A GUI program starts without standard streams: from a console, write to
    // that console; under a debugger, to a new one; otherwise nowhere.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole())
            return;
    }
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) == 0)
        setvbuf(stdout, nullptr, _IONBF, 0);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) == 0)
        setvbuf(stderr, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio();
}

void applyTitleBarTheme(QWidget& window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0;
    constexpr DWORD kImmersiveDarkMode = 20;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()), kImmersiveDarkMode, &dark, sizeof(dark));
}

bool isThemeChangeMessage(const void* message) {
    return static_cast<const MSG*>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

void onTerminationRequest(std::function<void()>) {}

} // namespace host_platform
