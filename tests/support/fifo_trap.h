#pragma once

// A FIFO in place of a file, that tells whether the program under test held
// it open as a reader (a blocking open, then a read that waits for data)
// instead of refusing it at once. The trap never leaves the reader stuck: it
// opens the write end as soon as a reader appears, waits a moment, writes a
// byte if the reader is still there, and closes, so the reader sees the end.

#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qem_test {

class FifoTrap {
public:
    explicit FifoTrap(const QString& path) : m_path(QFile::encodeName(path)) {
        ::unlink(m_path.constData());
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_thread = std::thread([this] { watch(); });
    }
    ~FifoTrap() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::unlink(m_path.constData());
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    bool made() const { return m_made; }
    // A reader kept the FIFO open for a while: it would have hung there.
    bool held() const { return m_held; }

private:
    void watch() {
        using namespace std::chrono_literals;
        while (!m_stop) {
            // Succeeds only while someone has the FIFO open for reading.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            std::this_thread::sleep_for(200ms);
            // A reader that only looked and closed is gone by now: EPIPE.
            const char byte = ' ';
            if (::write(fd, &byte, 1) == 1)
                m_held = true;
            ::close(fd);
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_held{false};
    std::thread m_thread;
};

} // namespace qem_test
