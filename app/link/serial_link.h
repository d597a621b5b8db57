#pragma once

#include "core/async.h"
#include "link/serial_link_timings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct SerialPortApi;
struct sp_port;
struct PortOpening;
class QObject;
class QSocketNotifier;
class QTimer;

// The program's one conversation with the adapter: a serial port opened at one
// of a few baud rates, and `send`, which writes a command and returns what the
// adapter printed before its ">" prompt. Commands run strictly one at a time.
// Reading never blocks: a 15 ms tick, and on Linux the port's readable signal.
// Opening and closing the port run on the port worker, never on the UI thread.
class SerialLink {
public:
    using Timings = SerialLinkTimings;

    explicit SerialLink(QString portName, std::optional<int> preferredBaud = std::nullopt,
                        Timings timings = {});
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The preferred rate first, then 115200, 38400, 500000, 230400, 57600, 9600.
    static QList<int> baudCandidates(std::optional<int> preferred);

    const QString& portName() const { return m_portName; }
    const QList<int>& candidates() const { return m_candidates; }
    const Timings& timings() const { return m_timings; }

    // Tries the baud rates in order until the adapter answers ATI (a Bluetooth
    // port only at the first: the rate means nothing on a radio link). Fails
    // with an ObdError when the port cannot be opened, nothing answers, or the
    // link is closed meanwhile.
    QCoro::Task<> connect();

    // Queued after the previous command; the reply is the text before the first
    // ">". Fails with an ObdError: port closed, no reply in time, link lost.
    // After a command that got no reply in time, the next one first waits for
    // the adapter to finish what it was printing, so a late prompt never ends
    // the wrong command.
    QCoro::Task<QString> send(QString command);
    QCoro::Task<QString> send(QString command, std::chrono::milliseconds timeout);

    // Stops reading, fails the reply under way at once and has the port closed;
    // an opening under way is given up. Safe when already closed.
    void close();
    bool isOpen() const;
    // The port failed (read or write error, device gone): every command fails
    // at once with a LinkLostError from then on. The system's words stay in
    // the journal.
    bool isLost() const { return m_lost.has_value(); }
    // What the user reads when the port failed.
    static QString lostText();
    // Lets go of a lost port and opens it again at the same rate, retrying
    // while it is not back; fails with the last opening's ObdError, or at
    // once when the link is closed meanwhile.
    QCoro::Task<> reopen();
    // The rate of the last successful open.
    int baud() const { return m_baud; }

    // "USB 0403:6015 n° 123" or "BT 00:11:…", known after the first open.
    const std::optional<QString>& hardwareDescription() const { return m_hardware; }

    // While a journal is named, every traffic line goes to it.
    void setJournal(std::optional<QString> path) { m_journal = std::move(path); }
    void log(const QString& text) const;

private:
    using Clock = std::chrono::steady_clock;

    QCoro::Task<> openAt(int baud);
    void describeHardware();
    QCoro::Task<bool> probe(std::chrono::milliseconds timeout);
    QCoro::Task<> resynchronise(std::chrono::milliseconds timeout);
    QCoro::Task<bool> promptOrQuiet(Clock::time_point since, Clock::time_point deadline);
    void markUnsynced();
    void release();
    void startReading();
    void stopReading();
    void readAvailable(bool signalled);
    void handleData(const QByteArray& bytes);
    void failReading(const QString& error);
    void failPort(const QString& error);
    bool lineHungUp() const;
    bool writeRaw(const QByteArray& bytes);

    const SerialPortApi& m_api;
    QString m_portName;
    QList<int> m_candidates;
    Timings m_timings;
    sp_port* m_port = nullptr;
    int m_baud = 0;
    bool m_bluetooth = false;
    // The opening under way on the port worker, if any.
    std::shared_ptr<PortOpening> m_opening;
    // Counts close() calls: a connect that sees it change stops.
    int m_closings = 0;
    std::unique_ptr<QObject> m_context; // owns the reader timer and notifier
    QTimer* m_reader = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QString m_buffer;
    std::optional<Pending<QString>> m_pending;
    // A command timed out and no prompt has come since: the adapter may still
    // be printing its reply.
    bool m_unsynced = false;
    // The system's error of a failed port.
    std::optional<QString> m_lost;
    Clock::time_point m_unsyncedSince;
    Clock::time_point m_lastInput;
    AsyncQueue m_commands;
    std::optional<QString> m_hardware;
    std::optional<QString> m_journal;
    // Expires with the link: a coroutine resumed after that fails cleanly.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
