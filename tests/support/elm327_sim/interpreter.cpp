#include "interpreter.h"

#include <algorithm>
#include <cctype>

namespace elmsim {

namespace {

// Accepts upper case only, which suffices because process() upper-cases a command before it is
// examined. The -1 also serves callers as the test for "not a digit".
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True for an empty text, so callers for which an empty argument would be wrong test the length as
// well.
bool allHex(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; });
}

// The index is not checked. ATSP and ATTP admit 0 to 0xC, which matches the 13 names; widening
// that range needs more names here.
QByteArray protocolName(int protocol) {
    static const char* const names[] = {"AUTO",
                                        "SAE J1850 PWM",
                                        "SAE J1850 VPW",
                                        "ISO 9141-2",
                                        "ISO 14230-4 (KWP 5BAUD)",
                                        "ISO 14230-4 (KWP FAST)",
                                        "ISO 15765-4 (CAN 11/500)",
                                        "ISO 15765-4 (CAN 29/500)",
                                        "ISO 15765-4 (CAN 11/250)",
                                        "ISO 15765-4 (CAN 29/250)",
                                        "SAE J1939 (CAN 29/250)",
                                        "USER1 CAN (11* /125)",
                                        "USER2 CAN (11* /50)"};
    return names[protocol];
}

// What an adapter prints when its fixed protocol is not the car's.
QByteArray mismatchError(int adapter, int car) {
    // Adapter 6 on a car with protocol 7 gives NO DATA, adapter 8 on the same car gives CAN ERROR.
    // A car with the ignition off has protocol 0 and counts as having no CAN node. Of the older
    // buses, 3 to 5 fail while waking the bus, whereas 1 and 2 just hear nothing.
    const bool adapterCan = adapter >= 6;
    if (adapterCan) {
        if (car != 6 && car != 7)
            return "CAN ERROR"; // no CAN node acknowledges
        // Same bit rate: frames are acknowledged but nobody answers the other id format.
        return adapter == 6 || adapter == 7 ? "NO DATA" : "CAN ERROR";
    }
    if (adapter >= 3 && adapter <= 5)
        return "BUS INIT: ...ERROR";
    return "NO DATA";
}

// Used for log lines only. The casts matter where char is signed: byte FF would otherwise compare
// as negative, and its hex text would not be the two digits of \xff.
QByteArray printable(const QByteArray& raw) {
    QByteArray out;
    for (char c : raw) {
        if (uchar(c) >= 0x20 && uchar(c) < 0x7F)
            out += c;
        else
            out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return out;
}

} // namespace

// The vehicle and the random generator are initialised from m_sc, not from the parameter, which is
// moved from by then. Members are initialised in declaration order, so m_sc has to stay declared
// ahead of both.
Interpreter::Interpreter(Scenario scenario)
    : m_sc(std::move(scenario)), m_vehicle(m_sc.ecus), m_rng(m_sc.seed) {
    resetSettings();
}

// Shared by the constructor, ATZ, ATWS and ATD. It leaves the queues, the last command and the
// count for drop_after alone, so a reset neither discards output already scheduled nor postpones
// the drop. Protocol 0 with automatic mode makes the next OBD request search again.
void Interpreter::resetSettings() {
    m_echo = true;
    m_linefeeds = m_sc.linefeeds;
    m_spaces = true;
    m_headers = false;
    m_autoFormat = true;
    m_responses = true;
    m_header.clear();
    m_canPriority = 0x18;
    m_receiveFilter.reset();
    m_protocol = 0;
    m_auto = true;
    m_connected = false;
    m_searchFailed = false;
}

void Interpreter::receive(QByteArrayView bytes, qint64 now, int lineBaud) {
    // Catching up first brings m_stopUntil and m_dropAt to their state at this moment, before the
    // new bytes are judged by them.
    advance(now);
    for (char ch : bytes) {
        // As soon as the drop is decided, further input is ignored, even if the last reply is
        // still on its way out.
        if (m_dropAt)
            return;
        const uchar c = uchar(ch);
        // Line feeds, NULs and other control characters are ignored, as on the chip.
        if (c != '\r' && c < 0x20)
            continue;
        // Any character while an OBD answer is pending aborts it; that character is lost.
        if (m_stopUntil && now < *m_stopUntil) {
            // This clears m_stopUntil, so a single character is lost and the rest is kept. If
            // "010C" and a CR arrive during an answer, the "0" stops it and "10C" becomes the next
            // command.
            stop(now);
            continue;
        }
        if (c == '\r') {
            // The speed seen with the carriage return is applied to the whole line, whatever it
            // was when the earlier characters came in.
            m_lines.push_back({m_partial, now, lineBaud});
            m_partial.clear();
            // The line is run inside the loop and not after it, so that the next byte of the same
            // batch can already interrupt the answer this line started.
            advance(now);
            continue;
        }
        m_partial.append(ch);
    }
}

void Interpreter::advance(qint64 now) {
    // Commands run one after another: the next starts when the previous reply is out.
    while (!m_lines.empty()) {
        // A line received at 100 while the previous reply lasts until 130 starts at 130, and stays
        // queued if now is 120. process() moves m_lastDue on, so the start has to be worked out
        // afresh for each line.
        const qint64 start = std::max(m_lastDue, m_lines.front().at);
        if (start > now)
            break;
        // Copied because pop_front() destroys the element while process() still needs it.
        const Line line = m_lines.front();
        m_lines.pop_front();
        process(line, start);
    }
}

// Returns one entry per write the caller should make. Pieces due at the same moment are joined,
// for example an echo and an undelayed answer; in chunked mode they stay apart, since the
// splitting is the effect being simulated.
QList<QByteArray> Interpreter::takeDue(qint64 now) {
    advance(now);
    QList<QByteArray> writes;
    qint64 lastDue = -1;
    while (!m_out.empty() && m_out.front().due <= now) {
        Output& out = m_out.front();
        if (!writes.isEmpty() && out.due == lastDue && m_sc.chunked <= 0)
            writes.last() += out.bytes;
        else
            writes.append(out.bytes);
        lastDue = out.due;
        m_out.pop_front();
    }
    return writes;
}

// The earliest moment at which output falls due or a waiting line can start. An empty result means
// nothing will happen until more bytes arrive. After a drop is decided, waiting lines no longer
// count because process() would ignore them.
std::optional<qint64> Interpreter::nextEventMs() const {
    std::optional<qint64> next;
    if (!m_out.empty())
        next = m_out.front().due;
    if (!m_lines.empty() && !m_dropAt) {
        const qint64 start = std::max(m_lastDue, m_lines.front().at);
        next = next ? std::min(*next, start) : start;
    }
    return next;
}

// The drop time is the due time of the last scheduled output, so a caller should take the due
// output before it closes the link.
bool Interpreter::linkDropped(qint64 now) const {
    return m_dropAt && now >= *m_dropAt;
}

std::optional<int> Interpreter::takeLinkBreak(qint64 now) {
    if (!m_linkBreak || now < m_linkBreak->first)
        return std::nullopt;
    const int duration = m_linkBreak->second;
    m_linkBreak.reset();
    return duration;
}

void Interpreter::log(const QString& text) const {
    if (m_log)
        m_log(text);
}

// doublePrompt is the text to add after the ">", empty in the normal case. A missing prompt
// suppresses that text as well.
QByteArray Interpreter::prompt() const {
    return m_sc.missingPrompt ? QByteArray() : ">" + m_sc.doublePrompt;
}

QByteArray Interpreter::garbageBytes(int count) {
    // Both bounds are included. No byte in this range can be taken for a carriage return or a ">",
    // so garbage cannot fake the end of a line or of a reply.
    std::uniform_int_distribution<int> byte(0x80, 0xFE);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(byte(m_rng)));
    return out;
}

// Scheduled output goes through here, which keeps m_out sorted by due time; takeDue() and
// nextEventMs() rely on that and look at the front alone. Empty text is dropped without moving
// m_lastDue.
void Interpreter::schedule(qint64 due, const QByteArray& bytes, bool cancellable) {
    if (bytes.isEmpty())
        return;
    // Output never overtakes what is already queued.
    due = std::max(due, m_lastDue);
    if (m_sc.chunked <= 0) {
        m_out.push_back({due, bytes, cancellable});
        m_lastDue = due;
        return;
    }
    // Chunked: pieces of `chunked` bytes, written at least chunk_gap_ms apart.
    for (qsizetype pos = 0; pos < bytes.size(); pos += m_sc.chunked) {
        // Ten bytes due at 100 with chunked 4 and a gap of 5 leave as 4, 4 and 2 bytes at 100, 105
        // and 110. The time of the last piece is remembered between calls, so the gap also holds
        // from one reply to the next.
        qint64 at = due;
        if (m_lastChunkDue)
            at = std::max(at, *m_lastChunkDue + m_sc.chunkGapMs);
        m_out.push_back({at, bytes.mid(pos, m_sc.chunked), cancellable});
        m_lastChunkDue = at;
        m_lastDue = at;
    }
}

void Interpreter::stop(qint64 now) {
    log(QStringLiteral("STOPPED by a character during the answer"));
    fault("stopped");
    // The echo and SEARCHING... were scheduled as not cancellable and survive; what goes is the
    // unsent part of the answer and its prompt.
    std::erase_if(m_out, [](const Output& out) { return out.cancellable; });
    // Recomputed because the end of the removed answer no longer counts. For an answer due at 500
    // and interrupted at 200, STOPPED would otherwise be held back until 500.
    m_lastDue = m_out.empty() ? now : std::max(now, m_out.back().due);
    if (m_sc.chunked > 0)
        m_lastChunkDue = m_out.empty() ? std::optional<qint64>() : m_out.back().due;
    m_stopUntil.reset();
    if (m_stopRevertsSearch) {
        // The search did not finish: the next request searches again.
        m_connected = false;
        m_protocol = m_protocolBeforeSearch;
        m_stopRevertsSearch = false;
    }
    schedule(now, "STOPPED" + le() + le() + prompt(), false);
    if (m_dropAt)
        m_dropAt = m_lastDue;
}

void Interpreter::process(const Line& line, qint64 t) {
    if (m_dropAt)
        return;
    log(QStringLiteral("rx @%1 baud: %2").arg(line.baud).arg(QString::fromLatin1(printable(line.raw))));
    if (m_sc.baud && line.baud != 0 && line.baud != *m_sc.baud) {
        // At the wrong line speed the adapter sees noise: it answers nothing, or noise.
        log(QStringLiteral("ignored: the line runs at %1 baud, the adapter at %2")
                .arg(line.baud)
                .arg(*m_sc.baud));
        if (m_sc.wrongBaud == WrongBaudReply::Garbage && !m_sc.silent)
            schedule(t, garbageBytes(3 + int(m_rng() % 6)), false);
        return;
    }
    QByteArray command;
    for (char c : line.raw)
        if (c != ' ')
            command += char(std::toupper(uchar(c)));
    auto noteCommand = [&] {
        if (m_sc.dropAfter > 0 && ++m_commands == m_sc.dropAfter)
            m_dropAt = m_lastDue;
    };
    if (m_sc.silentAfter > 0 && !command.isEmpty() && m_received <= m_sc.silentAfter)
        ++m_received;
    const bool quiet = m_sc.silentAfter > 0 && m_received > m_sc.silentAfter;
    if (m_sc.silent || quiet) {
        m_lastDue = std::max(m_lastDue, t);
        if (!command.isEmpty())
            noteCommand();
        return;
    }
    const QByteArray echo = m_echo ? line.raw + le() : QByteArray();
    if (command.isEmpty()) {
        // A lone CR repeats the last command, as on the chip; before any, it only prompts.
        if (m_lastCommand.isEmpty()) {
            schedule(t, echo + prompt(), false);
            return;
        }
        command = m_lastCommand;
    }
    m_lastCommand = command;
    if (std::find(m_sc.unanswered.begin(), m_sc.unanswered.end(), command) != m_sc.unanswered.end()) {
        // Lost on the way: the host waits in vain, the next command is heard again.
        m_lastDue = std::max(m_lastDue, t);
        noteCommand();
        return;
    }
    Reply reply;
    const bool confused = m_sc.questionAfter > 0 && ++m_heard > m_sc.questionAfter;
    if (confused || std::find(m_sc.refused.begin(), m_sc.refused.end(), command) != m_sc.refused.end())
        reply.lines = {"?"};
    else
        reply = dispatch(command); // may change echo or line ends for what follows
    if (reply.obd) {
        spoil(reply);
        cloneFaults(reply, command);
    }
    // A Bluetooth module's own status line, in a reply or just after its prompt.
    QByteArray chatterAfter;
    if (chance(m_sc.btChatterRate)) {
        fault("bt_chatter");
        if (m_rng() % 2)
            reply.lines.prepend(chatterLine());
        else
            chatterAfter = "\r\n" + chatterLine() + "\r\n";
    }
    QByteArray body;
    if (!reply.lines.isEmpty()) {
        if (m_sc.garbage > 0)
            body += garbageBytes(m_sc.garbage);
        for (const QByteArray& text : reply.lines)
            body += text + le();
        body += le();
    }
    body = withNoise(body);
    qint64 answerAt = t + reply.delay;
    schedule(t, echo + reply.immediate, false);
    if (!reply.pending.isEmpty()) {
        QByteArray pending;
        for (const QByteArray& text : reply.pending)
            pending += text + le();
        schedule(answerAt, pending, reply.obd);
        answerAt += reply.pendingGap;
    }
    // Late prompts: on every reply, or on a share of the OBD answers (the adapter
    // still waiting for more modules).
    const bool late =
        m_sc.latePromptMs > 0 && (!m_sc.latePromptRate || (reply.obd && chance(*m_sc.latePromptRate)));
    qint64 promptAt = answerAt;
    if (late) {
        if (m_sc.latePromptRate)
            fault("late_prompt");
        const int lateness =
            m_sc.latePromptMinMs < m_sc.latePromptMs
                ? std::uniform_int_distribution<int>(m_sc.latePromptMinMs, m_sc.latePromptMs)(m_rng)
                : m_sc.latePromptMs;
        promptAt = answerAt + lateness;
        schedule(answerAt, body, reply.obd);
        schedule(promptAt, prompt(), reply.obd);
    } else {
        schedule(answerAt, body + prompt(), reply.obd);
    }
    schedule(promptAt, chatterAfter, false);
    if ((command == "Z" || command == "ATZ" || command == "ATWS") && m_sc.resetDropMs > 0 &&
        !reply.lines.contains("?")) {
        // A clone on a Bluetooth module: its reset reboots the module, and the radio link goes with it.
        fault("link_break");
        m_linkBreak = {m_lastDue, m_sc.resetDropMs};
    }
    // Until its prompt, an OBD answer is still under way: a character then stops it.
    if (reply.obd && promptAt > t)
        m_stopUntil = promptAt;
    else
        m_stopUntil.reset();
    noteCommand();
}

// A rate of 0 draws nothing, so faults that are switched off do not shift the random sequence of
// the others. The drawn number is below 1, so a rate of 1 hits every time.
bool Interpreter::chance(double rate) {
    return rate > 0 && std::uniform_real_distribution<double>(0, 1)(m_rng) < rate;
}

// Only reports; the caller makes the change to the reply. The log and the callback are
// independent, and the callback may be unset.
void Interpreter::fault(const char* kind) const {
    log(QStringLiteral("fault: %1").arg(QLatin1String(kind)));
    if (m_faults)
        m_faults(kind);
}

// The faults a cheap adapter puts into an OBD answer, each at its scenario's rate.
void Interpreter::spoil(Reply& reply) {
    if (reply.lines.isEmpty())
        return;
    if (chance(m_sc.bufferFullRate)) {
        fault("buffer_full");
        // The half is rounded down: five lines keep two, and a single line leaves nothing but
        // BUFFER FULL. Returning afterwards keeps a second fault off the same answer.
        reply.lines = reply.lines.mid(0, reply.lines.size() / 2);
        reply.lines.append("BUFFER FULL");
        return;
    }
    if (chance(m_sc.lostLineRate)) {
        fault("lost_line");
        // The size is not zero here, thanks to the check at the top. An entry may hold two printed
        // lines: the byte count and the "0:" line of a long CAN answer are lost together.
        reply.lines.removeAt(qsizetype(m_rng() % uint32_t(reply.lines.size())));
    }
}

QByteArray Interpreter::chatterLine() {
    static const char* const lines[] = {"+CONNECTING<<00:1D:A5:68:98:8B", "CONNECT OK", "+CONNECTED",
                                        "+BTSTATE:4"};
    return lines[m_rng() % std::size(lines)];
}

// What cheap clones do to OBD answers: a CAN frame twice, the previous
// answer again before this one, a stall every few answers.
void Interpreter::cloneFaults(Reply& reply, const QByteArray& command) {
    ++m_obdAnswers;
    if (m_sc.stallEvery > 0 && m_obdAnswers % m_sc.stallEvery == 0) {
        fault("stall");
        reply.delay += m_sc.stallMs;
    }
    const QList<QByteArray> answer = reply.lines;
    const bool data = !answer.isEmpty() && answer.back() != "NO DATA" && !answer.back().contains("ERROR") &&
                      answer.back() != "UNABLE TO CONNECT" && answer.back() != "?";
    if (data && isCan(busOf(m_protocol)) && chance(m_sc.duplicateFrameRate)) {
        fault("duplicate_frame");
        const qsizetype at = qsizetype(m_rng() % uint32_t(reply.lines.size()));
        if (!reply.lines[at].startsWith("SEARCHING") && !reply.lines[at].startsWith("BUS INIT"))
            reply.lines.insert(at + 1, reply.lines[at]);
    }
    if (data && !m_previousObdLines.isEmpty() && m_previousObdCommand != command &&
        chance(m_sc.staleAnswerRate)) {
        fault("stale_answer");
        reply.lines = m_previousObdLines + reply.lines;
    }
    if (data) {
        m_previousObdCommand = command;
        m_previousObdLines = answer;
    }
}

// Now and then a NUL or FF byte slips into a reply, as line noise does on cheap clones.
QByteArray Interpreter::withNoise(QByteArray body) {
    if (body.isEmpty() || !chance(m_sc.noiseRate))
        return body;
    fault("noise");
    // One to three bytes are inserted and none replaced, so a host that filters out NUL and FF
    // gets the original text back. The position may equal the size, which puts the byte at the
    // very end.
    const int count = 1 + int(m_rng() % 3);
    for (int i = 0; i < count; ++i) {
        const char byte = (m_rng() % 2) ? '\0' : char(0xFF);
        body.insert(qsizetype(m_rng() % uint32_t(body.size() + 1)), byte);
    }
    return body;
}

Interpreter::Reply Interpreter::dispatch(const QByteArray& command) {
    Reply reply;
    if (command.startsWith("AT"))
        reply = atCommand(command.mid(2));
    else if (command.startsWith("ST"))
        reply = stCommand(command.mid(2));
    else if (allHex(command))
        reply = obdRequest(command);
    else
        reply.lines = {"?"};
    // Added to what the handler already set. A first request with a search of 2000, a latency of
    // 20 and a module time of 30 is answered after 2050 ms; ATZ with its pause of 50 takes 70.
    reply.delay += m_sc.latencyMs;
    if (reply.obd)
        reply.delay += m_sc.ecuLatencyMs;
    return reply;
}

Interpreter::Reply Interpreter::atCommand(const QByteArray& c) {
    const Reply ok{{"OK"}};
    const Reply unknown{{"?"}};
    if (c == "Z") {
        resetSettings();
        Reply reply{{"", "", m_sc.identity}};
        reply.delay = m_sc.resetDelayMs;
        return reply;
    }
    if (c == "WS") {
        if (!m_sc.atwsSupported)
            return unknown;
        resetSettings();
        Reply reply{{"", "", m_sc.identity}};
        reply.delay = m_sc.resetDelayMs;
        return reply;
    }
    if (c == "D") {
        resetSettings();
        return ok;
    }
    if (c == "I")
        return {{m_sc.identity}};
    if (c == "@1")
        return {{"OBDII to RS232 Interpreter"}};
    if (c == "@2")
        return m_sc.deviceId.isEmpty() ? unknown : Reply{{m_sc.deviceId}};
    if (c == "RV")
        return {{m_sc.voltage}};
    if (c == "IGN")
        return {{m_sc.protocol == 0 ? "OFF" : "ON"}};
    if (c == "DP") {
        if (!m_auto)
            return {{protocolName(m_protocol)}};
        return {{m_protocol == 0 ? QByteArray("AUTO") : "AUTO, " + protocolName(m_protocol)}};
    }
    if (c == "DPN")
        return {{(m_auto ? "A" : "") + QByteArray::number(m_protocol, 16).toUpper()}};

    // Switches: 0 or 1 after the name. M, CFC, V, D0 and AT are accepted and change nothing here.
    const std::pair<const char*, bool*> switches[] = {
        {"E", &m_echo},      {"L", &m_linefeeds}, {"S", &m_spaces}, {"H", &m_headers}, {"CAF", &m_autoFormat},
        {"R", &m_responses}, {"M", nullptr},      {"CFC", nullptr}, {"V", nullptr}};
    for (const auto& [name, target] : switches) {
        const QByteArray n(name);
        if (c.size() == n.size() + 1 && c.startsWith(n) && (c.back() == '0' || c.back() == '1')) {
            // Some clones say OK to ATE0 and echo on regardless.
            if (target == &m_echo && m_sc.echoStuck)
                return ok;
            if (target)
                *target = c.back() == '1';
            return ok;
        }
    }
    if (c == "D0" || c == "AT0" || c == "AT1" || c == "AT2" || c == "PC" || c == "AL" || c == "NL" ||
        c == "BI")
        return ok;

    const QByteArray arg = c.size() > 2 ? c.mid(2) : QByteArray();
    if (c.startsWith("SP") || c.startsWith("TP")) {
        // SP 6 fixes the protocol, SP A6 tries 6 first and searches on failure, SP 0 searches.
        const bool automatic = arg.size() == 2 && arg[0] == 'A';
        const QByteArray digit = automatic ? arg.mid(1) : arg;
        const int protocol = digit.size() == 1 ? hexDigit(digit[0]) : -1;
        if (protocol < 0 || protocol > 0xC)
            return unknown;
        m_protocol = protocol;
        m_auto = automatic || protocol == 0;
        m_connected = false;
        m_searchFailed = false;
        return ok;
    }
    if (c.startsWith("SH")) {
        // 11-bit CAN ids take 3 digits, J1850 headers and 29-bit ids 6 (priority from ATCP) or 8.
        if ((arg.size() == 3 || arg.size() == 6 || arg.size() == 8) && allHex(arg)) {
            m_header = arg;
            return ok;
        }
        return unknown;
    }
    if (c.startsWith("CP") && arg.size() == 2 && allHex(arg)) {
        m_canPriority = uint8_t(arg.toUInt(nullptr, 16) & 0x1F);
        return ok;
    }
    if ((c.startsWith("ST") || c.startsWith("SW")) && arg.size() == 2 && allHex(arg))
        return ok;
    if (c.startsWith("CRA")) {
        const QByteArray id = c.mid(3);
        if (id.isEmpty()) {
            m_receiveFilter.reset();
            return ok;
        }
        if ((id.size() == 3 || id.size() == 8) && allHex(id)) {
            m_receiveFilter = id.toUInt(nullptr, 16);
            return ok;
        }
        return unknown;
    }
    if (c.startsWith("CEA")) {
        const QByteArray address = c.mid(3);
        return address.isEmpty() || (address.size() == 2 && allHex(address)) ? ok : unknown;
    }
    if ((c.startsWith("CM") || c.startsWith("CF")) && (arg.size() == 3 || arg.size() == 8) && allHex(arg))
        return ok;
    return unknown;
}

Interpreter::Reply Interpreter::stCommand(const QByteArray& c) {
    // A null pointer stands for an unknown name. An empty scenario text is answered the same way,
    // so an adapter without these commands needs no separate switch.
    const QByteArray* answer = c == "I"    ? &m_sc.sti
                               : c == "SN" ? &m_sc.stsn
                               : c == "DI" ? &m_sc.stdi
                                           : nullptr;
    if (!answer || answer->isEmpty())
        return {{"?"}};
    return {{*answer}};
}

uint32_t Interpreter::requestHeader(Bus bus) const {
    if (m_header.isEmpty()) {
        // Each bus's own default: the functional address of its OBD requests.
        switch (bus) {
        case Bus::Can11:
            return 0x7DF;
        case Bus::Can29:
            return 0x18DB33F1;
        case Bus::J1850Pwm:
            return 0x616AF1;
        case Bus::Kwp:
            return 0xC133F1;
        case Bus::J1850:
        case Bus::Iso9141:
            return 0x686AF1;
        }
    }
    const uint32_t value = m_header.toUInt(nullptr, 16);
    switch (bus) {
    case Bus::Can11:
        return value & 0x7FF;
    case Bus::Can29:
        // Eight digits are the complete id. With six, the priority goes on top: DA10F1 with
        // priority 18 becomes 18DA10F1.
        return m_header.size() == 8 ? value & 0x1FFFFFFF
                                    : (uint32_t(m_canPriority) << 24) | (value & 0xFFFFFF);
    default:
        return value & 0xFFFFFF;
    }
}

Bus Interpreter::busOf(int protocol) const {
    switch (protocol) {
    case 1:
        return Bus::J1850Pwm;
    case 2:
        return Bus::J1850;
    case 3:
        return Bus::Iso9141;
    case 4:
    case 5:
        return Bus::Kwp;
    case 7:
    case 9:
        return Bus::Can29;
    default:
        return Bus::Can11;
    }
}

Interpreter::Reply Interpreter::obdRequest(const QByteArray& c) {
    Reply reply;
    reply.obd = true;
    // An odd digit count ends in the number of answers to wait for ("010C1").
    QByteArray digits = c;
    int wanted = 0;
    if (digits.size() % 2 == 1) {
        wanted = hexDigit(digits.back());
        digits.chop(1);
        if (wanted == 0)
            return {{"?"}};
    }
    if (digits.isEmpty() || digits.size() > 14)
        return {{"?"}};
    QByteArray data = QByteArray::fromHex(digits);

    const int car = m_sc.protocol;
    const auto isKLine = [](int protocol) {
        return protocol >= 3 && protocol <= 5;
    };
    m_stopRevertsSearch = false;
    bool busComesUp = false;
    if (m_auto && !m_connected) {
        const bool firstGuessRight = m_protocol != 0 && m_protocol == car;
        if (!firstGuessRight) {
            if (m_searchFailed) {
                reply.lines = {"UNABLE TO CONNECT"};
                return reply;
            }
            // Trying every protocol in turn takes seconds on a real adapter.
            reply.immediate = "SEARCHING..." + le();
            reply.delay += m_sc.searchMs;
            if (car == 0) {
                m_searchFailed = true;
                reply.lines = {"UNABLE TO CONNECT"};
                return reply;
            }
            if (m_sc.autoKlineFails && isKLine(car)) {
                // The search's slow K-line initialisation fails where the car's own protocol, set by hand,
                // would wake it.
                reply.lines = {"BUS INIT: ...ERROR"};
                return reply;
            }
        }
        m_protocolBeforeSearch = m_protocol;
        m_stopRevertsSearch = true;
        m_connected = true;
        m_protocol = car;
        busComesUp = true;
    } else if (!m_auto && m_protocol != car) {
        if (isKLine(m_protocol))
            reply.delay += m_sc.searchMs; // the bus initialisation waits in vain
        reply.lines = {mismatchError(m_protocol, car)};
        return reply;
    } else if (!m_connected) {
        m_connected = true;
        busComesUp = true;
    }
    // The K-line buses wake the modules with a slow initialisation and say so.
    QList<QByteArray> lines;
    if (busComesUp && isKLine(m_protocol)) {
        lines.append("BUS INIT: ...OK");
        if (reply.immediate.isEmpty())
            reply.delay += m_sc.searchMs;
    }

    const Bus bus = busOf(m_protocol);
    std::vector<Answer> answers;
    if (m_autoFormat || !isCan(bus)) {
        answers = m_vehicle.request(data, bus, requestHeader(bus));
    } else if (data.size() >= 2 && uchar(data[0]) == data.size() - 1) {
        // Without CAN auto formatting the host writes the PCI byte itself.
        answers = m_vehicle.request(QByteArrayView(data).sliced(1), bus, requestHeader(bus));
    }
    if (m_receiveFilter)
        std::erase_if(answers, [&](const Answer& a) { return a.header != *m_receiveFilter; });
    const bool countFrames = m_sc.countsFrames && isCan(bus) && m_autoFormat;
    if (wanted > 0 && !countFrames && answers.size() > size_t(wanted))
        answers.resize(size_t(wanted));
    if (!m_responses)
        return reply;
    if (!answers.empty() && m_sc.responsePending.contains(uint8_t(data[0]))) {
        // Each answering module first asks for patience (7F service 78), then answers.
        std::vector<Answer> waits;
        for (const Answer& answer : answers)
            if (std::none_of(waits.begin(), waits.end(),
                             [&](const Answer& w) { return w.ecu == answer.ecu; }))
                waits.push_back({answer.ecu, answer.header, QByteArray("\x7F", 1) + data[0] + char(0x78)});
        reply.pending = formatAnswers(waits, bus);
        reply.pendingGap = m_sc.responsePendingMs;
        fault("response_pending");
    }
    QList<QByteArray> frames = answers.empty() ? QList<QByteArray>{"NO DATA"} : formatAnswers(answers, bus);
    // Such a chip stops listening after that many frames, whatever message they belong to.
    if (countFrames && wanted > 0 && !answers.empty() && frames.size() > wanted)
        frames.resize(wanted);
    lines += frames;
    reply.lines = lines;
    return reply;
}

QByteArray Interpreter::hex(QByteArrayView bytes) const {
    QByteArray out;
    for (char b : bytes) {
        // Testing the output for emptiness puts spaces between bytes and none in front: "41 0C 1A
        // F8", or "410C1AF8" after ATS0.
        if (!out.isEmpty() && m_spaces)
            out += ' ';
        out += QByteArray::number(uchar(b), 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

QByteArray Interpreter::joined(const QByteArray& head, const QByteArray& tail) const {
    return m_spaces ? head + ' ' + tail : head + tail;
}

QByteArray Interpreter::headerText(Bus bus, uint32_t header) const {
    switch (bus) {
    case Bus::Can11:
        // An 11-bit id is printed as three digits, such as 7E8, and has no inner spaces. The
        // longer headers are printed byte by byte and follow the spaces setting: 18 DA F1 10.
        return QByteArray::number(header, 16).rightJustified(3, '0').toUpper();
    case Bus::Can29: {
        const char id[] = {char(header >> 24), char(header >> 16), char(header >> 8), char(header)};
        return hex(QByteArrayView(id, 4));
    }
    default: {
        const char id[] = {char(header >> 16), char(header >> 8), char(header)};
        return hex(QByteArrayView(id, 3));
    }
    }
}

// A frame off CAN: headers show its three header bytes, the data and the check byte.
QByteArray Interpreter::frameText(Bus bus, const Answer& answer) const {
    if (!m_headers)
        return hex(answer.data);
    QByteArray frame;
    frame.append(char(answer.header >> 16)).append(char(answer.header >> 8)).append(char(answer.header));
    // Four data bytes give 84. It has to be set before the check byte is computed, because that
    // covers the header too.
    if (bus == Bus::Kwp)
        frame[0] = char(0x80 | (answer.data.size() & 0x3F)); // the format byte carries the length
    frame += answer.data;
    const bool j1850 = bus == Bus::J1850 || bus == Bus::J1850Pwm;
    return hex(frame + char(j1850 ? j1850Crc(frame) : kLineChecksum(frame)));
}

QList<QByteArray> Interpreter::formatCan(const Answer& answer, Bus bus) const {
    const QByteArray& d = answer.data;
    const QByteArray head = headerText(bus, answer.header);
    const int length = int(d.size());
    // For 20 bytes, hex 014, the frame starts with 10 14 and carries the first six data bytes. The
    // length has 12 bits, so 4095 is the largest it can express.
    const QByteArray firstFrame =
        QByteArray(1, char(0x10 | ((length >> 8) & 0x0F))) + char(length & 0xFF) + d.left(6);
    auto pad = [&](QByteArray frame, int size) {
        if (frame.size() < size)
            frame.append(size - frame.size(), char(m_sc.canPadding));
        return frame;
    };
    if (!m_autoFormat) {
        // Raw frames with PCI byte and padding; without flow control only the first frame comes.
        const QByteArray frame = pad(length <= 7 ? char(length) + d : firstFrame, 8);
        return {m_headers ? joined(head, hex(frame)) : hex(frame)};
    }
    // With headers on the adapter prints whole frames, padding included, as the modules send them.
    if (length <= 7)
        return {m_headers ? joined(head, hex(pad(char(length) + d, 8))) : hex(d)};

    // Several frames: with headers every frame as received (PCI shown); without
    // them a byte count line, then the frames numbered 0-F.
    QList<QByteArray> units;
    const QByteArray sep = m_spaces ? " " : "";
    if (m_headers)
        units.append(joined(head, hex(firstFrame)));
    else
        units.append(QByteArray::number(length, 16).rightJustified(3, '0').toUpper() + le() + "0:" + sep +
                     hex(d.left(6)));
    int index = 1;
    // Six bytes went into the first frame and seven go into each later one: 20 bytes need chunks
    // at 6 and 13, numbered 1 and 2. With 15 bytes the last chunk holds two and is padded to
    // seven, which is why the host needs the byte count. The number wraps from F to 0.
    for (int pos = 6; pos < length; pos += 7, ++index) {
        const QByteArray chunk = pad(d.mid(pos, 7), 7);
        if (m_headers)
            units.append(joined(head, hex(char(0x20 | (index & 0x0F)) + chunk)));
        else
            units.append(QByteArray::number(index & 0x0F, 16).toUpper() + ":" + sep + hex(chunk));
    }
    return units;
}

QList<QByteArray> Interpreter::formatAnswers(const std::vector<Answer>& answers, Bus bus) const {
    // Each answer's lines stay in their own list until the order is chosen, since interleaving
    // needs to know which module a line came from.
    std::vector<QList<QByteArray>> perAnswer;
    for (const Answer& answer : answers) {
        if (isCan(bus))
            perAnswer.push_back(formatCan(answer, bus));
        else
            perAnswer.push_back({frameText(bus, answer)});
    }
    QList<QByteArray> lines;
    if (m_sc.ecuOrder == EcuOrder::Sequential) {
        for (const auto& units : perAnswer)
            lines += units;
        return lines;
    }
    // Interleaved: the modules' frames arrive in turn, as they do on a busy bus.
    for (qsizetype i = 0;; ++i) {
        // An answer of three units beside one of a single unit gives A0 B0 A1 A2. The loop ends
        // with the first round that adds nothing, which for no answers is the first one.
        bool any = false;
        for (const auto& units : perAnswer) {
            if (i < units.size()) {
                lines.append(units[i]);
                any = true;
            }
        }
        if (!any)
            return lines;
    }
}

} // namespace elmsim
