#pragma once

// The I/O side of elm327_sim: a pseudo-terminal whose master end feeds the
// interpreter, on a poll() loop with a monotonic clock. With a wire speed,
// every byte takes its time on the line in both directions (8N1: ten bit
// times), as on the serial link of a real adapter.

#include "interpreter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <optional>
#include <utility>

namespace elmsim {

class PtyServer {
public:
    // `linkPath`, when given, is kept a symbolic link to the terminal end, so a
    // client finds the terminal again after a link break re-creates it.
    // `wireBaud`: the line speed bytes take their time at; none passes them at once.
    PtyServer(Interpreter& interpreter, bool untilStdinCloses, QByteArray linkPath = {},
              std::optional<int> wireBaud = std::nullopt);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pty; false with `error` set when the system refuses.
    bool open(QString& error);
    QByteArray slavePath() const { return m_slavePath; }

    // Serves until standard input closes (when asked to) or forever; returns the exit code.
    int run();

private:
    int lineBaud() const;
    void write(const QByteArray& bytes);
    void flush();
    void dropLink();
    // Moves the bytes whose time on the line is over: the host's to the
    // interpreter, the adapter's to the terminal.
    void passWire();
    // Microseconds until the next byte of either direction is through; none when the line is idle.
    std::optional<qint64> nextWireUs() const;
    qint64 now() const { return m_clock.elapsed(); }
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    Interpreter& m_interpreter;
    bool m_untilStdinCloses;
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_slavePath;
    QByteArray m_unwritten;
    QElapsedTimer m_clock;
    std::optional<qint64> m_dropSince;
    QByteArray m_linkPath;
    std::optional<qint64> m_backAt; // a link break ends then
    qint64 m_lastWrite = 0;

    // A direction of the line: pieces waiting, each with the time its last
    // byte is through. The adapter's writes reach the host whole, as a USB
    // adapter hands over a packet; the host's bytes reach the adapter one by one.
    struct Wire {
        std::deque<std::pair<QByteArray, double>> pieces;
        // When the last byte put on the line is through.
        double busyUntilUs = 0;
        // Queues a piece handed over at `nowUs` behind those on the line.
        void put(QByteArray piece, qint64 nowUs, double byteUs);
        // The pieces through by `nowUs`, joined.
        QByteArray take(qint64 nowUs);
        std::optional<qint64> nextDoneUs() const;
    };
    double m_byteUs = 0; // 0: no wire time
    Wire m_toAdapter;
    Wire m_toHost;
};

} // namespace elmsim
