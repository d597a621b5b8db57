#include "command_line.h"

#include <QFile>
#include <map>
#include <optional>
#include <vector>

namespace elmsim {

namespace {

enum class Kind { Integer, Rate, Text, TextList, Flag, BaudValue, SetPair };

struct FlagInfo {
    const char* key; // scenario key it overrides
    Kind kind;
    const char* flagValue = nullptr; // Flag: JSON value it sets
};

const std::map<QString, FlagInfo>& flags() {
    static const std::map<QString, FlagInfo> table = {
        {"--latency", {"latency_ms", Kind::Integer}},
        {"--ecu-latency", {"ecu_latency_ms", Kind::Integer}},
        {"--search-time", {"search_ms", Kind::Integer}},
        {"--noise", {"noise_rate", Kind::Rate}},
        {"--buffer-full", {"buffer_full_rate", Kind::Rate}},
        {"--lost-line", {"lost_line_rate", Kind::Rate}},
        {"--late-prompt-rate", {"late_prompt_rate", Kind::Rate}},
        {"--response-pending", {"response_pending", Kind::TextList}},
        {"--baud", {"baud", Kind::BaudValue}},
        {"--protocol", {"protocol", Kind::Text}},
        {"--adapter", {"adapter", Kind::Text}},
        {"--identity", {"identity", Kind::Text}},
        {"--voltage", {"voltage", Kind::Text}},
        {"--wrong-baud", {"wrong_baud", Kind::Text}},
        {"--reset-delay", {"reset_delay_ms", Kind::Integer}},
        {"--drop-after", {"drop_after", Kind::Integer}},
        {"--silent-after", {"silent_after", Kind::Integer}},
        {"--question-after", {"question_after", Kind::Integer}},
        {"--garbage", {"garbage", Kind::Integer}},
        {"--late-prompt", {"late_prompt_ms", Kind::Integer}},
        {"--chunked", {"chunked", Kind::Integer}},
        {"--chunk-gap", {"chunk_gap_ms", Kind::Integer}},
        {"--seed", {"seed", Kind::Integer}},
        {"--silent", {"silent", Kind::Flag, "true"}},
        {"--missing-prompt", {"missing_prompt", Kind::Flag, "true"}},
        {"--double-prompt", {"double_prompt", Kind::Flag, "true"}},
        {"--interleave", {"multi_ecu_order", Kind::Flag, "\"interleaved\""}},
        {"--no-atws", {"atws_supported", Kind::Flag, "false"}},
        {"--echo-stuck", {"echo_stuck", Kind::Flag, "true"}},
        {"--bt-chatter", {"bt_chatter_rate", Kind::Rate}},
        {"--duplicate-frames", {"duplicate_frame_rate", Kind::Rate}},
        {"--stale-answers", {"stale_answer_rate", Kind::Rate}},
        {"--auto-kline-fails", {"auto_kline_fails", Kind::Flag, "true"}},
        {"--stall-every", {"stall_every", Kind::Integer}},
        {"--stall-ms", {"stall_ms", Kind::Integer}},
        {"--reset-drop", {"reset_drop_ms", Kind::Integer}},
        {"--no-wire-time", {"wire_time", Kind::Flag, "false"}},
        {"--counts-frames", {"counts_frames", Kind::Flag, "true"}},
        {"--set", {"", Kind::SetPair}},
    };
    return table;
}

[[noreturn]] void fail(const QString& text) {
    throw ScenarioError(text.toStdString());
}

} // namespace

Options parseCommandLine(const QStringList& args) {
    Options options;
    QString scenarioPath;
    std::vector<std::pair<std::string, Json>> overrides;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        std::optional<QString> inlineValue;
        if (name.startsWith(u"--") && name.contains(u'=')) {
            inlineValue = name.section(u'=', 1);
            name = name.section(u'=', 0, 0);
        }
        auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                fail(name + " needs a value");
            return args[++i];
        };
        if (name == u"--help" || name == u"-h") {
            options.help = true;
        } else if (name == u"--until-stdin-closes") {
            options.untilStdinCloses = true;
        } else if (name == u"--verbose" || name == u"-v") {
            options.verbose = true;
        } else if (name == u"--report-faults") {
            options.reportFaults = true;
        } else if (name == u"--check") {
            options.check = true;
        } else if (name == u"--scenario") {
            scenarioPath = value();
        } else if (name == u"--link") {
            options.linkPath = QFile::encodeName(value());
        } else if (auto it = flags().find(name); it != flags().end()) {
            const FlagInfo& flag = it->second;
            switch (flag.kind) {
            case Kind::Integer: {
                bool ok = false;
                const QString text = value();
                const int n = text.toInt(&ok);
                if (!ok)
                    fail(name + " takes a whole number, not \"" + text + "\"");
                overrides.emplace_back(flag.key, n);
                break;
            }
            case Kind::Rate: {
                bool ok = false;
                const QString text = value();
                const double r = text.toDouble(&ok);
                if (!ok)
                    fail(name + " takes a share from 0 to 1, not \"" + text + "\"");
                overrides.emplace_back(flag.key, r);
                break;
            }
            case Kind::Text:
                overrides.emplace_back(flag.key, value().toStdString());
                break;
            case Kind::TextList: {
                Json list = Json::array();
                for (const QString& item : value().split(u',', Qt::SkipEmptyParts))
                    list.push_back(item.trimmed().toStdString());
                overrides.emplace_back(flag.key, list);
                break;
            }
            case Kind::Flag:
                overrides.emplace_back(flag.key, Json::parse(flag.flagValue));
                break;
            case Kind::BaudValue: {
                const QString text = value();
                bool ok = false;
                const int n = text.toInt(&ok);
                if (text == u"any")
                    overrides.emplace_back(flag.key, nullptr);
                else if (ok)
                    overrides.emplace_back(flag.key, n);
                else
                    fail("--baud takes a number or \"any\", not \"" + text + "\"");
                break;
            }
            case Kind::SetPair: {
                // KEY=VALUE; VALUE is JSON when it parses, a string otherwise.
                const QString pair = value();
                const qsizetype eq = pair.indexOf(u'=');
                if (eq <= 0)
                    fail("--set takes KEY=VALUE, not \"" + pair + "\"");
                const std::string text = pair.mid(eq + 1).toStdString();
                Json parsed = Json::parse(text, nullptr, false);
                overrides.emplace_back(pair.left(eq).toStdString(),
                                       parsed.is_discarded() ? Json(text) : parsed);
                break;
            }
            }
        } else {
            fail("unknown argument \"" + args[i] + "\" (see --help)");
        }
    }
    if (!scenarioPath.isEmpty())
        options.scenario = readScenarioFile(scenarioPath);
    if (!options.scenario.is_object())
        fail(scenarioPath + ": a scenario is a JSON object");
    for (auto& [key, json] : overrides)
        options.scenario[key] = std::move(json);
    return options;
}

QString helpText() {
    return QStringLiteral(R"(elm327_sim - an ELM327 OBD-II adapter and a simulated car on a pseudo-terminal

Usage: elm327_sim [--scenario FILE] [flags]

It opens a pseudo-terminal, prints the path of its terminal end (e.g.
/dev/pts/7) as the first line on standard output and serves it until killed.
Connect to that path like to a USB adapter, 8N1 at the scenario's baud rate:
    screen /dev/pts/7 115200     (type ATI and Enter; Ctrl-A k quits)
or point the program's LIBSERIALPORT_PATH test library at the path, so the
program lists it as a port and connects as it would to a car.
Commands end with a carriage return. Echo is on after a reset, as on a real
adapter; send ATE0 to turn it off.

Flags (each overrides the scenario key in brackets):
  --scenario FILE       JSON scenario (keys below); without it: defaults,
                        an adapter with no car modules (every request: NO DATA)
  --until-stdin-closes  exit when standard input reaches end of file (tests
                        start it this way so it never outlives them)
  --link PATH           keep PATH a symbolic link to the terminal end (it
                        follows the new terminal after a --reset-drop break;
                        each new terminal's path is printed on its own line)
  --verbose, -v         log received commands to standard error
  --report-faults       print "elm327_sim: fault KIND EPOCH_MS" on standard error
                        for every fault put on the line (noise, late_prompt,
                        buffer_full, lost_line, response_pending, stopped)
  --check               read the scenario, report errors and exit
  --latency MS          reply delay                            [latency_ms]
  --ecu-latency MS      extra delay of OBD answers             [ecu_latency_ms]
  --search-time MS      how long a protocol search takes       [search_ms]
  --baud N|any          the adapter's line speed               [baud]
  --no-wire-time        bytes pass at once, not at the line    [wire_time]
                        speed (so does --baud any)
  --wrong-baud MODE     silent|garbage at another speed        [wrong_baud]
  --protocol P          2, 6, 7 or off                         [protocol]
  --adapter A           elm_clone|stn                          [adapter]
  --identity TEXT       ATI answer                             [identity]
  --voltage TEXT        ATRV answer                            [voltage]
  --reset-delay MS      pause before the ATZ/ATWS banner       [reset_delay_ms]
  --no-atws             ATWS answers "?"                       [atws_supported]
  --interleave          modules' frames interleave             [multi_ecu_order]
  --counts-frames       the answer-count digit counts CAN      [counts_frames]
                        frames, not messages
  --silent              never answers: a dead adapter          [silent]
  --missing-prompt      replies lack the final ">"             [missing_prompt]
  --double-prompt       a second "?\r\r>" follows each prompt  [double_prompt]
  --drop-after N        close the link after N replies         [drop_after]
  --silent-after N      answer nothing after N commands        [silent_after]
  --question-after N    answer "?" to all after N commands     [question_after]
  --garbage N           N random bytes 80-FE before replies   [garbage]
  --late-prompt MS      the ">" comes MS after the reply       [late_prompt_ms]
  --late-prompt-rate R  only that share of OBD answers (else   [late_prompt_rate]
                        every reply, AT ones included)
  --noise R             NUL/FF bytes in that share of replies  [noise_rate]
  --buffer-full R       BUFFER FULL cuts that share of answers [buffer_full_rate]
  --lost-line R         that share of answers loses a line     [lost_line_rate]
  --response-pending S  services (e.g. 09,03) answered after   [response_pending]
                        a "7F S 78"
  --chunked N           write replies in N-byte pieces         [chunked]
  --chunk-gap MS        time between pieces (default 5)        [chunk_gap_ms]
  --echo-stuck          ATE0 leaves the echo on                [echo_stuck]
  --bt-chatter R        "+CONNECTING<<…" lines in that share   [bt_chatter_rate]
  --duplicate-frames R  a CAN frame twice in that share        [duplicate_frame_rate]
  --stale-answers R     the previous answer again, first       [stale_answer_rate]
  --auto-kline-fails    ATSP0 ends in BUS INIT: ...ERROR on a  [auto_kline_fails]
                        K-line car (set by hand, it answers)
  --stall-every N       every Nth OBD answer stalls            [stall_every]
  --stall-ms MS         that long (default 2000)               [stall_ms]
  --reset-drop MS       ATZ drops the link for MS, then the    [reset_drop_ms]
                        terminal comes back (see --link)
  --seed N              seed of the random bytes               [seed]
  --set KEY=VALUE       any top-level key; VALUE is JSON, e.g. --set baud=null
Flags also take the form --latency=20.

Scenario keys (all optional; defaults in brackets):
  adapter          "elm_clone" | "stn": defaults of the keys below ["elm_clone"]
  identity         ATI/ATZ text ["ELM327 v1.5"; stn: "ELM327 v1.4b"]
  device_id        AT@2 answer, "?" = unknown command ["?"; stn: "OBDLink SX"]
  sti, stsn, stdi  STI, STSN, STDI answers ["?"; stn: "STN1110 v4.0.1",
                   "110012345678", "OBDLink SX r4.2"]
  atws_supported   false: ATWS answers "?" like some clones [true]
  voltage          ATRV answer ["12.4V"]
  baud             line speed the adapter listens at; null = any [115200]
  wire_time        each byte takes ten bit times at baud, both ways; false
                   (or baud null): bytes pass at once [true]
  counts_frames    the answer-count digit ("010C1") counts CAN frames, not
                   messages: a multi-frame answer stops after that many [false]
  wrong_baud       "silent" | "garbage": answer at another speed ["silent"]
  reset_delay_ms   pause before the ATZ/ATWS banner [50]
  protocol         car's bus: "6" ISO 15765-4 CAN 11/500, "7" CAN 29/500,
                   "1" SAE J1850 PWM, "2" SAE J1850 VPW, "3" ISO 9141-2,
                   "4" ISO 14230-4 KWP (5 baud), "5" KWP (fast), "off" ignition
                   off ["6"]
  multi_ecu_order  "sequential" | "interleaved" ["sequential"]
  can_padding      byte that fills CAN frames to 8 bytes (shown with headers
                   on, and in the last frame of a multi-frame answer) ["00"]
  ecu_latency_ms   time a module takes to answer an OBD request [30]
  search_ms        time a protocol search (or a K-line bus init) takes [2000]
  linefeeds        line feeds on at power-on, until ATL0 [true]
  obd_on_uds       every module answers 22 F4xx / F8xx, not service 01 [false]
  latency_ms, chunked, chunk_gap_ms, silent, missing_prompt, drop_after, silent_after,
  question_after, garbage (count or true = 4), double_prompt (true or the text to add),
  late_prompt_ms (a number, or [min, max]: each late prompt in that range),
  late_prompt_rate, noise_rate, buffer_full_rate, lost_line_rate, seed:
  faults, as the flags above
  response_pending services answered after "7F xx 78", e.g. ["09"]
  response_pending_ms  time between the 7F xx 78 and the answer [100]
  unanswered       requests that get no answer and no prompt, e.g. ["3C02"]
  refused          commands answered "?", e.g. ["ATSH7E2"]
  ecus             list of modules, in answer order:
    name           free text
    id             11-bit response id "7E8" (asked via 7DF or 7E0 = id - 8),
                   29-bit "18DAF110" (via 18DB33F1 or 18DA10F1),
                   J1850 source address "10" (via 686AF1 or 6C10F1; PWM: 616AF1
                   or C410F1), K-line "10" (ISO 9141: 686AF1; KWP: C133F1 or
                   8110F1)
    pids           service 01 {"0C": "1AF8", ...}; 00/20/40.. bitmaps and 01
                   (MIL, code count) are computed unless given
    stored_dtcs, pending_dtcs, permanent_dtcs   ["P0171", ...] (03, 07, 0A)
    mil            MIL state in PID 01 [on when stored codes exist]
    freeze_frame   {"dtc": "P0171", "pids": {"0C": "0BB8"}} (service 02, frame 0)
    monitors       service 06 {"01": ["record", ...]}: each record the bytes
                   after the MID (CAN: TID UASID value min max)
    vin, calibration_ids, cvns, ecu_name   service 09 infotypes 02, 04, 06, 0A
    infotypes      other service 09 data {"08": "hex" or ["hex", ...]}
    dids           service 22 {"12F3": "hex"}; unknown DIDs get 7F 22 31
    gm_blocks      GM service 3C {"01": "hex"}
    clear_codes    false: service 04 answers 7F 04 22 [true]
    obd_on_uds     per module, overrides the top-level key
    multi_pid      "all" | "first" | "none": a request of up to six PIDs on
                   CAN gets every supported one, the first, or NO DATA ["all"]
    grouped_omits  PIDs left out of several-PID answers but answered alone,
                   e.g. ["44"]
  Keys starting with "_" are comments.

Example:
  {"adapter": "elm_clone", "baud": 38400, "protocol": "6", "latency_ms": 20,
   "ecus": [{"name": "Engine", "id": "7E8", "pids": {"0C": "1AF8", "0D": "32"},
             "vin": "1G1ZC5EU7CF214386", "stored_dtcs": ["P0171"]}]}

Adapter behaviour: commands are case-insensitive, spaces and line feeds are
ignored, every reply ends with an empty line and ">". A lone CR repeats the
last command, as on the chip (before any command it only prints a prompt).
The first OBD request after a reset or ATSP0 prints SEARCHING... and answers
search_ms later; on ISO 9141 and KWP cars the bus initialisation prints
BUS INIT: ...OK. A character received while an OBD answer is under way (up to
its prompt) aborts it with STOPPED (that character is lost). At another line speed than
"baud" (read from the terminal's settings when a line ends) nothing or noise
comes back. After drop_after replies the pty closes: the client sees a hang-up
and EIO; after silent_after commands the line stays open and nothing answers
any more. Output nobody reads stays queued in the pty, so clients should flush
after opening, as on a real port. Supported: ATZ ATWS ATD ATI AT@1 AT@2 ATRV ATIGN ATDP
ATDPN ATE ATL ATS ATH ATR ATCAF ATSP ATTP ATSH ATCP ATCRA ATST ATAT ATM ATV
ATCFC ATCEA ATCM ATCF ATSW ATPC ATAL ATNL ATBI ATD0, STI STSN STDI; anything
else answers "?". Requests: hex bytes with an optional trailing answer count
digit ("010C1").
)");
}

} // namespace elmsim
