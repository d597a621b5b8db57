// The simulator's interpreter and car model, driven directly on a virtual clock.

#include "command_line.h"
#include "interpreter.h"
#include "test_main.h"

#include <QDir>
#include <QSet>
#include <QTest>
#include <algorithm>

using namespace elmsim;

namespace {

constexpr qint64 kLater = 60000; // past every delay the scenarios below use

Json parse(const QByteArray& json) {
    return Json::parse(json.toStdString());
}

// A scenario with `extra`'s keys merged into `base`.
QByteArray with(const QByteArray& base, const QByteArray& extra) {
    Json merged = parse(base);
    const Json added = parse(extra);
    for (auto it = added.begin(); it != added.end(); ++it)
        merged[it.key()] = it.value();
    return QByteArray::fromStdString(merged.dump());
}

// Most cases read more easily without the real adapter's line feeds, search time
// and module latency; the scenario's own keys win. The defaults have tests of their own.
const QByteArray kQuick = R"({"linefeeds": false, "search_ms": 0, "ecu_latency_ms": 0})";

Scenario quick(const QByteArray& json) {
    return scenarioFromJson(parse(with(kQuick, json)));
}

// Two modules on 11-bit CAN: the engine has PIDs up to 2F, two codes and a freeze
// frame; the transmission knows one DID and refuses to clear its code.
const QByteArray kCan11 = R"({"baud": null, "protocol": "6", "ecus": [
    {"id": "7E8", "pids": {"0C": "1AF8", "0D": "32", "2F": "9A"}, "stored_dtcs": ["P0171", "P0174"],
     "freeze_frame": {"dtc": "P0171", "pids": {"0C": "0C80"}}, "vin": "1G1ZC5EU7CF214386"},
    {"id": "7EA", "stored_dtcs": ["U0100"], "dids": {"1234": "0102", "F18C": "4142434445"},
     "clear_codes": false, "vin": "1G1ZC5EU7CF214386"}]})";
const QByteArray kCan11FirstPid = R"({"baud": null, "protocol": "6", "ecus": [
    {"id": "7E8", "pids": {"0C": "1AF8", "0D": "32"}, "multi_pid": "first"}]})";
const QByteArray kCan11OnePid = R"({"baud": null, "protocol": "6", "ecus": [
    {"id": "7E8", "pids": {"0C": "1AF8", "0D": "32"}, "multi_pid": "none"}]})";
const QByteArray kCan29 =
    R"({"baud": null, "protocol": "7", "ecus": [{"id": "18DAF110", "pids": {"0C": "1AF8"}}]})";
const QByteArray kJ1850 = R"({"baud": null, "protocol": "2", "ecus": [
    {"id": "10", "pids": {"0C": "1AF8"}, "stored_dtcs": ["P0171", "P0174"], "vin": "1GCEK19T62Z178562",
     "dids": {"12F3": "2A"}, "gm_blocks": {"01": "314743454B31"}}]})";
const QByteArray kUds = R"({"baud": null, "protocol": "6", "obd_on_uds": true,
    "ecus": [{"id": "7E8", "pids": {"0C": "1AF8"}}]})";
const QByteArray kOff = R"({"baud": null, "protocol": "off"})";
const QByteArray kIso9141 =
    R"({"baud": null, "protocol": "3", "ecus": [{"id": "10", "pids": {"0C": "1AF8"}}]})";
const QByteArray kKwp = R"({"baud": null, "protocol": "5", "ecus": [
    {"id": "10", "pids": {"0C": "1AF8"}, "stored_dtcs": ["P0130", "P0420"]}]})";
const QByteArray kPwm = R"({"baud": null, "protocol": "1", "ecus": [{"id": "10", "pids": {"0C": "1AF8"}}]})";

QByteArray takeAll(Interpreter& in, qint64 until) {
    QByteArray out;
    for (const QByteArray& write : in.takeDue(until))
        out += write;
    return out;
}

// Sends the setup commands, then `command`; returns what the adapter wrote for `command`.
QByteArray converse(Interpreter& in, const QByteArrayList& setup, const QByteArray& command) {
    qint64 now = 0;
    for (const QByteArray& line : setup) {
        in.receive(line + '\r', now);
        takeAll(in, now + kLater);
        now += kLater;
    }
    in.receive(command + '\r', now);
    return takeAll(in, now + kLater);
}

// "t:bytes|t:bytes": what the host sends when, and what the adapter writes when.
QList<std::pair<qint64, QByteArray>> parseTimeline(const QByteArray& text) {
    QList<std::pair<qint64, QByteArray>> steps;
    for (const QByteArray& step : text.split('|')) {
        if (step.isEmpty())
            continue;
        const qsizetype colon = step.indexOf(':');
        steps.append({step.left(colon).toLongLong(), step.mid(colon + 1)});
    }
    return steps;
}

// Runs the host's sends on a virtual clock, jumping from event to event.
QByteArray runTimeline(Interpreter& in, const QByteArray& sends) {
    const auto steps = parseTimeline(sends);
    QByteArrayList writes;
    qsizetype next = 0;
    qint64 now = 0;
    for (;;) {
        std::optional<qint64> at;
        if (next < steps.size())
            at = steps[next].first;
        if (const auto event = in.nextEventMs())
            at = at ? std::min(*at, *event) : *event;
        if (!at || *at > kLater)
            break;
        now = std::max(now, *at);
        for (const QByteArray& write : in.takeDue(now))
            writes.append(QByteArray::number(now) + ':' + write);
        while (next < steps.size() && steps[next].first <= now)
            in.receive(steps[next++].second, now);
        for (const QByteArray& write : in.takeDue(now))
            writes.append(QByteArray::number(now) + ':' + write);
    }
    return writes.join('|');
}

} // namespace

class TestElm327Sim : public QObject {
    Q_OBJECT

private:
    static void conversationColumns() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QByteArrayList>("setup");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
    }

    static void checkConversation() {
        QFETCH(QByteArray, scenario);
        QFETCH(QByteArrayList, setup);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        Interpreter in(quick(scenario));
        QCOMPARE(converse(in, setup, command), expected);
    }

private slots:
    void atCommands_data() {
        conversationColumns();
        const QByteArray none = "{}";
        const QByteArray stn = R"({"adapter": "stn"})";
        const QByteArrayList e0 = {"ATE0"};
        auto row = [](const char* name, const QByteArray& scenario, const QByteArrayList& setup,
                      const QByteArray& command, const QByteArray& expected) {
            QTest::newRow(name) << scenario << setup << command << expected;
        };
        row("ATZ banner after the echo", none, {}, "ATZ", "ATZ\r\r\rELM327 v1.5\r\r>");
        row("ATZ without echo", none, e0, "ATZ", "\r\rELM327 v1.5\r\r>");
        row("echo is back on after ATZ", none, {"ATE0", "ATZ"}, "ATI", "ATI\rELM327 v1.5\r\r>");
        row("ATE0 is still echoed", none, {}, "ATE0", "ATE0\rOK\r\r>");
        row("lower case and spaces, echoed as sent", none, {}, "at e 0", "at e 0\rOK\r\r>");
        row("ATI", none, e0, "ATI", "ELM327 v1.5\r\r>");
        row("identity from the scenario", R"({"identity": "ELM327 v2.1"})", e0, "ATI", "ELM327 v2.1\r\r>");
        row("line feeds on", none, {"ATE0", "ATL1"}, "ATI", "ELM327 v1.5\r\n\r\n>");
        row("echo with line feeds", none, {"ATL1"}, "ATI", "ATI\r\nELM327 v1.5\r\n\r\n>");
        row("lone CR repeats even ATE0", none, e0, "", "OK\r\r>");
        row("lone CR with echo", none, {}, "", "\r>");
        row("lone CR repeats the last command", none, {"ATE0", "ATI"}, "", "ELM327 v1.5\r\r>");
        row("lone CR repeats an OBD request", kCan11, {"ATE0", "ATSP6", "010D"}, "", "41 0D 32\r\r>");
        row("ATWS", none, e0, "ATWS", "\r\rELM327 v1.5\r\r>");
        row("ATWS refused by a clone", R"({"atws_supported": false})", e0, "ATWS", "?\r\r>");
        row("ATD", none, e0, "ATD", "OK\r\r>");
        row("ATD turns echo back on", none, {"ATE0", "ATD"}, "ATI", "ATI\rELM327 v1.5\r\r>");
        row("ATRV", none, e0, "ATRV", "12.4V\r\r>");
        row("ATRV from the scenario", R"({"voltage": "13.8V"})", e0, "ATRV", "13.8V\r\r>");
        row("AT@1", none, e0, "AT@1", "OBDII to RS232 Interpreter\r\r>");
        row("AT@2 on a clone", none, e0, "AT@2", "?\r\r>");
        row("AT@2 on an STN", stn, e0, "AT@2", "OBDLink SX\r\r>");
        row("AT@2 from the scenario", R"({"device_id": "MYCAR-01"})", e0, "AT@2", "MYCAR-01\r\r>");
        row("STI on a clone", none, e0, "STI", "?\r\r>");
        row("STI on an STN", stn, e0, "STI", "STN1110 v4.0.1\r\r>");
        row("STSN on an STN", stn, e0, "STSN", "110012345678\r\r>");
        row("STN names itself ELM327 v1.4b", stn, e0, "ATI", "ELM327 v1.4b\r\r>");
        row("ATDP before a search", none, e0, "ATDP", "AUTO\r\r>");
        row("ATDPN before a search", none, e0, "ATDPN", "A0\r\r>");
        row("ATDP with a fixed protocol", none, {"ATE0", "ATSP6"}, "ATDP", "ISO 15765-4 (CAN 11/500)\r\r>");
        row("ATDPN with a fixed protocol", none, {"ATE0", "ATSP6"}, "ATDPN", "6\r\r>");
        row("ATDP after a search", kCan11, {"ATE0", "0100"}, "ATDP", "AUTO, ISO 15765-4 (CAN 11/500)\r\r>");
        row("ATDPN after a search", kCan11, {"ATE0", "0100"}, "ATDPN", "A6\r\r>");
        row("ATDPN after a 29-bit search", kCan29, {"ATE0", "0100"}, "ATDPN", "A7\r\r>");
        row("ATDP after a J1850 search", kJ1850, {"ATE0", "0100"}, "ATDP", "AUTO, SAE J1850 VPW\r\r>");
        row("ATDPN after a J1850 search", kJ1850, {"ATE0", "0100"}, "ATDPN", "A2\r\r>");
        row("ATZ goes back to auto", none, {"ATE0", "ATSP6", "ATZ", "ATE0"}, "ATDPN", "A0\r\r>");
        row("ATSP A6", none, e0, "ATSP A6", "OK\r\r>");
        row("ATSP with a bad digit", none, e0, "ATSPD", "?\r\r>");
        row("ATSH 11-bit", none, e0, "ATSH7E0", "OK\r\r>");
        row("ATSH 29-bit with spaces", none, e0, "AT SH 18 DB 33 F1", "OK\r\r>");
        row("ATSH J1850", none, e0, "ATSH6C10F1", "OK\r\r>");
        row("ATSH too short", none, e0, "ATSH7E", "?\r\r>");
        row("ATSH not hex", none, e0, "ATSH7G0", "?\r\r>");
        row("ATH1", none, e0, "ATH1", "OK\r\r>");
        row("ATCAF0", none, e0, "ATCAF0", "OK\r\r>");
        row("ATAT2", none, e0, "ATAT2", "OK\r\r>");
        row("ATST", none, e0, "ATST32", "OK\r\r>");
        row("ATCRA without id", none, e0, "ATCRA", "OK\r\r>");
        row("ATH2", none, e0, "ATH2", "?\r\r>");
        row("ATBRD", none, e0, "ATBRD23", "?\r\r>");
        row("unknown AT command", none, e0, "ATXYZ", "?\r\r>");
        row("not a command", none, e0, "HELLO", "?\r\r>");
    }
    void atCommands() { checkConversation(); }

    void obdAnswers_data() {
        conversationColumns();
        const QByteArrayList can = {"ATE0", "ATSP6"};
        auto plus = [](QByteArrayList list, const QByteArrayList& more) {
            return list + more;
        };
        auto row = [](const char* name, const QByteArray& scenario, const QByteArrayList& setup,
                      const QByteArray& command, const QByteArray& expected) {
            QTest::newRow(name) << scenario << setup << command << expected;
        };
        const QByteArray vinH0 =
            "014\r0: 49 02 01 31 47 31\r1: 5A 43 35 45 55 37 43\r2: 46 32 31 34 33 38 36\r";
        row("single frame", kCan11, can, "010C", "41 0C 1A F8\r\r>");
        row("headers: id, PCI byte and the frame's padding", kCan11, plus(can, {"ATH1"}), "010C",
            "7E8 04 41 0C 1A F8 00 00 00\r\r>");
        row("headers, spaces off", kCan11, plus(can, {"ATH1", "ATS0"}), "010C", "7E804410C1AF8000000\r\r>");
        row("headers: padding byte from the scenario", with(kCan11, R"({"can_padding": "55"})"),
            plus(can, {"ATH1"}), "010D", "7E8 03 41 0D 32 55 55 55 55\r\r>");
        row("spaces off", kCan11, plus(can, {"ATS0"}), "010C", "410C1AF8\r\r>");
        row("line feeds", kCan11, plus(can, {"ATL1"}), "010C", "41 0C 1A F8\r\n\r\n>");
        row("several PIDs in one request", kCan11, can, "010C0D", "41 0C 1A F8 0D 32\r\r>");
        row("several PIDs: only the supported ones, multi-frame past 7 bytes", kCan11, can, "010C0D052F",
            "008\r0: 41 0C 1A F8 0D 32\r1: 2F 9A 00 00 00 00 00\r\r>");
        row("several PIDs, headers on: first and consecutive frames", kCan11, plus(can, {"ATH1", "ATS0"}),
            "010C0D2F1", "7E81008410C1AF80D32\r7E8212F9A0000000000\r\r>");
        row("seven PIDs are too many for one request", kCan11, can, "010C0D2F0C0D2F0C", "?\r\r>");
        row("a module that takes only the first PID", kCan11FirstPid, can, "010C0D", "41 0C 1A F8\r\r>");
        row("a module that takes one PID at a time", kCan11OnePid, can, "010C0D", "NO DATA\r\r>");
        row("the same module asked one PID", kCan11OnePid, can, "010D", "41 0D 32\r\r>");
        const QByteArray omits = R"({"baud": null, "protocol": "6", "ecus": [
            {"id": "7E8", "pids": {"0C": "1AF8", "0D": "32", "44": "8000"}, "grouped_omits": ["44"]}]})";
        row("a PID left out of several-PID answers", omits, can, "010C440D", "41 0C 1A F8 0D 32\r\r>");
        row("the PID left out answered alone", omits, can, "0144", "41 44 80 00\r\r>");
        // Counting frames, a count of one gets the first frame of a multi-frame answer.
        const QByteArray frames = with(kCan11, R"({"counts_frames": true})");
        row("an adapter that counts frames: the first alone", frames, can, "010C0D052F1",
            "008\r0: 41 0C 1A F8 0D 32\r\r>");
        row("an adapter that counts frames: as many as the answer takes", frames, can, "010C0D052F2",
            "008\r0: 41 0C 1A F8 0D 32\r1: 2F 9A 00 00 00 00 00\r\r>");
        row("an adapter that counts frames: single frames", frames, can, "01001", "41 00 80 18 00 01\r\r>");
        row("an adapter that counts answers: the whole first answer", kCan11, can, "010C0D052F1",
            "008\r0: 41 0C 1A F8 0D 32\r1: 2F 9A 00 00 00 00 00\r\r>");
        row("one PID a request off CAN", kJ1850, {"ATE0", "ATSP2"}, "010C0D", "NO DATA\r\r>");
        row("every module hears 7DF", kCan11, can, "0100", "41 00 80 18 00 01\r41 00 80 00 00 00\r\r>");
        row("next bitmap block", kCan11, can, "0120", "41 20 00 02 00 00\r\r>");
        row("nobody has the block", kCan11, can, "0140", "NO DATA\r\r>");
        row("unsupported PID", kCan11, can, "0105", "NO DATA\r\r>");
        row("answer count digit", kCan11, can, "01001", "41 00 80 18 00 01\r\r>");
        row("physical header reaches one module", kCan11, plus(can, {"ATSH7E2"}), "0100",
            "41 00 80 00 00 00\r\r>");
        row("header nobody listens to", kCan11, plus(can, {"ATSH7E5"}), "0100", "NO DATA\r\r>");
        row("multi-frame, headers off", kCan11, plus(can, {"ATSH7E0"}), "0902", vinH0 + "\r>");
        row("multi-frame, headers on", kCan11, plus(can, {"ATSH7E0", "ATH1"}), "0902",
            "7E8 10 14 49 02 01 31 47 31\r7E8 21 5A 43 35 45 55 37 43\r7E8 22 46 32 31 34 33 38 36\r\r>");
        row("multi-frame, spaces off", kCan11, plus(can, {"ATSH7E0", "ATS0"}), "0902",
            "014\r0:490201314731\r1:5A433545553743\r2:46323134333836\r\r>");
        row("two modules one after the other", kCan11, plus(can, {"ATH1"}), "0902",
            "7E8 10 14 49 02 01 31 47 31\r7E8 21 5A 43 35 45 55 37 43\r7E8 22 46 32 31 34 33 38 36\r"
            "7EA 10 14 49 02 01 31 47 31\r7EA 21 5A 43 35 45 55 37 43\r7EA 22 46 32 31 34 33 38 36\r\r>");
        row("two modules interleaved", with(kCan11, R"({"multi_ecu_order": "interleaved"})"),
            plus(can, {"ATH1"}), "0902",
            "7E8 10 14 49 02 01 31 47 31\r7EA 10 14 49 02 01 31 47 31\r7E8 21 5A 43 35 45 55 37 43\r"
            "7EA 21 5A 43 35 45 55 37 43\r7E8 22 46 32 31 34 33 38 36\r7EA 22 46 32 31 34 33 38 36\r\r>");
        row("last frame padded", kCan11, plus(can, {"ATSH7E2", "ATH1"}), "22F18C",
            "7EA 10 08 62 F1 8C 41 42 43\r7EA 21 44 45 00 00 00 00 00\r\r>");
        row("padding byte from the scenario", with(kCan11, R"({"can_padding": "AA"})"),
            plus(can, {"ATSH7E2"}), "22F18C", "008\r0: 62 F1 8C 41 42 43\r1: 44 45 AA AA AA AA AA\r\r>");
        row("stored codes with a count byte", kCan11, can, "03", "43 02 01 71 01 74\r43 01 C1 00\r\r>");
        row("no pending codes", kCan11, can, "07", "47 00\r47 00\r\r>");
        row("MIL and code count", kCan11, can, "0101", "41 01 82 07 65 00\r41 01 81 07 65 00\r\r>");
        row("freeze frame code", kCan11, can, "020200", "42 02 00 01 71\r42 02 00 00 00\r\r>");
        row("freeze frame value", kCan11, can, "020C00", "42 0C 00 0C 80\r\r>");
        row("clearing: one accepts, one refuses", kCan11, can, "04", "44\r7F 04 22\r\r>");
        row("codes gone after clearing", kCan11, plus(can, {"04"}), "03", "43 00\r43 01 C1 00\r\r>");
        row("known DID", kCan11, plus(can, {"ATSH7E2"}), "221234", "62 12 34 01 02\r\r>");
        row("unknown DID asked physically", kCan11, plus(can, {"ATSH7E2"}), "229999", "7F 22 31\r\r>");
        row("unknown DID asked functionally", kCan11, can, "229999", "NO DATA\r\r>");
        row("CAN formatting off: PCI and padding", kCan11, plus(can, {"ATSH7E0", "ATCAF0", "ATH1"}), "02010C",
            "7E8 04 41 0C 1A F8 00 00 00\r\r>");
        row("receive filter", kCan11, plus(can, {"ATCRA7EA", "ATH1"}), "0100",
            "7EA 06 41 00 80 00 00 00 00\r\r>");
        row("responses off", kCan11, plus(can, {"ATR0"}), "010C", ">");
        row("29-bit headers", kCan29, {"ATE0", "ATSP7", "ATH1"}, "010C",
            "18 DA F1 10 04 41 0C 1A F8 00 00 00\r\r>");
        row("29-bit headers, spaces off", kCan29, {"ATE0", "ATSP7", "ATH1", "ATS0"}, "010C",
            "18DAF11004410C1AF8000000\r\r>");
        row("29-bit physical header, priority from ATCP", kCan29, {"ATE0", "ATSP7", "ATSHDA10F1"}, "010C",
            "41 0C 1A F8\r\r>");
        row("29-bit header of another module", kCan29, {"ATE0", "ATSP7", "ATSH18DA11F1"}, "010C",
            "NO DATA\r\r>");
        row("J1850", kJ1850, {"ATE0", "ATSP2"}, "010C", "41 0C 1A F8\r\r>");
        row("J1850 headers and CRC", kJ1850, {"ATE0", "ATSP2", "ATH1"}, "010C",
            "48 6B 10 41 0C 1A F8 B2\r\r>");
        row("J1850 VIN in numbered messages", kJ1850, {"ATE0", "ATSP2"}, "0902",
            "49 02 01 00 00 00 31\r49 02 02 47 43 45 4B\r49 02 03 31 39 54 36\r49 02 04 32 5A 31 37\r"
            "49 02 05 38 35 36 32\r\r>");
        row("J1850 VIN message count", kJ1850, {"ATE0", "ATSP2"}, "0901", "49 01 05\r\r>");
        row("J1850 codes: no count byte, padded", kJ1850, {"ATE0", "ATSP2"}, "03",
            "43 01 71 01 74 00 00\r\r>");
        row("GM DID on the physical header", kJ1850, {"ATE0", "ATSP2", "ATSH6C10F1", "ATH1"}, "2212F3",
            "6C F1 10 62 12 F3 2A E5\r\r>");
        row("GM block read", kJ1850, {"ATE0", "ATSP2", "ATSH6C10F1"}, "3C01", "7C 01 31 47 43 45 4B 31\r\r>");
        row("ISO 9141: the bus initialisation is told", kIso9141, {"ATE0"}, "010C",
            "SEARCHING...\rBUS INIT: ...OK\r41 0C 1A F8\r\r>");
        row("ISO 9141: once", kIso9141, {"ATE0", "010C"}, "010C", "41 0C 1A F8\r\r>");
        row("ISO 9141: fixed protocol", kIso9141, {"ATE0", "ATSP3"}, "010C",
            "BUS INIT: ...OK\r41 0C 1A F8\r\r>");
        row("ISO 9141: headers and checksum", kIso9141, {"ATE0", "ATSP3", "010C", "ATH1"}, "010C",
            "48 6B 10 41 0C 1A F8 22\r\r>");
        row("ISO 9141: protocol described", kIso9141, {"ATE0", "010C"}, "ATDP", "AUTO, ISO 9141-2\r\r>");
        row("KWP answers its own functional header", kKwp, {"ATE0", "ATSP5", "010C"}, "010C",
            "41 0C 1A F8\r\r>");
        row("KWP: format byte with the length, checksum", kKwp, {"ATE0", "ATSP5", "010C", "ATH1"}, "010C",
            "84 F1 10 41 0C 1A F8 E4\r\r>");
        row("KWP: physical header", kKwp, {"ATE0", "ATSP5", "010C", "ATSH8110F1"}, "010C",
            "41 0C 1A F8\r\r>");
        row("KWP ignores the VPW header", kKwp, {"ATE0", "ATSP5", "010C", "ATSH686AF1"}, "010C",
            "NO DATA\r\r>");
        row("KWP codes: three a message, no count byte", kKwp, {"ATE0", "ATSP5", "010C"}, "03",
            "43 01 30 04 20 00 00\r\r>");
        row("K-line adapter on a CAN car", kCan11, {"ATE0", "ATSP4"}, "0100", "BUS INIT: ...ERROR\r\r>");
        row("PWM answers its own functional header", kPwm, {"ATE0", "ATSP1"}, "010C", "41 0C 1A F8\r\r>");
        row("PWM: headers and CRC", kPwm, {"ATE0", "ATSP1", "ATH1"}, "010C", "41 6B 10 41 0C 1A F8 3D\r\r>");
        row("PWM ignores the VPW header", kPwm, {"ATE0", "ATSP1", "ATSH686AF1"}, "010C", "NO DATA\r\r>");
        row("PWM: physical header", kPwm, {"ATE0", "ATSP1", "ATSHC410F1"}, "010C", "41 0C 1A F8\r\r>");
        row("PWM search", kPwm, {"ATE0", "010C"}, "ATDPN", "A1\r\r>");
        row("refused command", with(kCan11, R"({"refused": ["ATSH7E2"]})"), can, "ATSH 7E2", "?\r\r>");
        row("other commands still accepted", with(kCan11, R"({"refused": ["ATSH7E2"]})"), can, "ATSH7E0",
            "OK\r\r>");
        row("response pending, then the answer", with(kCan11, R"({"response_pending": ["09"]})"),
            plus(can, {"ATSH7E0", "ATH1"}), "0902",
            "7E8 03 7F 09 78 00 00 00 00\r7E8 10 14 49 02 01 31 47 31\r7E8 21 5A 43 35 45 55 37 43\r"
            "7E8 22 46 32 31 34 33 38 36\r\r>");
        row("response pending from every answering module", with(kCan11, R"({"response_pending": ["03"]})"),
            can, "03", "7F 03 78\r7F 03 78\r43 02 01 71 01 74\r43 01 C1 00\r\r>");
        row("response pending only for its service", with(kCan11, R"({"response_pending": ["09"]})"), can,
            "010C", "41 0C 1A F8\r\r>");
        row("BUFFER FULL cuts the answer", with(kCan11, R"({"buffer_full_rate": 1})"), can, "0100",
            "41 00 80 18 00 01\rBUFFER FULL\r\r>");
        row("BUFFER FULL instead of a one-line answer", with(kCan11, R"({"buffer_full_rate": 1})"), can,
            "010C", "BUFFER FULL\r\r>");
        row("BUFFER FULL never hits AT commands", with(kCan11, R"({"buffer_full_rate": 1})"), can, "ATRV",
            "12.4V\r\r>");
        row("a lost line", with(kCan11, R"({"lost_line_rate": 1})"), can, "010C", ">");
        row("OBD on UDS: no service 01", kUds, can, "0100", "NO DATA\r\r>");
        row("OBD on UDS: supported DIDs F400", kUds, can, "22F400", "62 F4 00 80 10 00 00\r\r>");
        row("OBD on UDS: PID as DID", kUds, can, "22F40C", "62 F4 0C 1A F8\r\r>");
        row("first request searches", kCan11, {"ATE0"}, "010C", "SEARCHING...\r41 0C 1A F8\r\r>");
        row("only the first one", kCan11, {"ATE0", "010C"}, "010C", "41 0C 1A F8\r\r>");
        row("ATSP A6 needs no search", kCan11, {"ATE0", "ATSPA6"}, "010C", "41 0C 1A F8\r\r>");
        row("search again after ATZ", kCan11, {"ATE0", "010C", "ATZ", "ATE0"}, "010C",
            "SEARCHING...\r41 0C 1A F8\r\r>");
        row("ignition off: the search fails", kOff, {"ATE0"}, "0100", "SEARCHING...\rUNABLE TO CONNECT\r\r>");
        row("ignition off: later requests", kOff, {"ATE0", "0100"}, "0100", "UNABLE TO CONNECT\r\r>");
        row("ignition off: ATRV still reads", kOff, {"ATE0", "0100"}, "ATRV", "12.4V\r\r>");
        row("fixed protocol with the other id size", kCan11, {"ATE0", "ATSP7"}, "0100", "NO DATA\r\r>");
        row("CAN adapter on a J1850 car", kJ1850, {"ATE0", "ATSP6"}, "0100", "CAN ERROR\r\r>");
        row("count digit zero", kCan11, can, "010", "?\r\r>");
        row("more than seven bytes", kCan11, can, "0102030405060708", "?\r\r>");
        row("not hex", kCan11, can, "01GG", "?\r\r>");
    }
    void obdAnswers() { checkConversation(); }

    void timeline_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QByteArray>("sends");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray car =
            R"({"baud": null, "protocol": "6", "ecus": [{"id": "7E8", "pids": {"0C": "1AF8"}}]})";
        const QByteArray slow = with(car, R"({"latency_ms": 100})");
        QTest::newRow("latency delays the answer, not the echo")
            << with(car, R"({"latency_ms": 50})") << QByteArray("0:ATI\r")
            << QByteArray("0:ATI\r|50:ELM327 v1.5\r\r>");
        QTest::newRow("ATZ waits for the reset")
            << with(car, R"({"reset_delay_ms": 40})") << QByteArray("0:ATZ\r")
            << QByteArray("0:ATZ\r|40:\r\rELM327 v1.5\r\r>");
        QTest::newRow("commands wait for the previous reply")
            << slow << QByteArray("0:ATI\rATI\r")
            << QByteArray("0:ATI\r|100:ELM327 v1.5\r\r>ATI\r|200:ELM327 v1.5\r\r>");
        QTest::newRow("chunked") << with(car, R"({"chunked": 4, "chunk_gap_ms": 3})") << QByteArray("0:ATI\r")
                                 << QByteArray("0:ATI\r|3:ELM3|6:27 v|9:1.5\r|12:\r>");
        QTest::newRow("late prompt") << with(car, R"({"late_prompt_ms": 30})") << QByteArray("0:ATI\r")
                                     << QByteArray("0:ATI\rELM327 v1.5\r\r|30:>");
        QTest::newRow("missing prompt, next command still answered")
            << with(car, R"({"missing_prompt": true})") << QByteArray("0:ATI\r|10:ATI\r")
            << QByteArray("0:ATI\rELM327 v1.5\r\r|10:ATI\rELM327 v1.5\r\r");
        QTest::newRow("double prompt in the same write")
            << with(car, R"({"double_prompt": true})") << QByteArray("0:ATI\r")
            << QByteArray("0:ATI\rELM327 v1.5\r\r>?\r\r>");
        QTest::newRow("unanswered request: no echo, no prompt, the next one is heard")
            << with(car, R"({"unanswered": ["01 0d"]})") << QByteArray("0:010D\r|10:ATI\r")
            << QByteArray("10:ATI\rELM327 v1.5\r\r>");
        QTest::newRow("silent") << with(car, R"({"silent": true})") << QByteArray("0:ATZ\r|10:ATI\r")
                                << QByteArray();
        QTest::newRow("a character during an OBD answer stops it; it is lost")
            << slow << QByteArray("0:ATE0\r|200:ATSP6\r|400:010C\r|450:X|460:ATI\r")
            << QByteArray("0:ATE0\r|100:OK\r\r>|300:OK\r\r>|450:STOPPED\r\r>|560:ELM327 v1.5\r\r>");
        QTest::newRow("input after the answer stops nothing")
            << slow << QByteArray("0:ATE0\r|200:ATSP6\r|400:010C\r|500:ATI\r")
            << QByteArray("0:ATE0\r|100:OK\r\r>|300:OK\r\r>|500:41 0C 1A F8\r\r>|600:ELM327 v1.5\r\r>");
        QTest::newRow("a stopped search runs again")
            << slow << QByteArray("0:ATE0\r|200:010C\r|250:X|300:010C\r")
            << QByteArray("0:ATE0\r|100:OK\r\r>|200:SEARCHING...\r|250:STOPPED\r\r>|300:SEARCHING...\r|"
                          "400:41 0C 1A F8\r\r>");
        QTest::newRow("AT commands are not stopped")
            << slow << QByteArray("0:ATE0\r|50:ATI\r")
            << QByteArray("0:ATE0\r|100:OK\r\r>|200:ELM327 v1.5\r\r>");
        const QByteArray late = with(car, R"({"late_prompt_ms": 300})");
        QTest::newRow("a character before a late prompt stops the answer")
            << late << QByteArray("0:ATE0\r|400:ATSP6\r|800:010C\r|900:X|1000:ATI\r")
            << QByteArray("0:ATE0\rOK\r\r|300:>|400:OK\r\r|700:>|800:41 0C 1A F8\r\r|900:STOPPED\r\r>|"
                          "1000:ELM327 v1.5\r\r|1300:>");
        QTest::newRow("the rest of the interrupting command is heard")
            << slow << QByteArray("0:ATE0\r|200:ATSP6\r|400:010C\r|450:ATI\r")
            << QByteArray("0:ATE0\r|100:OK\r\r>|300:OK\r\r>|450:STOPPED\r\r>|550:?\r\r>");
        QTest::newRow("response pending: the answer comes later")
            << with(car, R"({"response_pending": ["01"], "response_pending_ms": 80})")
            << QByteArray("0:ATE0\r|100:ATSP6\r|200:010C\r")
            << QByteArray("0:ATE0\rOK\r\r>|100:OK\r\r>|200:7F 01 78\r|280:41 0C 1A F8\r\r>");
        QTest::newRow("a lone CR repeats the last command")
            << car << QByteArray("0:ATE0\r|100:ATRV\r|200:\r|300:ATI\r")
            << QByteArray("0:ATE0\rOK\r\r>|100:12.4V\r\r>|200:12.4V\r\r>|300:ELM327 v1.5\r\r>");
        QTest::newRow("line feeds and NULs are ignored")
            << car << QByteArray("0:A\0T\nI\r\n", 9) << QByteArray("0:ATI\rELM327 v1.5\r\r>");
    }
    void timeline() {
        QFETCH(QByteArray, scenario);
        QFETCH(QByteArray, sends);
        QFETCH(QByteArray, expected);
        Interpreter in(quick(scenario));
        QCOMPARE(runTimeline(in, sends), expected);
    }

    void lineSpeed_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("lineBaud");
        QTest::addColumn<QString>("expect"); // answer | nothing | noise
        const QByteArray b38400 = R"({"baud": 38400})";
        QTest::newRow("right speed") << b38400 << 38400 << "answer";
        QTest::newRow("wrong speed: silence") << b38400 << 9600 << "nothing";
        QTest::newRow("wrong speed: noise")
            << with(b38400, R"({"wrong_baud": "garbage"})") << 115200 << "noise";
        QTest::newRow("not 8N1") << b38400 << -1 << "nothing";
        QTest::newRow("any speed") << QByteArray(R"({"baud": null})") << 9600 << "answer";
    }
    void lineSpeed() {
        QFETCH(QByteArray, scenario);
        QFETCH(int, lineBaud);
        QFETCH(QString, expect);
        Interpreter in(quick(scenario));
        in.receive("ATI\r", 0, lineBaud);
        const QByteArray out = takeAll(in, kLater);
        if (expect == u"answer") {
            QCOMPARE(out, QByteArray("ATI\rELM327 v1.5\r\r>"));
        } else if (expect == u"nothing") {
            QCOMPARE(out, QByteArray());
        } else {
            QVERIFY2(out.size() >= 3 && out.size() <= 8, out.toHex().constData());
            QVERIFY2(std::all_of(out.begin(), out.end(), [](char c) { return uchar(c) >= 0x80; }),
                     out.toHex().constData());
        }
        // The host that finds the right speed gets its answer.
        in.receive("ATI\r", kLater, 38400);
        QCOMPARE(takeAll(in, 2 * kLater), QByteArray("ATI\rELM327 v1.5\r\r>"));
    }

    void garbageBeforeReplies() {
        Interpreter in(quick(R"({"garbage": 3})"));
        in.receive("ATI\r", 0);
        const QByteArray out = takeAll(in, kLater);
        QVERIFY2(out.startsWith("ATI\r") && out.endsWith("ELM327 v1.5\r\r>"), out.toHex().constData());
        const QByteArray noise = out.mid(4, out.size() - 4 - 14);
        QCOMPARE(noise.size(), 3);
        QVERIFY(std::all_of(noise.begin(), noise.end(), [](char c) { return uchar(c) >= 0x80; }));
    }

    void dropAfter() {
        Interpreter in(quick(R"({"drop_after": 2, "latency_ms": 10})"));
        in.receive("ATE0\r", 0);
        QCOMPARE(takeAll(in, 100), QByteArray("ATE0\rOK\r\r>"));
        QVERIFY(!in.linkDropped(100));
        in.receive("ATI\r", 200);
        QVERIFY(!in.linkDropped(209));
        QCOMPARE(takeAll(in, 210), QByteArray("ELM327 v1.5\r\r>"));
        QVERIFY(in.linkDropped(210));
        in.receive("ATI\r", 300);
        QCOMPARE(takeAll(in, kLater), QByteArray());
    }

    // The line stays open, nothing answers any more (a lone CR neither).
    void silentAfter() {
        Interpreter in(quick(R"({"silent_after": 2, "latency_ms": 10})"));
        in.receive("ATE0\r", 0);
        QCOMPARE(takeAll(in, 100), QByteArray("ATE0\rOK\r\r>"));
        in.receive("ATI\r", 200);
        QCOMPARE(takeAll(in, 300), QByteArray("ELM327 v1.5\r\r>"));
        in.receive("ATI\r", 400);
        in.receive("\r", 500);
        QCOMPARE(takeAll(in, kLater), QByteArray());
        QVERIFY(!in.linkDropped(kLater));
    }

    // After question_after commands every one is answered "?", requests and AT commands alike.
    void questionAfter() {
        Interpreter in(quick(R"({"question_after": 2, "latency_ms": 10})"));
        in.receive("ATE0\r", 0);
        QCOMPARE(takeAll(in, 100), QByteArray("ATE0\rOK\r\r>"));
        in.receive("ATI\r", 200);
        QCOMPARE(takeAll(in, 300), QByteArray("ELM327 v1.5\r\r>"));
        in.receive("ATI\r", 400);
        QCOMPARE(takeAll(in, 500), QByteArray("?\r\r>"));
        in.receive("ATRV\r", 600);
        QCOMPARE(takeAll(in, 700), QByteArray("?\r\r>"));
    }

    // What a real adapter does without being asked: line feeds until ATL0, a
    // search that takes seconds, modules that take a moment to answer.
    void realAdapterDefaults() {
        const QByteArray car =
            R"({"baud": null, "protocol": "6", "ecus": [{"id": "7E8", "pids": {"0C": "1AF8", "0D": "32"}}]})";
        Interpreter in(scenarioFromJson(parse(car)));
        QCOMPARE(runTimeline(in, "0:ATI\r|100:ATE0\r|200:010C\r|2500:ATL0\r|2600:010D\r"),
                 QByteArray("0:ATI\r\nELM327 v1.5\r\n\r\n>|100:ATE0\r\nOK\r\n\r\n>|200:SEARCHING...\r\n|"
                            "2230:41 0C 1A F8\r\n\r\n>|2500:OK\r\r>|2630:41 0D 32\r\r>"));
    }

    void noiseBytesSlipIntoReplies() {
        Interpreter in(quick(with(kCan11, R"({"noise_rate": 1})")));
        QStringList faults;
        in.setFaultReporter([&faults](const char* kind) { faults << QLatin1String(kind); });
        const QByteArray out = converse(in, {"ATE0", "ATSP6"}, "010C");
        QByteArray cleaned = out;
        cleaned.replace('\0', "").replace('\xFF', "");
        QCOMPARE(cleaned, QByteArray("41 0C 1A F8\r\r>"));
        const qsizetype noise = out.size() - cleaned.size();
        QVERIFY2(noise >= 1 && noise <= 3, out.toHex().constData());
        QVERIFY(out.endsWith('>'));                                // never after the prompt
        QCOMPARE(faults, QStringList(3, QStringLiteral("noise"))); // ATE0, ATSP6 and 010C
    }

    // Faults at a rate hit about that share of OBD answers, and are reported.
    void faultRatesAndReports() {
        Interpreter in(quick(with(kCan11, R"({"late_prompt_ms": 5, "late_prompt_rate": 0.25,
            "lost_line_rate": 0.1, "seed": 7})")));
        QMap<QString, int> faults;
        in.setFaultReporter([&faults](const char* kind) { ++faults[QLatin1String(kind)]; });
        qint64 now = 0;
        int lateAt = 0;
        for (int i = 0; i < 400; ++i, now += 100) {
            in.receive(i % 2 ? "010C\r" : "ATRV\r", now);
            const QByteArray atOnce = takeAll(in, now);
            takeAll(in, now + 50);
            if (i % 2 == 0)
                QCOMPARE(atOnce.right(1), QByteArray(">")); // AT replies keep their prompt
            else if (!atOnce.endsWith('>'))
                ++lateAt;
        }
        QCOMPARE(faults.value(QStringLiteral("late_prompt")), lateAt);
        QVERIFY2(lateAt > 25 && lateAt < 75, qPrintable(QString::number(lateAt)));
        QVERIFY2(faults.value(QStringLiteral("lost_line")) > 5 &&
                     faults.value(QStringLiteral("lost_line")) < 40,
                 qPrintable(QString::number(faults.value(QStringLiteral("lost_line")))));
    }

    // The faults of clones and Bluetooth modules, each at rate 1.
    void cloneFaults_data() {
        conversationColumns();
        QTest::newRow("echo stays on after ATE0")
            << with(kCan11, R"({"echo_stuck": true})") << QByteArrayList{"ATE0", "ATSP6"}
            << QByteArray("010D") << QByteArray("010D\r41 0D 32\r\r>");
        QTest::newRow("ATE1 and ATE0 still answer OK")
            << with(kCan11, R"({"echo_stuck": true})") << QByteArrayList{"ATE0"} << QByteArray("ATE0")
            << QByteArray("ATE0\rOK\r\r>");
        QTest::newRow("the previous answer before this one")
            << with(kCan11, R"({"stale_answer_rate": 1})") << QByteArrayList{"ATE0", "ATSP6", "010C"}
            << QByteArray("010D") << QByteArray("41 0C 1A F8\r41 0D 32\r\r>");
        QTest::newRow("the same request again is not stale")
            << with(kCan11, R"({"stale_answer_rate": 1})") << QByteArrayList{"ATE0", "ATSP6", "010D"}
            << QByteArray("010D") << QByteArray("41 0D 32\r\r>");
        QTest::newRow("a frame twice, headers on")
            << with(kCan11, R"({"duplicate_frame_rate": 1})") << QByteArrayList{"ATE0", "ATSP6", "ATH1"}
            << QByteArray("010D")
            << QByteArray("7E8 03 41 0D 32 00 00 00 00\r7E8 03 41 0D 32 00 00 00 00\r\r>");
        QTest::newRow("K-line car, automatic search")
            << with(kKwp, R"({"auto_kline_fails": true})") << QByteArrayList{"ATE0"} << QByteArray("0100")
            << QByteArray("SEARCHING...\rBUS INIT: ...ERROR\r\r>");
        QTest::newRow("K-line car, its protocol by hand")
            << with(kKwp, R"({"auto_kline_fails": true})") << QByteArrayList{"ATE0", "ATSP5"}
            << QByteArray("010C") << QByteArray("BUS INIT: ...OK\r41 0C 1A F8\r\r>");
    }
    void cloneFaults() { checkConversation(); }

    void bluetoothChatterInOrAfterReplies() {
        Interpreter in(quick(with(kCan11, R"({"bt_chatter_rate": 1, "seed": 3})")));
        int inside = 0;
        int after = 0;
        qint64 now = 0;
        in.receive("ATE0\r", now);
        takeAll(in, now += kLater);
        for (int i = 0; i < 40; ++i) {
            in.receive("ATRV\r", now);
            const QByteArray out = takeAll(in, now += kLater);
            const qsizetype prompt = out.indexOf('>');
            const qsizetype chatter = std::max(out.indexOf("CONNECT"),
                                               std::max(out.indexOf("+BTSTATE"), out.indexOf("+CONNECTED")));
            QVERIFY2(chatter >= 0, out.constData());
            QVERIFY(out.contains("12.4V"));
            (chatter < prompt ? inside : after) += 1;
        }
        QVERIFY(inside > 5 && after > 5);
    }

    void stallEveryFewAnswers() {
        Interpreter in(quick(with(kCan11, R"({"stall_every": 3, "stall_ms": 2000})")));
        qint64 now = 0;
        in.receive("ATE0\rATSP6\r", now);
        takeAll(in, now += kLater);
        QList<bool> stalled;
        for (int i = 0; i < 6; ++i) {
            in.receive("010D\r", now);
            const QByteArray atOnce = takeAll(in, now + 100);
            stalled << !atOnce.contains('>');
            QVERIFY(takeAll(in, now + 2100).size() + atOnce.size() > 0);
            now += 3000;
        }
        QCOMPARE(stalled, (QList<bool>{false, false, true, false, false, true}));
    }

    void resetBreaksTheLinkOnceItsReplyIsOut() {
        Interpreter in(quick(with(kCan11, R"({"reset_drop_ms": 1500})")));
        in.receive("ATI\r", 0);
        takeAll(in, 100);
        QVERIFY(!in.takeLinkBreak(100));
        in.receive("ATWS\r", 100);
        QVERIFY(!in.takeLinkBreak(100)); // the banner goes first
        QVERIFY(takeAll(in, 1000).contains("ELM327"));
        QCOMPARE(in.takeLinkBreak(1000), std::optional(1500));
        QVERIFY(!in.takeLinkBreak(1000)); // once
    }

    void latePromptsAnywhereInTheirRange() {
        Interpreter in(quick(with(kCan11, R"({"late_prompt_ms": [100, 200], "late_prompt_rate": 1})")));
        in.receive("ATE0\rATSP6\r", 0);
        takeAll(in, 10);
        QSet<qint64> lateness;
        for (qint64 now = 1000; now < 40000; now += 1000) {
            in.receive("010C\r", now);
            QCOMPARE(takeAll(in, now), QByteArray("41 0C 1A F8\r\r"));
            const qint64 promptAt = *in.nextEventMs();
            QCOMPARE(takeAll(in, promptAt), QByteArray(">"));
            QVERIFY2(promptAt - now >= 100 && promptAt - now <= 200,
                     qPrintable(QString::number(promptAt - now)));
            lateness.insert(promptAt - now);
        }
        QVERIFY(lateness.size() > 5);
    }

    void stoppedAnswersAreReported() {
        Interpreter in(quick(with(kCan11, R"({"latency_ms": 100})")));
        QStringList faults;
        in.setFaultReporter([&faults](const char* kind) { faults << QLatin1String(kind); });
        runTimeline(in, "0:ATE0\r|200:ATSP6\r|400:010C\r|450:X");
        QCOMPARE(faults, QStringList{QStringLiteral("stopped")});
    }

    void troubleCodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code"); // -1: rejected
        QTest::newRow("P0171") << "P0171" << 0x0171;
        QTest::newRow("U0100") << "U0100" << 0xC100;
        QTest::newRow("C1234") << "C1234" << 0x5234;
        QTest::newRow("B3FFF") << "B3FFF" << 0xBFFF;
        QTest::newRow("first digit above 3") << "P4171" << -1;
        QTest::newRow("unknown letter") << "X0100" << -1;
        QTest::newRow("too short") << "P017" << -1;
    }
    void troubleCodes() {
        QFETCH(QString, text);
        QFETCH(int, code);
        if (code < 0) {
            QVERIFY_THROWS_EXCEPTION(ScenarioError, parseDtc(text));
            return;
        }
        QCOMPARE(int(parseDtc(text)), code);
        QCOMPARE(dtcText(uint16_t(code)), text);
    }

    void j1850Crc() {
        // The CRC-8/SAE-J1850 check value, and a frame a real bus carries.
        QCOMPARE(int(elmsim::j1850Crc("123456789")), 0x4B);
        QCOMPARE(int(elmsim::j1850Crc(QByteArray::fromHex("486B10410C1AF8"))), 0xB2);
    }

    void badScenarios_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown key") << QByteArray(R"({"latncy_ms": 5})") << "latncy_ms";
        QTest::newRow("bad protocol") << QByteArray(R"({"protocol": "9"})") << "protocol";
        QTest::newRow("negative latency") << QByteArray(R"({"latency_ms": -1})") << "latency_ms";
        QTest::newRow("odd hex") << QByteArray(R"({"ecus": [{"id": "7E8", "pids": {"0C": "1AF"}}]})")
                                 << "pids.0C";
        QTest::newRow("bad code") << QByteArray(R"({"ecus": [{"id": "7E8", "stored_dtcs": ["Q0171"]}]})")
                                  << "stored_dtcs";
        QTest::newRow("29-bit id on 11-bit CAN")
            << QByteArray(R"({"ecus": [{"id": "18DAF110"}]})") << "ecus[0].id";
        QTest::newRow("short VIN") << QByteArray(R"({"ecus": [{"id": "7E8", "vin": "1G1ZC5EU7CF"}]})")
                                   << "vin";
        QTest::newRow("unknown module key") << QByteArray(R"({"ecus": [{"id": "7E8", "pid": {}}]})") << "pid";
        QTest::newRow("rate above one") << QByteArray(R"({"noise_rate": 1.5})") << "noise_rate";
        QTest::newRow("K-line id of three digits")
            << QByteArray(R"({"protocol": "5", "ecus": [{"id": "7E8"}]})") << "ecus[0].id";
        QTest::newRow("unknown multi-PID mode")
            << QByteArray(R"({"ecus": [{"id": "7E8", "multi_pid": "some"}]})") << "ecus[0].multi_pid";
        QTest::newRow("same id twice")
            << QByteArray(R"({"ecus": [{"id": "7E8"}, {"id": "7E8"}]})") << "ecus[1]";
    }
    void badScenarios() {
        QFETCH(QByteArray, json);
        QFETCH(QString, mentions);
        try {
            scenarioFromJson(parse(json));
            QFAIL("accepted");
        } catch (const ScenarioError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(mentions), e.what());
        }
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // JSON; empty: the arguments are rejected
        const QString file = QStringLiteral(ELM327_SIM_SCENARIOS "/flex_fuel_can11.json");
        QTest::newRow("latency") << QStringList{"--latency", "20"} << "latency_ms" << QByteArray("20");
        QTest::newRow("inline value") << QStringList{"--latency=7"} << "latency_ms" << QByteArray("7");
        QTest::newRow("any baud") << QStringList{"--baud", "any"} << "baud" << QByteArray("null");
        QTest::newRow("switch") << QStringList{"--silent"} << "silent" << QByteArray("true");
        QTest::newRow("interleave") << QStringList{"--interleave"} << "multi_ecu_order"
                                    << QByteArray(R"("interleaved")");
        QTest::newRow("set JSON") << QStringList{"--set", "chunked=3"} << "chunked" << QByteArray("3");
        QTest::newRow("set text") << QStringList{"--set", "identity=ELM327 v2.1"} << "identity"
                                  << QByteArray(R"("ELM327 v2.1")");
        QTest::newRow("flag beats the file")
            << QStringList{"--baud", "9600", "--scenario", file} << "baud" << QByteArray("9600");
        QTest::newRow("file keys kept")
            << QStringList{"--scenario", file} << "protocol" << QByteArray(R"("6")");
        QTest::newRow("ECU latency") << QStringList{"--ecu-latency", "5"} << "ecu_latency_ms"
                                     << QByteArray("5");
        QTest::newRow("search time") << QStringList{"--search-time", "50"} << "search_ms" << QByteArray("50");
        QTest::newRow("noise rate") << QStringList{"--noise", "0.25"} << "noise_rate" << QByteArray("0.25");
        QTest::newRow("response pending services") << QStringList{"--response-pending", "09,03"}
                                                   << "response_pending" << QByteArray(R"(["09","03"])");
        QTest::newRow("rate not a number") << QStringList{"--lost-line", "often"} << "" << QByteArray();
        QTest::newRow("not a number") << QStringList{"--latency", "soon"} << "latency_ms" << QByteArray();
        QTest::newRow("unknown flag") << QStringList{"--fast"} << "" << QByteArray();
        QTest::newRow("missing value") << QStringList{"--drop-after"} << "drop_after" << QByteArray();
        QTest::newRow("missing file") << QStringList{"--scenario", "/nonexistent.json"} << "" << QByteArray();
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        if (value.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ScenarioError, parseCommandLine(args));
            return;
        }
        const Options options = parseCommandLine(args);
        QCOMPARE(QByteArray::fromStdString(options.scenario.at(key.toStdString()).dump()), value);
        scenarioFromJson(options.scenario); // and the result is a valid scenario
    }

    void shippedScenarios_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArrayList>("setup");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* file, const QByteArrayList& setup, const QByteArray& command,
                      const QByteArray& expected) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(file), QLatin1String(command))))
                << QString::fromLatin1(file) << setup << command << expected;
        };
        const QByteArrayList e0 = {"ATE0"};
        row("flex_fuel_can11", e0, "0152", "SEARCHING...\r41 52 55\r\r>");
        row("flex_fuel_can11", {"ATE0", "ATSP6", "ATH1"}, "03",
            "7E8 04 43 01 01 71 00 00 00\r7EA 04 43 01 C1 00 00 00 00\r\r>");
        row("flex_fuel_can11", {"ATE0", "ATSP6", "ATSH7E0"}, "0902",
            "014\r0: 49 02 01 31 47 31\r1: 5A 43 35 45 55 37 43\r2: 46 32 31 34 33 38 36\r\r>");
        row("gm_j1850", {"ATE0", "ATSP2"}, "0152", "NO DATA\r\r>");
        row("gm_j1850", {"ATE0", "ATSP2", "ATSH6C10F1"}, "2212F3", "62 12 F3 2A\r\r>");
        row("gm_j1850", {"ATE0", "ATSP2", "ATSH6C10F1"}, "3C03", "7C 03 37 38 35 36 32\r\r>");
        row("can29", {"ATE0", "ATH1"}, "010C", "SEARCHING...\r18 DA F1 10 04 41 0C 0B B8 00 00 00\r\r>");
        row("ignition_off", e0, "0100", "SEARCHING...\rUNABLE TO CONNECT\r\r>");
        row("ignition_off", e0, "ATRV", "12.1V\r\r>");
        row("obd_on_uds", {"ATE0", "ATSP6"}, "0100", "NO DATA\r\r>");
        row("obd_on_uds", {"ATE0", "ATSP6", "ATSH7E0"}, "22F40C", "62 F4 0C 0C 80\r\r>");
        row("stn_adapter", e0, "STI", "STN1110 v4.0.1\r\r>");
        row("identity_can11", {"ATE0", "ATSP6", "ATSH7E2"}, "0904",
            "013\r0: 49 04 01 32 34 32\r1: 36 35 30 35 33 00 00\r2: 00 00 00 00 00 00 00\r\r>");
        row("identity_can29", {"ATE0", "ATSP7"}, "0906",
            "00B\r0: 49 06 02 7B 3C 9A\r1: 12 00 A1 B2 C3 00 00\r49 06 01 C0 FF EE 01\r\r>");
        row("identity_j1850", {"ATE0", "ATSP2"}, "0902",
            "49 02 01 00 00 00 31\r49 02 02 47 54 48 4B\r49 02 03 32 33 44 32\r49 02 04 59 46 34 35\r"
            "49 02 05 36 37 38 39\r\r>");
        row("identity_gm_j1850", {"ATE0", "ATSP2", "ATSH6C10F1"}, "3C0A", "7C 0A 00 8F 25 E0\r\r>");
        const QByteArrayList can11 = {"ATE0", "ATSP6", "ATSH7E0"};
        row("codes_two_modules", {"ATE0", "ATSP6", "ATH1"}, "03",
            "7E8 06 43 02 01 71 01 74 00\r7EA 04 43 01 07 00 00 00 00\r\r>");
        row("codes_duplicates", {"ATE0", "ATSP6", "ATH1"}, "03",
            "7E8 10 0C 43 05 01 71 03 00\r7E8 21 01 71 01 74 03 00 00\r7EA 04 43 01 01 71 00 00 00\r\r>");
        row("codes_j1850", {"ATE0", "ATSP2"}, "03",
            "43 01 71 01 74 03 00\r43 04 20 00 00 00 00\r43 00 00 00 00 00 00\r\r>");
        row("codes_no_data", {"ATE0", "ATSP6"}, "07", "NO DATA\r\r>");
        row("codes_no_data", can11, "020200", "42 02 00 00 00\r\r>");
        row("codes_gateway_2018", {"ATE0", "ATSP6"}, "04", "7F 04 22\r7F 04 22\r\r>");
        row("codes_freeze_frame", can11, "020B00", "42 0B 00\r\r>");
        row("codes_misfires", can11, "06A0", "46 A0 7E 00 00 00\r\r>");
        row("codes_gm_misfires", can11, "2211EB", "62 11 EB 0C\r\r>");
        row("codes_can29_padding", {"ATE0", "ATH1"}, "03",
            "SEARCHING...\r18 DA F1 10 10 0A 43 04 01 71 01 74\r18 DA F1 10 21 03 00 04 20 AA AA AA\r"
            "18 DA F1 18 04 43 01 07 00 AA AA AA\r\r>");
        row("codes_can29_padding", {"ATE0"}, "03",
            "SEARCHING...\r00A\r0: 43 04 01 71 01 74\r1: 03 00 04 20 AA AA AA\r43 01 07 00\r\r>");
        row("kwp_car", e0, "010C", "SEARCHING...\rBUS INIT: ...OK\r41 0C 0B 54\r\r>");
        row("kwp_car", {"ATE0", "ATSP5", "ATSH686AF1"}, "010C", "BUS INIT: ...OK\rNO DATA\r\r>");
        row("pwm_car", e0, "010C", "SEARCHING...\r41 0C 0D AC\r\r>");
        row("pwm_car", {"ATE0", "ATSP1", "ATSH686AF1"}, "010C", "NO DATA\r\r>");
        row("codes_gm_j1850_misfires", {"ATE0", "ATSP2", "ATSH6C10F1"}, "221201", "7F 22 31\r\r>");
    }
    void shippedScenarios() {
        QFETCH(QString, file);
        QFETCH(QByteArrayList, setup);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        const Json json = readScenarioFile(QStringLiteral(ELM327_SIM_SCENARIOS "/%1.json").arg(file));
        const Scenario scenario = quick(QByteArray::fromStdString(json.dump()));
        // Every VIN in a shipped scenario carries a valid check digit.
        for (const Ecu& ecu : scenario.ecus)
            if (auto vin = ecu.infotypes.find(0x02); vin != ecu.infotypes.end())
                QVERIFY2(vinCheckDigitValid(vin->second.at(0)), vin->second.at(0).constData());
        Interpreter in(scenario);
        QCOMPARE(converse(in, setup, command), expected);
    }

    void everyShippedScenarioIsTested() {
        const QStringList files = QDir(QStringLiteral(ELM327_SIM_SCENARIOS)).entryList({"*.json"});
        QCOMPARE(files, QStringList({"can29.json",
                                     "codes_can29_padding.json",
                                     "codes_duplicates.json",
                                     "codes_freeze_frame.json",
                                     "codes_gateway_2018.json",
                                     "codes_gm_j1850_misfires.json",
                                     "codes_gm_misfires.json",
                                     "codes_j1850.json",
                                     "codes_misfires.json",
                                     "codes_no_data.json",
                                     "codes_two_modules.json",
                                     "flex_fuel_can11.json",
                                     "gm_j1850.json",
                                     "identity_can11.json",
                                     "identity_can29.json",
                                     "identity_gm_j1850.json",
                                     "identity_j1850.json",
                                     "ignition_off.json",
                                     "kwp_car.json",
                                     "obd_on_uds.json",
                                     "pwm_car.json",
                                     "stn_adapter.json"}));
    }
};

QEM_TEST_MAIN(TestElm327Sim)
#include "test_elm327_sim.moc"
