#include "pty_server.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace elmsim {

namespace {

int baudOf(speed_t speed) {
    static const std::pair<speed_t, int> table[] = {
        {B50, 50},          {B75, 75},         {B110, 110},         {B134, 134},         {B150, 150},
        {B200, 200},        {B300, 300},       {B600, 600},         {B1200, 1200},       {B1800, 1800},
        {B2400, 2400},      {B4800, 4800},     {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
        {B57600, 57600},    {B115200, 115200}, {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000},  {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
        {B2000000, 2000000}};
    for (const auto& [constant, baud] : table)
        if (constant == speed)
            return baud;
    return -1;
}

} // namespace

PtyServer::PtyServer(Interpreter& interpreter, bool untilStdinCloses, QByteArray linkPath,
                     std::optional<int> wireBaud)
    : m_interpreter(interpreter), m_untilStdinCloses(untilStdinCloses), m_linkPath(std::move(linkPath)),
      m_byteUs(wireBaud && *wireBaud > 0 ? 10 * 1e6 / *wireBaud : 0) {
    m_clock.start();
}

void PtyServer::Wire::put(QByteArray piece, qint64 nowUs, double byteUs) {
    if (piece.isEmpty())
        return;
    busyUntilUs = std::max(double(nowUs), busyUntilUs) + double(piece.size()) * byteUs;
    pieces.emplace_back(std::move(piece), busyUntilUs);
}

QByteArray PtyServer::Wire::take(qint64 nowUs) {
    QByteArray out;
    while (!pieces.empty() && pieces.front().second <= double(nowUs)) {
        out += pieces.front().first;
        pieces.pop_front();
    }
    return out;
}

std::optional<qint64> PtyServer::Wire::nextDoneUs() const {
    if (pieces.empty())
        return std::nullopt;
    return qint64(std::ceil(pieces.front().second));
}

void PtyServer::passWire() {
    if (m_byteUs <= 0)
        return;
    const qint64 t = nowUs();
    if (const QByteArray in = m_toAdapter.take(t); !in.isEmpty())
        m_interpreter.receive(in, now(), lineBaud());
    if (const QByteArray out = m_toHost.take(t); !out.isEmpty()) {
        m_unwritten += out;
        flush();
    }
}

std::optional<qint64> PtyServer::nextWireUs() const {
    std::optional<qint64> next;
    for (const Wire* wire : {&m_toAdapter, &m_toHost})
        if (const auto done = wire->nextDoneUs())
            next = next ? std::min(*next, *done) : *done;
    return next;
}

PtyServer::~PtyServer() {
    dropLink();
}

bool PtyServer::open(QString& error) {
    auto failed = [&](const char* what) {
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                             QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return failed("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return failed("grantpt/unlockpt");
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0)
        return failed("ptsname");
    m_slavePath = name;
    // Our own handle on the terminal end keeps the pty up while the program
    // under test closes and reopens it (it does, between baud rates).
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0)
        return failed("open slave");
    // Raw: no echo, no CR/LF translation, until the client sets its own mode.
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0)
        return failed("tcgetattr");
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0)
        return failed("tcsetattr");
    const int flags = fcntl(m_master, F_GETFL);
    if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return failed("fcntl");
    if (!m_linkPath.isEmpty()) {
        // Only a link of ours is replaced: a file of that name is never deleted.
        struct stat existing {};
        if (::lstat(m_linkPath.constData(), &existing) == 0) {
            if (!S_ISLNK(existing.st_mode)) {
                errno = EEXIST;
                return failed("--link names a file that is not a symbolic link");
            }
            ::unlink(m_linkPath.constData());
        }
        if (::symlink(name, m_linkPath.constData()) != 0)
            return failed("symlink");
    }
    return true;
}

int PtyServer::lineBaud() const {
    // The two ends share one termios: what the client set is what we read here.
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0)
        return 0;
    // Only 8N1 reaches the adapter as sent; anything else reads as noise.
    if ((tio.c_cflag & CSIZE) != CS8 || (tio.c_cflag & PARENB) != 0)
        return -1;
    return baudOf(cfgetospeed(&tio));
}

void PtyServer::write(const QByteArray& bytes) {
    if (m_master < 0)
        return;
    if (m_byteUs > 0) {
        m_toHost.put(bytes, nowUs(), m_byteUs);
        return;
    }
    m_unwritten += bytes;
    flush();
}

void PtyServer::flush() {
    while (m_master >= 0 && !m_unwritten.isEmpty()) {
        const ssize_t n = ::write(m_master, m_unwritten.constData(), size_t(m_unwritten.size()));
        if (n > 0) {
            m_unwritten.remove(0, n);
            m_lastWrite = now();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // full (nobody reads): try again when poll says so
        }
    }
}

void PtyServer::dropLink() {
    if (m_master >= 0) {
        // Closing the master hangs the terminal end up: the client's reads end, writes fail with EIO.
        ::close(m_master);
        m_master = -1;
    }
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
    m_unwritten.clear();
    m_toAdapter = {};
    m_toHost = {};
}

int PtyServer::run() {
    char buffer[512];
    for (;;) {
        if (m_master >= 0) {
            passWire();
            for (const QByteArray& bytes : m_interpreter.takeDue(now()))
                write(bytes);
            passWire();
        }
        bool draining = false;
        if (m_master >= 0 && m_interpreter.linkDropped(now())) {
            // Hanging up discards what the client has not read yet: let the last reply
            // reach it first (bounded, in case nobody reads). Written bytes show up in
            // the terminal's input queue only after a moment, hence the settle time.
            if (!m_dropSince)
                m_dropSince = now();
            int unread = 0;
            ioctl(m_slave, FIONREAD, &unread);
            const bool settled = now() - m_lastWrite >= 100;
            if ((unread == 0 && m_unwritten.isEmpty() && m_toHost.pieces.empty() && settled) ||
                now() - *m_dropSince > 2000) {
                std::fprintf(stderr, "elm327_sim: link dropped as the scenario asks\n");
                dropLink();
            } else {
                draining = true;
            }
        }
        if (m_master >= 0) {
            if (const auto pause = m_interpreter.takeLinkBreak(now())) {
                // The Bluetooth module reboots: the terminal goes, and comes back as a new one.
                std::fprintf(stderr, "elm327_sim: link break for %d ms\n", *pause);
                dropLink();
                struct stat existing {};
                if (!m_linkPath.isEmpty() && ::lstat(m_linkPath.constData(), &existing) == 0 &&
                    S_ISLNK(existing.st_mode))
                    ::unlink(m_linkPath.constData());
                m_backAt = now() + *pause;
            }
        }
        if (m_master < 0 && m_backAt && now() >= *m_backAt) {
            m_backAt.reset();
            QString error;
            if (!open(error)) {
                std::fprintf(stderr, "elm327_sim: %s\n", qPrintable(error));
                return 1;
            }
            std::printf("%s\n", m_slavePath.constData());
            std::fflush(stdout);
        }
        pollfd fds[2] = {};
        nfds_t count = 0;
        if (m_master >= 0)
            fds[count++] = {m_master, short(POLLIN | (m_unwritten.isEmpty() ? 0 : POLLOUT)), 0};
        const int stdinIndex = m_untilStdinCloses ? int(count) : -1;
        if (m_untilStdinCloses)
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        // Microseconds, so that bytes on the line keep their pace.
        qint64 timeoutUs = draining ? 10'000 : -1;
        if (m_backAt)
            timeoutUs = std::clamp<qint64>(*m_backAt - now(), 0, 60000) * 1000;
        if (m_master >= 0 && !draining) {
            if (const auto next = m_interpreter.nextEventMs())
                timeoutUs = std::clamp<qint64>(*next - now(), 0, 60000) * 1000;
            if (const auto wire = nextWireUs()) {
                const qint64 untilWire = std::max<qint64>(0, *wire - nowUs());
                timeoutUs = timeoutUs < 0 ? untilWire : std::min(timeoutUs, untilWire);
            }
        }
        timespec wait{timeoutUs / 1'000'000, long(timeoutUs % 1'000'000) * 1000};
        if (ppoll(fds, count, timeoutUs < 0 ? nullptr : &wait, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("elm327_sim: poll");
            return 1;
        }
        if (m_master >= 0 && (fds[0].revents & POLLOUT))
            flush();
        if (m_master >= 0 && (fds[0].revents & POLLIN)) {
            for (;;) {
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                if (m_byteUs > 0) {
                    for (ssize_t i = 0; i < n; ++i)
                        m_toAdapter.put(QByteArray(1, buffer[i]), nowUs(), m_byteUs);
                } else
                    m_interpreter.receive(QByteArrayView(buffer, n), now(), lineBaud());
            }
        }
        if (stdinIndex >= 0 && (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return 0;
        }
    }
}

} // namespace elmsim
