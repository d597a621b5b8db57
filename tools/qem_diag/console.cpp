#include "console.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Ctrl+C, and on POSIX systems the end of the session (shutdown, logout, kill).
constexpr int kFinishingSignals[] = {
    SIGINT,
#ifdef SIGHUP
    SIGTERM,
    SIGHUP,
#endif
};

extern "C" void onInterrupt(int signal) {
    g_interrupted = 1;
    std::signal(signal, SIG_DFL);
}

#ifdef _WIN32
// A closed console, a logoff or a shutdown ends the process once this
// handler returns: it asks the command to finish, then waits, so that the
// drive is written before Windows' grace period runs out (the process ends
// by itself meanwhile, taking this thread with it).
constexpr DWORD kEndOfSessionWaitMs = 4500;

BOOL WINAPI onConsoleEnd(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    g_interrupted = 1;
    Sleep(kEndOfSessionWaitMs);
    return FALSE;
}
#endif

void writeBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void writeJson(const ordered_json& value, bool pretty) {
    const std::string text =
        value.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    writeBytes(stdout, QByteArray(text.data(), qsizetype(text.size())));
}

void writeText(const QString& text) {
    writeBytes(stdout, text.toUtf8());
}

void printMessage(const QString& text) {
    writeBytes(stderr, text.toUtf8() + '\n');
}

std::optional<QString> readAnswer() {
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return QString::fromStdString(line).trimmed();
}

void catchInterrupt() {
    g_interrupted = 0;
    for (const int signal : kFinishingSignals)
        std::signal(signal, onInterrupt);
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEnd, TRUE);
#endif
}

bool interruptRequested() {
    return g_interrupted != 0;
}
