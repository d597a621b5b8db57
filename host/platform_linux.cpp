#include "platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write a byte; the event loop reads it.
int g_terminationPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

// On Linux the window manager draws the title bar in the desktop's own scheme
// and a program started from a terminal writes to it: nothing to do here.
namespace host_platform {

void attachConsole() {}

void tuneMemory() {
    // glibc raises its threshold for mapping a block on its own after each
    // large block freed, up to 32 MiB: the image layers the dashboard builds
    // and lets go (on resizing, leaving the red zone) then come from the heap
    // and stay with the process. A fixed threshold keeps blocks of 1 MiB and
    // more in their own mappings, returned to the system when freed, and the
    // heap's free top is trimmed from 1 MiB on.
    constexpr int kLargeBlock = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
    // Each thread that allocates would otherwise get a heap of its own, kept
    // for the rest of the run with whatever its work left free in it (the
    // code databases read at start, the X events queued, a log sealed): about
    // a megabyte in all. The program's threads other than the window's are
    // idle nearly all the time, so sharing one heap costs them nothing.
    mallopt(M_ARENA_MAX, 1);
}

void applyTitleBarTheme(QWidget&) {}

bool isThemeChangeMessage(const void*) {
    return false;
}

void onTerminationRequest(std::function<void()> handler) {
    if (g_terminationPipe[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_terminationPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_terminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char bytes[16];
        while (::read(g_terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        handler();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // Ctrl+C in the terminal it was started from ends it the same way, unless
    // it was started in the background, where the shell has it ignored.
    struct sigaction interrupt {};
    if (::sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler != SIG_IGN)
        ::sigaction(SIGINT, &action, nullptr);
}

} // namespace host_platform
