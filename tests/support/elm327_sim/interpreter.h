#pragma once

// The ELM327 command interpreter: bytes from the host in, timed bytes out. It
// owns no I/O and no clock; the caller passes the time (in ms, any origin) with
// every call, so tests drive it on a virtual clock and the pty loop on a real one.

#include "scenario.h"
#include "vehicle.h"

#include <QByteArrayView>
#include <QList>
#include <deque>
#include <functional>
#include <optional>
#include <random>

namespace elmsim {

class Interpreter {
public:
    explicit Interpreter(Scenario scenario);

    // Bytes written by the host at `nowMs`. `lineBaud` is the line speed the host
    // has set (checked when a command line completes); 0 means unknown and skips
    // the check, -1 a setting no adapter would understand (not 8N1).
    void receive(QByteArrayView bytes, qint64 nowMs, int lineBaud = 0);

    // Everything due by `nowMs`, one element per write.
    QList<QByteArray> takeDue(qint64 nowMs);

    // When the next output is due or a queued command starts; none while idle.
    std::optional<qint64> nextEventMs() const;

    // True once the drop_after-th reply is out: the link is gone for good.
    bool linkDropped(qint64 nowMs) const;
    // How long the link goes away once the reply of a reset that drops it is
    // out (reset_drop_ms); asked once, it is forgotten.
    std::optional<int> takeLinkBreak(qint64 nowMs);

    void setLogger(std::function<void(const QString&)> logger) { m_log = std::move(logger); }
    // Hears of every fault the adapter puts on the line: "noise", "late_prompt",
    // "buffer_full", "lost_line", "response_pending", "stopped".
    void setFaultReporter(std::function<void(const char* kind)> reporter) { m_faults = std::move(reporter); }
    const Vehicle& vehicle() const { return m_vehicle; }

private:
    struct Output {
        qint64 due;
        QByteArray bytes;
        bool cancellable; // part of an OBD answer that STOPPED throws away
    };
    struct Line {
        QByteArray raw;
        qint64 at;
        int baud;
    };
    struct Reply {
        Reply() = default;
        Reply(QList<QByteArray> text) : lines(std::move(text)) {}
        QList<QByteArray> lines;
        QByteArray immediate; // printed at once, before the delayed lines (SEARCHING...)
        qint64 delay = 0;
        // Printed when the delay is over, `pendingGap` before the lines (7F xx 78).
        QList<QByteArray> pending;
        qint64 pendingGap = 0;
        bool obd = false;
    };

    void advance(qint64 now);
    void process(const Line& line, qint64 t);
    Reply dispatch(const QByteArray& command);
    Reply atCommand(const QByteArray& c);
    Reply stCommand(const QByteArray& c);
    Reply obdRequest(const QByteArray& c);
    QList<QByteArray> formatAnswers(const std::vector<Answer>& answers, Bus bus) const;
    QList<QByteArray> formatCan(const Answer& answer, Bus bus) const;
    QByteArray headerText(Bus bus, uint32_t header) const;
    QByteArray hex(QByteArrayView bytes) const;
    QByteArray joined(const QByteArray& head, const QByteArray& tail) const;
    QByteArray frameText(Bus bus, const Answer& answer) const;
    void spoil(Reply& reply);
    void cloneFaults(Reply& reply, const QByteArray& command);
    QByteArray chatterLine();
    QByteArray withNoise(QByteArray body);
    bool chance(double rate);
    void fault(const char* kind) const;
    QByteArray le() const { return m_linefeeds ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\r"); }
    QByteArray prompt() const;
    uint32_t requestHeader(Bus bus) const;
    Bus busOf(int protocol) const;
    void schedule(qint64 due, const QByteArray& bytes, bool cancellable);
    void stop(qint64 now);
    void resetSettings();
    QByteArray garbageBytes(int count);
    void log(const QString& text) const;

    Scenario m_sc;
    Vehicle m_vehicle;
    std::mt19937 m_rng;
    std::function<void(const QString&)> m_log;
    std::function<void(const char*)> m_faults;

    // Adapter settings (ATE, ATL, ATS, ATH, ATCAF, ATR, ATSH, ATCP, ATCRA, ATSP).
    bool m_echo = true;
    bool m_linefeeds = false;
    bool m_spaces = true;
    bool m_headers = false;
    bool m_autoFormat = true;
    bool m_responses = true;
    QByteArray m_header; // hex digits as typed; empty: the protocol's functional default
    uint8_t m_canPriority = 0x18;
    std::optional<uint32_t> m_receiveFilter;
    int m_protocol = 0; // 0..C as in ATSP
    bool m_auto = true;
    bool m_connected = false;
    bool m_searchFailed = false;
    QByteArray m_lastCommand; // what a lone CR repeats

    // Timing.
    QByteArray m_partial;
    std::deque<Line> m_lines;
    std::deque<Output> m_out;
    qint64 m_lastDue = 0;
    std::optional<qint64> m_stopUntil; // an OBD answer is on its way until then
    bool m_stopRevertsSearch = false;
    int m_protocolBeforeSearch = 0;
    std::optional<qint64> m_lastChunkDue;
    int m_commands = 0;
    // Commands received, for silent_after.
    int m_received = 0;
    int m_heard = 0; // commands heard, for question_after
    bool m_dropPending = false;
    std::optional<qint64> m_dropAt;
    // Clone faults: the previous OBD answer (what a stale answer repeats), the
    // count of OBD answers (stalls), a link break after a reset.
    QByteArray m_previousObdCommand;
    QList<QByteArray> m_previousObdLines;
    int m_obdAnswers = 0;
    std::optional<std::pair<qint64, int>> m_linkBreak;
};

} // namespace elmsim
