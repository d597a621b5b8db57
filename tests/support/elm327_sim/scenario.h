#pragma once

// What the simulated adapter and car are: read from a JSON scenario file, with
// command-line flags merged in as top-level keys before parsing.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace elmsim {

using Json = nlohmann::ordered_json;

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Adapter { ElmClone, Stn };
enum class WrongBaudReply { Silent, Garbage };
enum class EcuOrder { Sequential, Interleaved };
// How a CAN module takes a service-01 request naming several PIDs: answers
// every supported one, only the first one asked, or not at all.
enum class MultiPid { All, First, None };

struct FreezeFrame {
    uint16_t dtc = 0; // the code that stored the frame, answered to PID 02
    std::map<uint8_t, QByteArray> pids;
};

struct Ecu {
    QString name;
    // 11-bit CAN response id (7E8), 29-bit CAN response id (18DAF110) or J1850 source address (10).
    uint32_t id = 0;
    std::map<uint8_t, QByteArray> pids;
    std::vector<uint16_t> storedDtcs;
    std::vector<uint16_t> pendingDtcs;
    std::vector<uint16_t> permanentDtcs;
    std::optional<bool> mil;
    std::optional<FreezeFrame> freezeFrame;
    std::map<uint8_t, std::vector<QByteArray>> monitors;  // service 06: records after the MID/TID
    std::map<uint8_t, std::vector<QByteArray>> infotypes; // service 09: data items
    std::map<uint16_t, QByteArray> dids;                  // service 22
    bool hasDids = false;                                 // knows service 22, so unknown DIDs get 7F 22 31
    std::map<uint8_t, QByteArray> gmBlocks;               // GM service 3C
    bool clearCodes = true;                               // service 04 accepted
    bool obdOnUds = false;                                // answers 22 F4xx instead of service 01
    std::set<uint8_t> silentServices;                     // never answered (NO DATA), e.g. 0A on older cars
    MultiPid multiPid = MultiPid::All;                    // service 01 with several PIDs
    bool monitorsReset = false;                           // a clear left every readiness monitor incomplete
    std::set<uint8_t> groupedOmits; // PIDs left out of a several-PID answer, answered alone
};

struct Scenario {
    Adapter adapter = Adapter::ElmClone;
    QByteArray identity = "ELM327 v1.5";
    QByteArray deviceId; // AT@2; empty answers "?"
    QByteArray sti;      // STI, STSN, STDI; empty answers "?"
    QByteArray stsn;
    QByteArray stdi;
    bool atwsSupported = true;
    QByteArray voltage = "12.4V";
    std::optional<int> baud = 115200; // none: any line speed works
    // Each byte takes its time on the line (ten bit times at `baud`, both
    // ways); off, or with any line speed, bytes pass at once.
    bool wireTime = true;
    // The answer-count digit of a request ("010C1") counts CAN frames, not
    // messages, as some chips do: a multi-frame answer stops after that many.
    bool countsFrames = false;
    WrongBaudReply wrongBaud = WrongBaudReply::Silent;
    int resetDelayMs = 50;
    // Car's bus: 1 (J1850 PWM), 2 (J1850 VPW), 3 (ISO 9141-2), 4 (KWP 5-baud), 5 (KWP fast),
    // 6 (CAN 11/500), 7 (CAN 29/500), 0 = ignition off.
    int protocol = 6;
    EcuOrder ecuOrder = EcuOrder::Sequential;
    uint8_t canPadding = 0x00;
    int latencyMs = 0;
    // Real cars: the module takes a moment to answer, and the first request searches for seconds.
    int ecuLatencyMs = 30;
    int searchMs = 2000;
    bool linefeeds = true; // power-on setting of ATL (clones ship with line feeds on)
    int chunked = 0;
    int chunkGapMs = 5;
    bool silent = false;
    bool missingPrompt = false;
    int dropAfter = 0;
    // After this many commands the adapter answers nothing more (0: never
    // goes quiet): an adapter that falls silent while the link stays open.
    int silentAfter = 0;
    int garbage = 0;
    QByteArray doublePrompt; // appended right after the prompt; empty = off
    int latePromptMs = 0;    // 0: prompts on time
    int latePromptMinMs = 0; // below latePromptMs: each late prompt anywhere in between
    // Which replies get the late prompt: none given, every reply; given, that
    // share of the OBD answers only (an adapter still waiting for more modules).
    std::optional<double> latePromptRate;
    std::vector<QByteArray> unanswered; // requests lost on the way: no answer, not even a prompt
    std::vector<QByteArray> refused;    // commands answered "?"
    int questionAfter = 0;              // after this many commands, every one is answered "?" (0: never)
    // Faults of cheap adapters, each a share of the replies they can hit.
    double noiseRate = 0;      // NUL or FF bytes inside a reply
    double bufferFullRate = 0; // an OBD answer cut short by BUFFER FULL
    double lostLineRate = 0;   // an OBD answer that loses one of its lines
    // Services whose answer comes after a "7F xx 78" (response pending), that long later.
    std::set<uint8_t> responsePending;
    int responsePendingMs = 100;
    // Faults of clones and Bluetooth modules people own.
    bool echoStuck = false;   // ATE0 answers OK but the echo stays on
    double btChatterRate = 0; // a Bluetooth module's status line ("+CONNECTING<<…") in that share of replies
    double duplicateFrameRate = 0; // that share of CAN answers shows one frame twice
    double staleAnswerRate = 0;    // that share of OBD answers starts with the previous answer again
    bool autoKlineFails = false;   // a K-line car the automatic search gives up on (BUS INIT: ...ERROR)
    int stallEvery = 0;            // every Nth OBD answer stalls
    int stallMs = 2000;            // for that long
    int resetDropMs = 0;           // ATZ drops the Bluetooth link for that long, then it comes back
    uint32_t seed = 1;
    std::vector<Ecu> ecus;
};

// Both throw ScenarioError naming the offending key.
Scenario scenarioFromJson(const Json& root);
Json readScenarioFile(const QString& path);

// "P0171" -> 0x0171, "U0100" -> 0xC100; throws ScenarioError on a malformed code.
uint16_t parseDtc(const QString& text);
QString dtcText(uint16_t code);

// North American check digit (position 9); true when it matches.
bool vinCheckDigitValid(const QByteArray& vin);

} // namespace elmsim
