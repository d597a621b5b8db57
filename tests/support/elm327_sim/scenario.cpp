#include "scenario.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>

namespace elmsim {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ScenarioError(where + ": " + what);
}

void checkKeys(const Json& object, const std::string& where, std::initializer_list<std::string_view> known) {
    if (!object.is_object())
        fail(where, "expected an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        // "_comment" and friends document a scenario file.
        if (key.starts_with('_'))
            continue;
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(where, "unknown key \"" + key + "\"");
    }
}

std::string stripSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

bool isHexText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

QByteArray hexBytes(const Json& value, const std::string& where) {
    if (!value.is_string())
        fail(where, "expected a hex string");
    const std::string text = stripSpaces(value.get<std::string>());
    if (!isHexText(text) || text.size() % 2 != 0)
        fail(where, "\"" + text + "\" is not an even number of hex digits");
    return QByteArray::fromHex(QByteArray::fromStdString(text));
}

uint32_t hexNumber(const std::string& text, std::initializer_list<size_t> lengths, const std::string& where) {
    const std::string digits = stripSpaces(text);
    if (digits.empty() || !isHexText(digits) ||
        std::find(lengths.begin(), lengths.end(), digits.size()) == lengths.end())
        fail(where, "\"" + text + "\" has the wrong number of hex digits");
    return uint32_t(std::stoul(digits, nullptr, 16));
}

int integer(const Json& value, const std::string& where, int min, int max) {
    if (!value.is_number_integer())
        fail(where, "expected a whole number");
    const auto n = value.get<long long>();
    if (n < min || n > max)
        fail(where, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    return int(n);
}

bool boolean(const Json& value, const std::string& where) {
    if (!value.is_boolean())
        fail(where, "expected true or false");
    return value.get<bool>();
}

QByteArray text(const Json& value, const std::string& where) {
    if (!value.is_string())
        fail(where, "expected a string");
    return QByteArray::fromStdString(value.get<std::string>());
}

std::vector<QByteArray> textList(const Json& value, const std::string& where) {
    if (!value.is_array())
        fail(where, "expected a list of strings");
    std::vector<QByteArray> out;
    for (size_t i = 0; i < value.size(); ++i)
        out.push_back(text(value[i], where + "[" + std::to_string(i) + "]"));
    return out;
}

// One byte-keyed map of hex values, e.g. {"0C": "1AF8"}.
std::map<uint8_t, QByteArray> byteMap(const Json& value, const std::string& where) {
    if (!value.is_object())
        fail(where, "expected an object of hex values");
    std::map<uint8_t, QByteArray> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string at = where + "." + it.key();
        out[uint8_t(hexNumber(it.key(), {2}, at))] = hexBytes(it.value(), at);
    }
    return out;
}

// Values that are one hex string or a list of them (several records or data items).
std::map<uint8_t, std::vector<QByteArray>> byteListMap(const Json& value, const std::string& where) {
    if (!value.is_object())
        fail(where, "expected an object");
    std::map<uint8_t, std::vector<QByteArray>> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string at = where + "." + it.key();
        auto& items = out[uint8_t(hexNumber(it.key(), {2}, at))];
        if (it.value().is_array()) {
            for (size_t i = 0; i < it.value().size(); ++i)
                items.push_back(hexBytes(it.value()[i], at + "[" + std::to_string(i) + "]"));
        } else {
            items.push_back(hexBytes(it.value(), at));
        }
    }
    return out;
}

std::vector<uint16_t> dtcList(const Json& value, const std::string& where) {
    std::vector<uint16_t> out;
    for (const QByteArray& code : textList(value, where)) {
        try {
            out.push_back(parseDtc(QString::fromLatin1(code)));
        } catch (const ScenarioError& e) {
            fail(where, e.what());
        }
    }
    return out;
}

QByteArray padded(QByteArray bytes, int size) {
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), '\0');
    return bytes;
}

int protocolNumber(const Json& value) {
    const std::string where = "protocol";
    std::string p;
    if (value.is_number_integer())
        p = std::to_string(value.get<int>());
    else if (value.is_string())
        p = value.get<std::string>();
    else
        fail(where, "expected \"1\" to \"7\" or \"off\"");
    if (p == "off")
        return 0;
    if (p.size() == 1 && p[0] >= '1' && p[0] <= '7')
        return p[0] - '0';
    fail(where, "\"" + p + "\" is not one of \"1\" to \"7\", \"off\"");
}

// A share of events, from 0 (never) to 1 (always).
double rate(const Json& value, const std::string& where) {
    if (!value.is_number())
        fail(where, "expected a number from 0 to 1");
    const double r = value.get<double>();
    if (!(r >= 0 && r <= 1))
        fail(where, "must be between 0 and 1");
    return r;
}

Ecu parseEcu(const Json& object, int protocol, const std::string& where) {
    checkKeys(object, where,
              {"name",
               "id",
               "pids",
               "stored_dtcs",
               "pending_dtcs",
               "permanent_dtcs",
               "mil",
               "freeze_frame",
               "monitors",
               "vin",
               "calibration_ids",
               "cvns",
               "ecu_name",
               "infotypes",
               "dids",
               "gm_blocks",
               "clear_codes",
               "obd_on_uds",
               "silent_services",
               "multi_pid",
               "grouped_omits"});
    Ecu ecu;
    if (object.contains("name"))
        ecu.name = QString::fromUtf8(text(object["name"], where + ".name"));
    if (!object.contains("id"))
        fail(where, "needs an \"id\"");
    const std::string id = text(object["id"], where + ".id").toStdString();
    // The id's length says the bus; it has to match the car's.
    switch (protocol) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        ecu.id = hexNumber(id, {2}, where + ".id (source address, 2 hex digits)");
        break;
    case 6:
        ecu.id = hexNumber(id, {3}, where + ".id (11-bit CAN response id, 3 hex digits)");
        if (ecu.id < 8 || ecu.id > 0x7FF)
            fail(where + ".id", "must be an 11-bit id from 008 to 7FF");
        break;
    case 7:
        ecu.id = hexNumber(id, {8}, where + ".id (29-bit CAN response id, 8 hex digits)");
        if (ecu.id > 0x1FFFFFFF || ((ecu.id >> 16) & 0xFF) != 0xDA)
            fail(where + ".id", "must be a 29-bit physical response id like 18DAF110");
        break;
    default:
        ecu.id = hexNumber(id, {2, 3, 8}, where + ".id");
    }
    if (object.contains("pids"))
        ecu.pids = byteMap(object["pids"], where + ".pids");
    if (object.contains("stored_dtcs"))
        ecu.storedDtcs = dtcList(object["stored_dtcs"], where + ".stored_dtcs");
    if (object.contains("pending_dtcs"))
        ecu.pendingDtcs = dtcList(object["pending_dtcs"], where + ".pending_dtcs");
    if (object.contains("permanent_dtcs"))
        ecu.permanentDtcs = dtcList(object["permanent_dtcs"], where + ".permanent_dtcs");
    if (object.contains("mil"))
        ecu.mil = boolean(object["mil"], where + ".mil");
    if (object.contains("freeze_frame")) {
        const Json& ff = object["freeze_frame"];
        const std::string at = where + ".freeze_frame";
        checkKeys(ff, at, {"dtc", "pids"});
        FreezeFrame frame;
        if (ff.contains("dtc")) {
            try {
                frame.dtc = parseDtc(QString::fromLatin1(text(ff["dtc"], at + ".dtc")));
            } catch (const ScenarioError& e) {
                fail(at + ".dtc", e.what());
            }
        }
        if (ff.contains("pids"))
            frame.pids = byteMap(ff["pids"], at + ".pids");
        ecu.freezeFrame = frame;
    }
    if (object.contains("monitors"))
        ecu.monitors = byteListMap(object["monitors"], where + ".monitors");
    // Convenience keys for the common infotypes; "infotypes" below overrides them.
    if (object.contains("vin")) {
        const QByteArray vin = text(object["vin"], where + ".vin");
        if (vin.size() != 17)
            fail(where + ".vin", "a VIN has 17 characters");
        ecu.infotypes[0x02] = {vin};
    }
    if (object.contains("calibration_ids")) {
        auto& items = ecu.infotypes[0x04];
        for (const QByteArray& calId : textList(object["calibration_ids"], where + ".calibration_ids")) {
            if (calId.size() > 16)
                fail(where + ".calibration_ids", "a calibration id has at most 16 characters");
            items.push_back(padded(calId, 16));
        }
    }
    if (object.contains("cvns")) {
        auto& items = ecu.infotypes[0x06];
        const Json& cvns = object["cvns"];
        if (!cvns.is_array())
            fail(where + ".cvns", "expected a list of 8-digit hex strings");
        for (size_t i = 0; i < cvns.size(); ++i) {
            const std::string at = where + ".cvns[" + std::to_string(i) + "]";
            const QByteArray cvn = hexBytes(cvns[i], at);
            if (cvn.size() != 4)
                fail(at, "a CVN has 4 bytes");
            items.push_back(cvn);
        }
    }
    if (object.contains("ecu_name")) {
        const QByteArray name = text(object["ecu_name"], where + ".ecu_name");
        if (name.size() > 20)
            fail(where + ".ecu_name", "an ECU name has at most 20 characters");
        ecu.infotypes[0x0A] = {padded(name, 20)};
    }
    if (object.contains("infotypes"))
        for (auto& [type, items] : byteListMap(object["infotypes"], where + ".infotypes"))
            ecu.infotypes[type] = items;
    if (object.contains("dids")) {
        const Json& dids = object["dids"];
        if (!dids.is_object())
            fail(where + ".dids", "expected an object of hex values");
        ecu.hasDids = true;
        for (auto it = dids.begin(); it != dids.end(); ++it) {
            const std::string at = where + ".dids." + it.key();
            ecu.dids[uint16_t(hexNumber(it.key(), {4}, at))] = hexBytes(it.value(), at);
        }
    }
    if (object.contains("gm_blocks"))
        ecu.gmBlocks = byteMap(object["gm_blocks"], where + ".gm_blocks");
    if (object.contains("clear_codes"))
        ecu.clearCodes = boolean(object["clear_codes"], where + ".clear_codes");
    if (object.contains("silent_services")) {
        const std::string at = where + ".silent_services";
        for (const QByteArray& service : textList(object["silent_services"], at))
            ecu.silentServices.insert(uint8_t(hexNumber(service.toStdString(), {2}, at)));
    }
    if (object.contains("grouped_omits")) {
        const std::string at = where + ".grouped_omits";
        for (const QByteArray& pid : textList(object["grouped_omits"], at))
            ecu.groupedOmits.insert(uint8_t(hexNumber(pid.toStdString(), {2}, at)));
    }
    if (object.contains("multi_pid")) {
        const QByteArray mode = text(object["multi_pid"], where + ".multi_pid");
        if (mode == "all")
            ecu.multiPid = MultiPid::All;
        else if (mode == "first")
            ecu.multiPid = MultiPid::First;
        else if (mode == "none")
            ecu.multiPid = MultiPid::None;
        else
            fail(where + ".multi_pid", "must be \"all\", \"first\" or \"none\"");
    }
    return ecu;
}

} // namespace

uint16_t parseDtc(const QString& code) {
    static const QString letters = QStringLiteral("PCBU");
    const QString c = code.trimmed().toUpper();
    const bool ok =
        c.size() == 5 && letters.contains(c[0]) && c[1] >= u'0' && c[1] <= u'3' &&
        std::all_of(c.begin() + 2, c.end(), [](QChar ch) { return std::isxdigit(ch.toLatin1()); });
    if (!ok)
        throw ScenarioError("\"" + code.toStdString() + "\" is not a trouble code like P0171");
    return uint16_t((letters.indexOf(c[0]) << 14) | c.mid(1).toUInt(nullptr, 16));
}

QString dtcText(uint16_t code) {
    return QStringLiteral("PCBU").at(code >> 14) +
           QStringLiteral("%1").arg(code & 0x3FFF, 4, 16, QChar(u'0')).toUpper();
}

bool vinCheckDigitValid(const QByteArray& vin) {
    if (vin.size() != 17)
        return false;
    static const int weights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    static const char letters[] = "ABCDEFGHJKLMNPRSTUVWXYZ";
    static const int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const char c = vin[i];
        int value = 0;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else {
            const char* at = std::char_traits<char>::find(letters, sizeof letters - 1, c);
            if (!at)
                return false; // I, O and Q never appear in a VIN
            value = values[at - letters];
        }
        sum += value * weights[i];
    }
    const int check = sum % 11;
    return vin[8] == (check == 10 ? 'X' : char('0' + check));
}

Json readScenarioFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ScenarioError(path.toStdString() + ": " + file.errorString().toStdString());
    try {
        return Json::parse(file.readAll().toStdString());
    } catch (const Json::exception& e) {
        throw ScenarioError(path.toStdString() + ": " + e.what());
    }
}

Scenario scenarioFromJson(const Json& root) {
    checkKeys(root, "scenario",
              {"adapter",
               "identity",
               "device_id",
               "sti",
               "stsn",
               "stdi",
               "atws_supported",
               "voltage",
               "baud",
               "wire_time",
               "counts_frames",
               "wrong_baud",
               "reset_delay_ms",
               "protocol",
               "multi_ecu_order",
               "can_padding",
               "latency_ms",
               "chunked",
               "chunk_gap_ms",
               "silent",
               "missing_prompt",
               "drop_after",
               "silent_after",
               "garbage",
               "double_prompt",
               "late_prompt_ms",
               "seed",
               "obd_on_uds",
               "ecus",
               "unanswered",
               "refused",
               "question_after",
               "ecu_latency_ms",
               "search_ms",
               "linefeeds",
               "noise_rate",
               "buffer_full_rate",
               "lost_line_rate",
               "late_prompt_rate",
               "response_pending",
               "response_pending_ms",
               "echo_stuck",
               "bt_chatter_rate",
               "duplicate_frame_rate",
               "stale_answer_rate",
               "auto_kline_fails",
               "stall_every",
               "stall_ms",
               "reset_drop_ms"});
    Scenario s;
    if (root.contains("adapter")) {
        const QByteArray adapter = text(root["adapter"], "adapter");
        if (adapter == "stn")
            s.adapter = Adapter::Stn;
        else if (adapter != "elm_clone")
            fail("adapter", "must be \"elm_clone\" or \"stn\"");
    }
    // An STN chip names itself as an ELM327 v1.4b and answers its own ST commands.
    if (s.adapter == Adapter::Stn) {
        s.identity = "ELM327 v1.4b";
        s.deviceId = "OBDLink SX";
        s.sti = "STN1110 v4.0.1";
        s.stsn = "110012345678";
        s.stdi = "OBDLink SX r4.2";
    }
    if (root.contains("identity"))
        s.identity = text(root["identity"], "identity");
    for (auto [key, field] : {std::pair{"device_id", &s.deviceId}, std::pair{"sti", &s.sti},
                              std::pair{"stsn", &s.stsn}, std::pair{"stdi", &s.stdi}}) {
        if (!root.contains(key))
            continue;
        // "?" and null both mean the adapter does not know the command.
        *field = root[key].is_null() ? QByteArray() : text(root[key], key);
        if (*field == "?")
            field->clear();
    }
    if (root.contains("atws_supported"))
        s.atwsSupported = boolean(root["atws_supported"], "atws_supported");
    if (root.contains("voltage"))
        s.voltage = text(root["voltage"], "voltage");
    if (root.contains("baud")) {
        const Json& baud = root["baud"];
        if (baud.is_null() || (baud.is_string() && baud.get<std::string>() == "any"))
            s.baud.reset();
        else
            s.baud = integer(baud, "baud", 50, 4000000);
    }
    if (root.contains("wire_time"))
        s.wireTime = boolean(root["wire_time"], "wire_time");
    if (root.contains("counts_frames"))
        s.countsFrames = boolean(root["counts_frames"], "counts_frames");
    if (root.contains("wrong_baud")) {
        const QByteArray mode = text(root["wrong_baud"], "wrong_baud");
        if (mode == "garbage")
            s.wrongBaud = WrongBaudReply::Garbage;
        else if (mode != "silent")
            fail("wrong_baud", "must be \"silent\" or \"garbage\"");
    }
    if (root.contains("reset_delay_ms"))
        s.resetDelayMs = integer(root["reset_delay_ms"], "reset_delay_ms", 0, 60000);
    if (root.contains("protocol"))
        s.protocol = protocolNumber(root["protocol"]);
    if (root.contains("multi_ecu_order")) {
        const QByteArray order = text(root["multi_ecu_order"], "multi_ecu_order");
        if (order == "interleaved")
            s.ecuOrder = EcuOrder::Interleaved;
        else if (order != "sequential")
            fail("multi_ecu_order", "must be \"sequential\" or \"interleaved\"");
    }
    if (root.contains("can_padding")) {
        const QByteArray pad = hexBytes(root["can_padding"], "can_padding");
        if (pad.size() != 1)
            fail("can_padding", "expected one byte, e.g. \"00\" or \"AA\"");
        s.canPadding = uint8_t(pad[0]);
    }
    if (root.contains("latency_ms"))
        s.latencyMs = integer(root["latency_ms"], "latency_ms", 0, 600000);
    if (root.contains("chunked")) {
        const Json& chunked = root["chunked"];
        s.chunked =
            chunked.is_boolean() ? (chunked.get<bool>() ? 1 : 0) : integer(chunked, "chunked", 0, 4096);
    }
    if (root.contains("chunk_gap_ms"))
        s.chunkGapMs = integer(root["chunk_gap_ms"], "chunk_gap_ms", 0, 60000);
    if (root.contains("silent"))
        s.silent = boolean(root["silent"], "silent");
    if (root.contains("missing_prompt"))
        s.missingPrompt = boolean(root["missing_prompt"], "missing_prompt");
    if (root.contains("drop_after"))
        s.dropAfter = integer(root["drop_after"], "drop_after", 0, 1000000);
    if (root.contains("silent_after"))
        s.silentAfter = integer(root["silent_after"], "silent_after", 0, 1000000);
    if (root.contains("garbage")) {
        const Json& garbage = root["garbage"];
        s.garbage =
            garbage.is_boolean() ? (garbage.get<bool>() ? 4 : 0) : integer(garbage, "garbage", 0, 1024);
    }
    if (root.contains("double_prompt")) {
        const Json& extra = root["double_prompt"];
        if (extra.is_boolean())
            s.doublePrompt = extra.get<bool>() ? QByteArray("?\r\r>") : QByteArray();
        else
            s.doublePrompt = text(extra, "double_prompt");
    }
    if (root.contains("late_prompt_ms")) {
        // A number, or [min, max]: each late prompt somewhere in that range.
        const Json& late = root["late_prompt_ms"];
        if (late.is_array()) {
            if (late.size() != 2)
                fail("late_prompt_ms", "expected a number or [min, max]");
            s.latePromptMinMs = integer(late[0], "late_prompt_ms[0]", 0, 600000);
            s.latePromptMs = integer(late[1], "late_prompt_ms[1]", s.latePromptMinMs, 600000);
        } else {
            s.latePromptMs = s.latePromptMinMs = integer(late, "late_prompt_ms", 0, 600000);
        }
    }
    if (root.contains("seed"))
        s.seed = uint32_t(integer(root["seed"], "seed", 0, 0x7FFFFFFF));
    if (root.contains("unanswered"))
        for (const QByteArray& command : textList(root["unanswered"], "unanswered"))
            s.unanswered.push_back(command.toUpper().replace(' ', ""));
    if (root.contains("question_after"))
        s.questionAfter = integer(root["question_after"], "question_after", 0, 1000000);
    if (root.contains("refused"))
        for (const QByteArray& command : textList(root["refused"], "refused"))
            s.refused.push_back(command.toUpper().replace(' ', ""));
    if (root.contains("ecu_latency_ms"))
        s.ecuLatencyMs = integer(root["ecu_latency_ms"], "ecu_latency_ms", 0, 600000);
    if (root.contains("search_ms"))
        s.searchMs = integer(root["search_ms"], "search_ms", 0, 600000);
    if (root.contains("linefeeds"))
        s.linefeeds = boolean(root["linefeeds"], "linefeeds");
    for (auto [key, field] :
         {std::pair{"noise_rate", &s.noiseRate}, std::pair{"buffer_full_rate", &s.bufferFullRate},
          std::pair{"lost_line_rate", &s.lostLineRate}, std::pair{"bt_chatter_rate", &s.btChatterRate},
          std::pair{"duplicate_frame_rate", &s.duplicateFrameRate},
          std::pair{"stale_answer_rate", &s.staleAnswerRate}})
        if (root.contains(key))
            *field = rate(root[key], key);
    if (root.contains("late_prompt_rate"))
        s.latePromptRate = rate(root["late_prompt_rate"], "late_prompt_rate");
    if (root.contains("response_pending")) {
        for (const QByteArray& service : textList(root["response_pending"], "response_pending"))
            s.responsePending.insert(uint8_t(hexNumber(service.toStdString(), {2}, "response_pending")));
    }
    if (root.contains("response_pending_ms"))
        s.responsePendingMs = integer(root["response_pending_ms"], "response_pending_ms", 0, 600000);
    if (root.contains("echo_stuck"))
        s.echoStuck = boolean(root["echo_stuck"], "echo_stuck");
    if (root.contains("auto_kline_fails"))
        s.autoKlineFails = boolean(root["auto_kline_fails"], "auto_kline_fails");
    if (root.contains("stall_every"))
        s.stallEvery = integer(root["stall_every"], "stall_every", 0, 1000000);
    if (root.contains("stall_ms"))
        s.stallMs = integer(root["stall_ms"], "stall_ms", 0, 600000);
    if (root.contains("reset_drop_ms"))
        s.resetDropMs = integer(root["reset_drop_ms"], "reset_drop_ms", 0, 600000);
    const bool obdOnUds = root.contains("obd_on_uds") && boolean(root["obd_on_uds"], "obd_on_uds");
    if (root.contains("ecus")) {
        const Json& ecus = root["ecus"];
        if (!ecus.is_array())
            fail("ecus", "expected a list of modules");
        for (size_t i = 0; i < ecus.size(); ++i) {
            const std::string where = "ecus[" + std::to_string(i) + "]";
            Ecu ecu = parseEcu(ecus[i], s.protocol, where);
            ecu.obdOnUds = ecus[i].contains("obd_on_uds")
                               ? boolean(ecus[i]["obd_on_uds"], where + ".obd_on_uds")
                               : obdOnUds;
            for (const Ecu& other : s.ecus)
                if (other.id == ecu.id)
                    fail(where + ".id", "two modules share this id");
            s.ecus.push_back(std::move(ecu));
        }
    }
    return s;
}

} // namespace elmsim
