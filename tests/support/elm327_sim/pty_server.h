#pragma once

// The I/O side of elm327_sim: a pseudo-terminal whose master end feeds the
// interpreter, on a poll() loop with a monotonic clock.

#include "interpreter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <optional>

namespace elmsim {

class PtyServer {
public:
    // `linkPath`, when given, is kept a symbolic link to the terminal end, so a
    // client finds the terminal again after a link break re-creates it.
    PtyServer(Interpreter& interpreter, bool untilStdinCloses, QByteArray linkPath = {});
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
    qint64 now() const { return m_clock.elapsed(); }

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
};

} // namespace elmsim
