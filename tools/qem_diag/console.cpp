#include "console.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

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
}

bool interruptRequested() {
    return g_interrupted != 0;
}
