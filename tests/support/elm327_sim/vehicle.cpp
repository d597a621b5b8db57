#include "vehicle.h"

#include <algorithm>
#include <optional>
#include <set>

namespace elmsim {

namespace {

enum class Addressing { None, Functional, Physical };

constexpr uint8_t kServiceNotSupported = 0x11;
constexpr uint8_t kSubFunctionNotSupported = 0x12;
constexpr uint8_t kConditionsNotCorrect = 0x22;
constexpr uint8_t kRequestOutOfRange = 0x31;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

bool isBitmapId(int id) {
    return id % 0x20 == 0;
}

// "Which ids are supported" answer for ids base+1 .. base+0x20; the last bit
// says that the next block exists. Only block 00 is answered unconditionally.
std::optional<QByteArray> bitmap(const std::set<uint8_t>& ids, int base) {
    const bool anyAbove = std::any_of(ids.begin(), ids.end(), [&](int id) { return id > base; });
    if (base != 0 && !anyAbove)
        return std::nullopt;
    uint32_t bits = 0;
    for (int id : ids) {
        const int offset = id - base;
        if (offset >= 1 && offset <= 0x20)
            bits |= 1u << (32 - offset);
        if (offset > 0x20)
            bits |= 1u;
    }
    return bytes({int(bits >> 24), int(bits >> 16) & 0xFF, int(bits >> 8) & 0xFF, int(bits & 0xFF)});
}

Addressing addressOf(const Ecu& ecu, Bus bus, uint32_t header, uint32_t& response) {
    switch (bus) {
    case Bus::Can11:
        response = ecu.id;
        if (header == 0x7DF)
            return Addressing::Functional;
        return header == ecu.id - 8 ? Addressing::Physical : Addressing::None;
    case Bus::Can29: {
        // 18 DB 33 F1 is functional, 18 DA <module> <tester> physical; the answer goes
        // back to whichever tester address asked.
        const uint32_t module = ecu.id & 0xFF;
        const uint32_t tester = header & 0xFF;
        const uint32_t format = (header >> 16) & 0xFF;
        const uint32_t target = (header >> 8) & 0xFF;
        response = (ecu.id & 0x1FFF0000) | (tester << 8) | module;
        if (format == 0xDB && target == 0x33)
            return Addressing::Functional;
        return format == 0xDA && target == module ? Addressing::Physical : Addressing::None;
    }
    case Bus::J1850: {
        const uint32_t priority = (header >> 16) & 0xFF;
        const uint32_t target = (header >> 8) & 0xFF;
        const uint32_t source = header & 0xFF;
        if (target == 0x6A) {
            response = 0x486B00 | ecu.id;
            return Addressing::Functional;
        }
        response = (priority << 16) | (source << 8) | ecu.id;
        return target == ecu.id ? Addressing::Physical : Addressing::None;
    }
    // The other buses' modules listen only to their own header format: a VPW-style
    // 68 6A F1 on PWM or KWP goes unanswered, as on real cars.
    case Bus::J1850Pwm: {
        const uint32_t priority = (header >> 16) & 0xFF;
        const uint32_t target = (header >> 8) & 0xFF;
        const uint32_t source = header & 0xFF;
        if (priority == 0x61 && target == 0x6A) {
            response = 0x416B00 | ecu.id;
            return Addressing::Functional;
        }
        response = (0xC4u << 16) | (source << 8) | ecu.id;
        return priority == 0xC4 && target == ecu.id ? Addressing::Physical : Addressing::None;
    }
    case Bus::Iso9141:
        response = 0x486B00 | ecu.id;
        return header == 0x686AF1 ? Addressing::Functional : Addressing::None;
    case Bus::Kwp: {
        // Format byte: 11xxxxxx functional, 10xxxxxx physical; the length bits are the adapter's.
        const uint32_t format = (header >> 16) & 0xFF;
        const uint32_t target = (header >> 8) & 0xFF;
        response = 0x80F100 | ecu.id;
        if ((format & 0xC0) == 0xC0 && target == 0x33)
            return Addressing::Functional;
        return (format & 0xC0) == 0x80 && target == ecu.id ? Addressing::Physical : Addressing::None;
    }
    }
    return Addressing::None;
}

class Responder {
public:
    Responder(Ecu& ecu, Bus bus, bool functional) : m_ecu(ecu), m_bus(bus), m_functional(functional) {}

    std::vector<QByteArray> answer(QByteArrayView req) {
        const int sid = uint8_t(req[0]);
        if (m_ecu.silentServices.contains(uint8_t(sid)))
            return none();
        if (!m_ecu.obdOnUds) {
            switch (sid) {
            case 0x01:
                return one(service01(req));
            case 0x02:
                return one(service02(req));
            case 0x03:
            case 0x07:
            case 0x0A:
                return troubleCodes(req);
            case 0x04:
                return req.size() == 1 ? one(clearCodes(0x04, bytes({0x44}))) : none();
            case 0x06:
                return service06(req);
            case 0x09:
                return service09(req);
            default:
                break;
            }
        } else {
            switch (sid) {
            case 0x14:
                return req.size() == 4 ? one(clearCodes(0x14, bytes({0x54}))) : none();
            case 0x19:
                return one(service19(req));
            default:
                break;
            }
        }
        switch (sid) {
        case 0x22:
            return one(service22(req));
        case 0x3C:
            if (!m_ecu.gmBlocks.empty())
                return one(service3C(req));
            break;
        case 0x3E:
            if (speaksDiagnostics())
                return req.size() == 2 && req[1] == 0 ? one(bytes({0x7E, 0x00})) : none();
            break;
        default:
            break;
        }
        return speaksDiagnostics() ? one(negative(sid, kServiceNotSupported)) : none();
    }

private:
    static std::vector<QByteArray> none() { return {}; }
    static std::vector<QByteArray> one(const QByteArray& message) {
        return message.isEmpty() ? std::vector<QByteArray>{} : std::vector<QByteArray>{message};
    }

    // Modules that know manufacturer services answer unknown ones with a negative response.
    bool speaksDiagnostics() const { return m_ecu.hasDids || m_ecu.obdOnUds || !m_ecu.gmBlocks.empty(); }

    // Functionally addressed requests get no "not supported / out of range" answers
    // (ISO 14229-1): only the modules that can answer speak.
    QByteArray negative(int sid, uint8_t code) const {
        if (m_functional &&
            (code == kServiceNotSupported || code == kSubFunctionNotSupported || code == kRequestOutOfRange))
            return {};
        return bytes({0x7F, sid, code});
    }

    std::set<uint8_t> pidIds() const {
        std::set<uint8_t> ids{0x01};
        for (const auto& [pid, value] : m_ecu.pids)
            if (!isBitmapId(pid))
                ids.insert(pid);
        return ids;
    }

    std::optional<QByteArray> pidValue(uint8_t pid) const {
        if (auto it = m_ecu.pids.find(pid); it != m_ecu.pids.end()) {
            // After a clear the monitors the module supports start again: D = C.
            if (pid == 0x01 && m_ecu.monitorsReset && it->second.size() >= 4) {
                QByteArray reset = it->second;
                reset[0] = char(m_ecu.mil.value_or(false) ? 0x80 : 0);
                reset[3] = reset[2];
                return reset;
            }
            return it->second;
        }
        if (isBitmapId(pid))
            return bitmap(pidIds(), pid);
        if (pid == 0x01) {
            // Monitor status from the stored codes, so a cleared car reports MIL off.
            const int count = int(std::min<size_t>(m_ecu.storedDtcs.size(), 0x7F));
            const bool mil = m_ecu.mil.value_or(!m_ecu.storedDtcs.empty());
            return bytes({(mil ? 0x80 : 0) | count, 0x07, 0x65, m_ecu.monitorsReset ? 0x65 : 0x00});
        }
        return std::nullopt;
    }

    QByteArray service01(QByteArrayView req) const {
        // CAN modules take up to six PIDs in one request (some only the first
        // one, some none at all); the others one.
        if (req.size() < 2 || (!isCan(m_bus) && req.size() > 2))
            return {};
        if (req.size() > 2 && m_ecu.multiPid == MultiPid::None)
            return {};
        const qsizetype asked = m_ecu.multiPid == MultiPid::First ? 2 : req.size();
        QByteArray out = bytes({0x41});
        for (qsizetype i = 1; i < asked; ++i) {
            const uint8_t pid = uint8_t(req[i]);
            if (req.size() > 2 && m_ecu.groupedOmits.count(pid))
                continue;
            if (auto value = pidValue(pid))
                out += char(pid) + *value;
        }
        return out.size() > 1 ? out : QByteArray();
    }

    QByteArray service02(QByteArrayView req) const {
        if (req.size() < 2 || (req.size() > 2 && (req.size() - 1) % 2 != 0))
            return {};
        std::set<uint8_t> ids{0x02};
        if (m_ecu.freezeFrame)
            for (const auto& [pid, value] : m_ecu.freezeFrame->pids)
                if (!isBitmapId(pid))
                    ids.insert(pid);
        QByteArray out = bytes({0x42});
        for (qsizetype i = 1; i < req.size(); i += 2) {
            const uint8_t pid = uint8_t(req[i]);
            const uint8_t frame = i + 1 < req.size() ? uint8_t(req[i + 1]) : 0;
            if (frame != 0)
                continue;
            std::optional<QByteArray> value;
            if (pid == 0x02) {
                const uint16_t dtc = m_ecu.freezeFrame ? m_ecu.freezeFrame->dtc : 0;
                value = bytes({dtc >> 8, dtc & 0xFF});
            } else if (isBitmapId(pid)) {
                value = bitmap(ids, pid);
            } else if (m_ecu.freezeFrame) {
                if (auto it = m_ecu.freezeFrame->pids.find(pid); it != m_ecu.freezeFrame->pids.end())
                    value = it->second;
            }
            if (value)
                out += bytes({pid, frame}) + *value;
        }
        return out.size() > 1 ? out : QByteArray();
    }

    std::vector<QByteArray> troubleCodes(QByteArrayView req) const {
        if (req.size() != 1)
            return {};
        const int sid = uint8_t(req[0]);
        const std::vector<uint16_t>& codes = sid == 0x03   ? m_ecu.storedDtcs
                                             : sid == 0x07 ? m_ecu.pendingDtcs
                                                           : m_ecu.permanentDtcs;
        if (isCan(m_bus)) {
            // CAN: a count byte, then every code, in one message.
            QByteArray out = bytes({sid + 0x40, int(std::min<size_t>(codes.size(), 0xFF))});
            for (uint16_t code : codes)
                out += bytes({code >> 8, code & 0xFF});
            return {out};
        }
        // Off CAN: three codes per message, padded with zeros; no codes is one all-zero message.
        std::vector<QByteArray> messages;
        for (size_t i = 0; i == 0 || i < codes.size(); i += 3) {
            QByteArray out = bytes({sid + 0x40});
            for (size_t k = i; k < i + 3; ++k) {
                const uint16_t code = k < codes.size() ? codes[k] : 0;
                out += bytes({code >> 8, code & 0xFF});
            }
            messages.push_back(out);
        }
        return messages;
    }

    QByteArray clearCodes(int sid, const QByteArray& positive) {
        if (!m_ecu.clearCodes)
            return negative(sid, kConditionsNotCorrect);
        // Permanent codes stay until the monitors pass again.
        m_ecu.storedDtcs.clear();
        m_ecu.pendingDtcs.clear();
        m_ecu.freezeFrame.reset();
        m_ecu.mil.reset();
        m_ecu.monitorsReset = true;
        return positive;
    }

    std::vector<QByteArray> service06(QByteArrayView req) const {
        if (req.size() != 2 || m_ecu.monitors.empty())
            return {};
        const uint8_t id = uint8_t(req[1]);
        if (isBitmapId(id)) {
            std::set<uint8_t> ids;
            for (const auto& [mid, records] : m_ecu.monitors)
                if (!isBitmapId(mid))
                    ids.insert(mid);
            if (auto map = bitmap(ids, id))
                return {bytes({0x46, id}) + *map};
            return {};
        }
        auto it = m_ecu.monitors.find(id);
        if (it == m_ecu.monitors.end())
            return {};
        // CAN: every test record starts with its MID, all in one message; off CAN: one message per record.
        if (isCan(m_bus)) {
            QByteArray out = bytes({0x46});
            for (const QByteArray& record : it->second)
                out += char(id) + record;
            return {out};
        }
        std::vector<QByteArray> messages;
        for (const QByteArray& record : it->second)
            messages.push_back(bytes({0x46, id}) + record);
        return messages;
    }

    // Off CAN, infotype data come in 4-byte pieces, the first one padded at the front.
    static QByteArray j1850InfoData(const std::vector<QByteArray>& items) {
        QByteArray data;
        for (const QByteArray& item : items)
            data += QByteArray((4 - item.size() % 4) % 4, '\0') + item;
        return data;
    }

    std::set<uint8_t> infotypeIds() const {
        std::set<uint8_t> ids;
        for (const auto& [type, items] : m_ecu.infotypes) {
            if (isBitmapId(type))
                continue;
            ids.insert(type);
            // Off CAN, the odd infotype tells how many messages the even one takes.
            if (!isCan(m_bus) && type % 2 == 0)
                ids.insert(uint8_t(type - 1));
        }
        return ids;
    }

    std::vector<QByteArray> service09(QByteArrayView req) const {
        if (req.size() != 2 || m_ecu.infotypes.empty())
            return {};
        const uint8_t type = uint8_t(req[1]);
        auto it = m_ecu.infotypes.find(type);
        if (it == m_ecu.infotypes.end()) {
            if (isBitmapId(type)) {
                if (auto map = bitmap(infotypeIds(), type))
                    return {bytes({0x49, type}) + *map};
                return {};
            }
            if (!isCan(m_bus) && type % 2 == 1) {
                if (auto data = m_ecu.infotypes.find(uint8_t(type + 1)); data != m_ecu.infotypes.end())
                    return {bytes({0x49, type, int(j1850InfoData(data->second).size() / 4)})};
            }
            return {};
        }
        if (isCan(m_bus)) {
            // CAN: the number of data items, then the items in one message.
            QByteArray out = bytes({0x49, type, int(it->second.size())});
            for (const QByteArray& item : it->second)
                out += item;
            return {out};
        }
        const QByteArray data = j1850InfoData(it->second);
        std::vector<QByteArray> messages;
        for (qsizetype i = 0; i < data.size(); i += 4)
            messages.push_back(bytes({0x49, type, int(i / 4 + 1)}) + data.mid(i, 4));
        return messages;
    }

    QByteArray service22(QByteArrayView req) const {
        if (req.size() != 3)
            return {};
        const uint8_t hi = uint8_t(req[1]);
        const uint8_t lo = uint8_t(req[2]);
        const QByteArray head = bytes({0x62, hi, lo});
        if (m_ecu.obdOnUds) {
            // OBD on UDS: DID F4xx is PID xx of service 01, F8xx infotype xx of service 09.
            if (hi == 0xF4) {
                if (auto value = pidValue(lo))
                    return head + *value;
            } else if (hi == 0xF8) {
                if (auto it = m_ecu.infotypes.find(lo); it != m_ecu.infotypes.end()) {
                    QByteArray out = head;
                    for (const QByteArray& item : it->second)
                        out += item;
                    return out;
                }
                if (isBitmapId(lo))
                    if (auto map = bitmap(infotypeIds(), lo))
                        return head + *map;
            }
        }
        if (auto it = m_ecu.dids.find(uint16_t(hi << 8 | lo)); it != m_ecu.dids.end())
            return head + it->second;
        return speaksDiagnostics() ? negative(0x22, kRequestOutOfRange) : QByteArray();
    }

    QByteArray service19(QByteArrayView req) const {
        // Only "report DTC by status mask"; stored codes are confirmed (08), pending ones 04.
        if (req.size() != 3 || req[1] != 0x02)
            return negative(0x19, kSubFunctionNotSupported);
        const uint8_t mask = uint8_t(req[2]);
        QByteArray out = bytes({0x59, 0x02, 0xFF});
        auto add = [&](const std::vector<uint16_t>& codes, uint8_t status) {
            if ((status & mask) == 0)
                return;
            for (uint16_t code : codes)
                out += bytes({code >> 8, code & 0xFF, 0x00, status});
        };
        add(m_ecu.storedDtcs, 0x08);
        add(m_ecu.pendingDtcs, 0x04);
        return out;
    }

    QByteArray service3C(QByteArrayView req) const {
        if (req.size() != 2)
            return {};
        const uint8_t block = uint8_t(req[1]);
        if (auto it = m_ecu.gmBlocks.find(block); it != m_ecu.gmBlocks.end())
            return bytes({0x7C, block}) + it->second;
        return negative(0x3C, kRequestOutOfRange);
    }

    Ecu& m_ecu;
    Bus m_bus;
    bool m_functional;
};

} // namespace

Vehicle::Vehicle(std::vector<Ecu> ecus) : m_ecus(std::move(ecus)) {}

std::vector<Answer> Vehicle::request(QByteArrayView data, Bus bus, uint32_t header) {
    std::vector<Answer> answers;
    if (data.isEmpty())
        return answers;
    for (size_t i = 0; i < m_ecus.size(); ++i) {
        uint32_t response = 0;
        const Addressing addressing = addressOf(m_ecus[i], bus, header, response);
        if (addressing == Addressing::None)
            continue;
        Responder responder(m_ecus[i], bus, addressing == Addressing::Functional);
        for (QByteArray& message : responder.answer(data))
            answers.push_back({int(i), response, std::move(message)});
    }
    return answers;
}

uint8_t j1850Crc(QByteArrayView data) {
    uint8_t crc = 0xFF;
    for (char byte : data) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x1D) : uint8_t(crc << 1);
    }
    return uint8_t(~crc);
}

uint8_t kLineChecksum(QByteArrayView data) {
    uint8_t sum = 0;
    for (char byte : data)
        sum = uint8_t(sum + uint8_t(byte));
    return sum;
}

} // namespace elmsim
