/*
 * Asks a vehicle for its VIN and its calibration identifiers, and turns the replies into text and
 * JSON. The public readers run their coroutines inside session.exclusive; these send the requests
 * and hand the raw replies to the functions in namespace identity, which do no input or output of
 * their own. The bus decides what is asked: three module headers in turn when isCan11 holds,
 * otherwise the header in force, plus GM's blocks on protocol '2'. The header belongs to the
 * shared session, so a function that changes it also restores the default, after a failure too.
 */
#include "vehicle_identity.h"

#include "core/texts.h"
#include "link/obd_error.h"
#include "link/obd_reply.h"
#include "link/obd_session.h"

#include <algorithm>
#include <array>
#include <exception>

namespace {

constexpr qsizetype kVinLength = 17;

const Bilingual kEngine{QStringLiteral("Moteur"), QStringLiteral("Engine")};
const Bilingual kTransmission{QStringLiteral("Boîte de vitesses"), QStringLiteral("Transmission")};

// Physical header of the GM engine module on J1850 (priority 6C, module 10, tester F1).
const QString kGmHeader = QStringLiteral("6C10F1");

// The name is a reference, so it must refer to something that outlives the table, as the constants
// above do.
struct CanModule {
    const Bilingual& name;
    const char* header;
};

// A transmission may answer on 7E2 or 7E1; both are asked.
const std::array<CanModule, 3> kCanModules{
    {{kEngine, "7E0"}, {kTransmission, "7E2"}, {kTransmission, "7E1"}}};

// The id is the byte sent after 3C. The label keeps both languages, and one is chosen when the
// block is read.
struct GmBlock {
    quint8 id;
    Bilingual label;
};

const std::array<GmBlock, 8> kGmBlocks{{
    {0x0A, {QStringLiteral("Système d'exploitation (OS)"), QStringLiteral("Operating system (OS)")}},
    {0x0B, {QStringLiteral("Moteur"), QStringLiteral("Engine")}},
    {0x0C, {QStringLiteral("Diagnostic moteur"), QStringLiteral("Engine diagnostics")}},
    {0x0D, {QStringLiteral("Boîte de vitesses"), QStringLiteral("Transmission")}},
    {0x0E, {QStringLiteral("Diagnostic boîte"), QStringLiteral("Transmission diagnostics")}},
    {0x0F, {QStringLiteral("Carburant"), QStringLiteral("Fuel")}},
    {0x10, {QStringLiteral("Système"), QStringLiteral("System")}},
    {0x11, {QStringLiteral("Compteur de vitesse"), QStringLiteral("Speedometer")}},
}};

// The order counts: gmVin joins the blocks as they come.
constexpr std::array<quint8, 3> kGmVinBlocks{0x01, 0x02, 0x03};

// The test for an empty text is needed because all_of is true of an empty range.
bool isDecimal(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Compares values rather than spelling, so "0012345678" equals "12345678". Texts with other
// characters, or too large for 64 bits, match nothing.
bool sameNumber(const QString& calId, const QString& partNumber) {
    if (!isDecimal(calId) || !isDecimal(partNumber))
        return false;
    bool calOk = false;
    bool partOk = false;
    const qulonglong a = calId.toULongLong(&calOk, 10);
    const qulonglong b = partNumber.toULongLong(&partOk, 10);
    return calOk && partOk && a == b;
}

// One service 09 request. An error reply or one without data gives nothing, while a link failure
// leaves as an exception.
QCoro::Task<std::optional<QByteArray>> readInfoType(ObdSession& session, quint8 infoType,
                                                    IdentityTimings timings) {
    const QString reply =
        co_await session.send(QStringLiteral("09") + obd::hexByte(infoType), timings.serviceNine);
    co_return identity::infoTypeData(reply, infoType, session.isCan());
}

// CAL IDs and CVNs on the header in force. Link failures pass on, except on
// the CVNs: a module that gave its CAL IDs keeps them without CVNs.
QCoro::Task<QList<CalibrationId>> readStandardEntries(ObdSession& session, IdentityTimings timings) {
    const auto calData = co_await readInfoType(session, 0x04, timings);
    const QStringList calIds = identity::calibrationIds(calData.value_or(QByteArray()));
    // Without CAL IDs there is nothing to attach CVNs to, so the second request is not sent.
    if (calIds.isEmpty())
        co_return QList<CalibrationId>();
    std::optional<QByteArray> cvnData;
    try {
        cvnData = co_await readInfoType(session, 0x06, timings);
    } catch (const ObdError&) {
    }
    co_return identity::paired(calIds, identity::cvns(cvnData.value_or(QByteArray())));
}

// The VIN from GM blocks 01 to 03 on the engine's physical header. A link
// failure gives nothing; the default header is restored on every path.
QCoro::Task<std::optional<QString>> readGmVin(ObdSession& session, IdentityTimings timings) {
    std::optional<QString> vin;
    // co_await is not allowed inside a catch handler, so an unexpected exception is kept here and
    // thrown again once the header has been restored.
    std::exception_ptr failure;
    try {
        // An engine the adapter cannot address gives no VIN.
        const bool addressed = co_await session.setHeader(kGmHeader);
        QList<QByteArray> blocks;
        for (const quint8 block : kGmVinBlocks) {
            if (!addressed)
                break;
            const QString hex = obd::hexByte(block);
            const QString reply = co_await session.send(QStringLiteral("3C") + hex, timings.gmBlock);
            // The first block without the expected 7C reply ends the loop, since a VIN needs all
            // three.
            const auto data = obd::payload(reply, QStringLiteral("7C") + hex);
            if (!data)
                break;
            blocks << *data;
        }
        if (blocks.size() == qsizetype(kGmVinBlocks.size()))
            vin = identity::gmVin(blocks);
    } catch (const ObdError&) {
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await session.restoreDefaultHeader();
    } catch (const ObdError&) {
        // Nothing more can be done on a broken link; the reading itself stands.
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return vin;
}

// Tries the standard request first. If it fails on the link, vin stays empty and the GM blocks can
// still supply it.
QCoro::Task<std::optional<QString>> readVinNow(ObdSession* session, IdentityTimings timings) {
    std::optional<QString> vin;
    try {
        const QString reply = co_await session->send(QStringLiteral("0902"), timings.serviceNine);
        vin = identity::vinFromReply(reply, session->isCan());
    } catch (const ObdError&) {
    }
    // GM's blocks exist on its own bus, J1850 VPW, only.
    if (session->protocol() == u'2' && (!vin || vin->size() < kVinLength)) {
        // gmVin gives 17 characters or nothing, so a short standard answer is replaced only by a
        // full one.
        if (auto gm = co_await readGmVin(*session, timings))
            vin = std::move(gm);
    }
    co_return vin;
}

// Two levels of handling: a link failure costs one module, while any other exception ends the loop
// and is thrown again after the header is restored.
QCoro::Task<QList<ModuleCalibration>> readCan11Modules(ObdSession& session, IdentityTimings timings) {
    QList<ModuleCalibration> modules;
    std::exception_ptr failure;
    try {
        for (const CanModule& module : kCanModules) {
            try {
                // A module the adapter could not address would answer for the previous one.
                const bool addressed = co_await session.setHeader(QLatin1String(module.header));
                if (!addressed)
                    continue;
                const QList<CalibrationId> entries = co_await readStandardEntries(session, timings);
                // Modules without CAL IDs are left out. If both transmission headers answer, the
                // list holds two entries with the same name.
                if (!entries.isEmpty())
                    modules << ModuleCalibration{module.name.text(), entries, {}};
            } catch (const ObdError&) {
                // This module only.
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Not in a try block, unlike the restore in readGmVin: what this throws reaches the caller.
    co_await session.restoreDefaultHeaderAfter(failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return modules;
}

// GM software blocks on the engine's physical header; a block that does not
// answer is left out.
QCoro::Task<QList<CalibrationId>> readGmBlocks(ObdSession& session, IdentityTimings timings) {
    // Unlike the VIN, the blocks stand on their own, so a missing one does not end the loop.
    QList<CalibrationId> blocks;
    std::exception_ptr failure;
    try {
        // An engine the adapter cannot address gives no blocks.
        const bool addressed = co_await session.setHeader(kGmHeader);
        for (const GmBlock& block : kGmBlocks) {
            if (!addressed)
                break;
            try {
                const QString hex = obd::hexByte(block.id);
                const QString reply = co_await session.send(QStringLiteral("3C") + hex, timings.gmBlock);
                const auto data = obd::payload(reply, QStringLiteral("7C") + hex);
                // Skips a block without the 7C reply and one whose payload is too short for a
                // number.
                if (const auto part = data ? identity::gmPartNumber(*data) : std::nullopt)
                    blocks << CalibrationId{block.label.text(), *part, std::nullopt};
            } catch (const ObdError&) {
                // This block only.
            }
        }
    } catch (const ObdError&) {
        // The link failed while switching the header: no blocks.
    } catch (...) {
        failure = std::current_exception();
    }
    co_await session.restoreDefaultHeaderAfter(failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return blocks;
}

QCoro::Task<QList<ModuleCalibration>> readEngineModule(ObdSession& session, IdentityTimings timings) {
    QList<CalibrationId> entries;
    // A link failure here counts as no standard entries, so that the GM blocks are still asked
    // for.
    try {
        entries = co_await readStandardEntries(session, timings);
    } catch (const ObdError&) {
        entries.clear();
    }
    QList<CalibrationId> gm;
    if (session.protocol() == u'2')
        gm = co_await readGmBlocks(session, timings);
    // With neither kind of entry there is no engine module, and the list comes back empty.
    if (auto engine = identity::engineCalibration(entries, gm))
        co_return QList<ModuleCalibration>{*engine};
    co_return QList<ModuleCalibration>();
}

// Only the first branch switches between modules; the second reports at most one, the engine.
QCoro::Task<QList<ModuleCalibration>> readCalibrationsNow(ObdSession* session, IdentityTimings timings) {
    if (session->isCan11())
        co_return co_await readCan11Modules(*session, timings);
    co_return co_await readEngineModule(*session, timings);
}

} // namespace

// An empty label or a missing CVN leaves its key out, unlike in calibrationRows.
ordered_json toJson(const CalibrationId& id) {
    ordered_json json = ordered_json::object();
    if (!id.label.isEmpty())
        json["label"] = utf8(id.label);
    json["calId"] = utf8(id.calId);
    if (id.cvn)
        json["cvn"] = utf8(*id.cvn);
    return json;
}

ordered_json toJson(const ModuleCalibration& module) {
    ordered_json json = ordered_json::object();
    json["module"] = utf8(module.module);
    // Pointers in the pairs avoid copying the lists. An empty list gets no key.
    for (const auto& [key, list] : {std::pair{"obd", &module.obd}, std::pair{"gm", &module.gm}}) {
        if (list->isEmpty())
            continue;
        ordered_json entries = ordered_json::array();
        for (const CalibrationId& id : *list)
            entries.push_back(toJson(id));
        json[key] = std::move(entries);
    }
    return json;
}

// No modules gives an empty array, not null.
ordered_json toJson(const QList<ModuleCalibration>& modules) {
    ordered_json json = ordered_json::array();
    for (const ModuleCalibration& module : modules)
        json.push_back(toJson(module));
    return json;
}

// A flat table, one row per identifier, with the module's name repeated and the standard entries
// before GM's. Each row has the same four keys: an empty label stays an empty text and a missing
// CVN becomes null.
ordered_json calibrationRows(const QList<ModuleCalibration>& modules) {
    ordered_json rows = ordered_json::array();
    for (const ModuleCalibration& module : modules) {
        for (const CalibrationId& id : module.obd + module.gm) {
            ordered_json row = ordered_json::object();
            row["module"] = utf8(module.module);
            row["label"] = utf8(id.label);
            row["calId"] = utf8(id.calId);
            row["cvn"] = id.cvn ? ordered_json(utf8(*id.cvn)) : ordered_json(nullptr);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The session must outlive the returned task. The lambda is not a coroutine itself: it passes the
// pointer and a copy of the timings to readVinNow, whose frame then needs nothing from the
// lambda's captures.
QCoro::Task<std::optional<QString>> readVin(ObdSession& session, IdentityTimings timings) {
    return session.exclusive([s = &session, timings] { return readVinNow(s, timings); });
}

QCoro::Task<QList<ModuleCalibration>> readCalibrations(ObdSession& session, IdentityTimings timings) {
    return session.exclusive([s = &session, timings] { return readCalibrationsNow(s, timings); });
}

// Keeps the first 3 and last 4 characters: a VIN of 17 shows 10 dots between them. Below 8
// characters these two parts would leave nothing to hide, and the text is returned whole. No VIN
// gives a dash, masked or not.
QString maskedVin(const std::optional<QString>& vin, bool mask) {
    if (!vin || vin->isEmpty())
        return QStringLiteral("—");
    if (!mask || vin->size() < 8)
        return *vin;
    return vin->left(3) + QString(vin->size() - 7, u'•') + vin->right(4);
}

// The text must pass through the filter unchanged, so a lower-case letter, a space or a character
// outside Latin-1 makes it incomplete.
bool isCompleteVin(const QString& vin) {
    return vin.size() == kVinLength && identity::vinCharacters(vin.toLatin1()) == vin;
}

namespace identity {

// Drops everything but digits and capitals, which removes zero padding, counters below 0x20 and
// spaces.
QString vinCharacters(const QByteArray& bytes) {
    QString text;
    for (const char c : bytes)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            text += QLatin1Char(c);
    return text;
}

// May return fewer than 17 characters when lines are missing; callers that need a full VIN check
// the length.
std::optional<QString> vinFromReply(const QString& reply, bool can) {
    if (obd::isErrorReply(reply))
        return std::nullopt;
    QByteArray data;
    for (const obd::ModuleReply& message : obd::messages(reply)) {
        const QByteArray& bytes = message.data;
        // Skips messages that do not answer service 09, info type 02, or that carry nothing after
        // those two bytes.
        if (bytes.size() < 3 || static_cast<quint8>(bytes[0]) != 0x49 ||
            static_cast<quint8>(bytes[1]) != 0x02)
            continue;
        // CAN: one message, the item count then the VIN, the first module's
        // answer. Off CAN: a sequence number, then 4 bytes, in every line.
        data += bytes.mid(can ? 2 : 3);
        if (can)
            break;
    }
    // On CAN the item count is still in the data, and the filter removes it if it is a control
    // byte such as 01. Off CAN, 49 02 01 00 00 00 31 adds three zeros and 31, of which only "1"
    // remains.
    const QString vin = vinCharacters(data);
    if (vin.isEmpty())
        return std::nullopt;
    return vin.right(kVinLength);
}

// Stricter than vinFromReply: fewer than 17 characters give nothing. Extra characters at the front
// are dropped.
std::optional<QString> gmVin(const QList<QByteArray>& blocks) {
    QByteArray data;
    for (const QByteArray& block : blocks)
        data += block;
    const QString vin = vinCharacters(data);
    if (vin.size() < kVinLength)
        return std::nullopt;
    return vin.right(kVinLength);
}

std::optional<QByteArray> infoTypeData(const QString& reply, quint8 infoType, bool can) {
    if (obd::isErrorReply(reply))
        return std::nullopt;
    QByteArray data;
    for (const obd::ModuleReply& message : obd::messages(reply)) {
        const QByteArray& bytes = message.data;
        if (bytes.size() < 3 || static_cast<quint8>(bytes[0]) != 0x49 ||
            static_cast<quint8>(bytes[1]) != infoType)
            continue;
        // CAN: the item count, then the items, from the first module that has
        // some. Off CAN: a sequence number, then data, in every line.
        if (can) {
            // Assigned, not appended, so data from two modules never mixes; a module with an empty
            // list lets the next one be tried.
            data = bytes.mid(3);
            if (!data.isEmpty())
                break;
        } else if (bytes.size() >= 4) {
            // A line of 3 bytes has a sequence number but no data. The lines are joined in the
            // order they arrive.
            data += bytes.mid(3);
        }
    }
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

// Each identifier fills 16 bytes, padding included. An incomplete group at the end is ignored: 40
// bytes give at most two. Unprintable bytes are removed and blank identifiers left out.
QStringList calibrationIds(const QByteArray& data) {
    QStringList ids;
    for (qsizetype at = 0; at + 16 <= data.size(); at += 16) {
        QString text;
        for (const char c : data.mid(at, 16))
            if (c >= 0x20 && c <= 0x7E)
                text += QLatin1Char(c);
        text = text.trimmed();
        if (!text.isEmpty())
            ids << text;
    }
    return ids;
}

// Four bytes make one CVN of 8 digits, leading zeros kept: 00 01 AB CD becomes "0001ABCD".
// Leftover bytes are ignored.
QStringList cvns(const QByteArray& data) {
    QStringList list;
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4)
        list << QString::fromLatin1(data.mid(at, 4).toHex().toUpper());
    return list;
}

// Matches by position. CAL IDs beyond the last CVN get none, and surplus CVNs are dropped. Labels
// stay empty here; engineCalibration may fill them in.
QList<CalibrationId> paired(const QStringList& calIds, const QStringList& cvns) {
    QList<CalibrationId> entries;
    for (qsizetype i = 0; i < calIds.size(); ++i)
        entries << CalibrationId{QString(), calIds[i],
                                 i < cvns.size() ? std::optional(cvns[i]) : std::nullopt};
    return entries;
}

// Reads the first four bytes as one number, highest byte first: 00 BC 61 4E gives "12345678".
// Further bytes are ignored.
std::optional<QString> gmPartNumber(const QByteArray& payload) {
    if (payload.size() < 4)
        return std::nullopt;
    quint32 number = 0;
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | static_cast<quint8>(payload[i]);
    // The cast in the loop above matters: where char is signed, a byte such as BC would otherwise
    // extend its sign over the bytes already read.
    return QString::number(number);
}

// Merges the two views of the engine. When both list the same numbers in the same order, the
// standard entries take GM's labels and GM's list is emptied, so that no number appears twice;
// otherwise both lists are kept as they are.
std::optional<ModuleCalibration> engineCalibration(const QList<CalibrationId>& obd,
                                                   const QList<CalibrationId>& gm) {
    if (obd.isEmpty() && gm.isEmpty())
        return std::nullopt;
    ModuleCalibration engine{kEngine.text(), obd, gm};
    // The sizes are compared first because std::equal has no end for the second list and would
    // read past a shorter one.
    const bool matches = !gm.isEmpty() && gm.size() == obd.size() &&
                         std::equal(obd.begin(), obd.end(), gm.begin(), [](const auto& a, const auto& b) {
                             return sameNumber(a.calId, b.calId);
                         });
    if (matches) {
        for (qsizetype i = 0; i < engine.obd.size(); ++i)
            engine.obd[i].label = gm[i].label;
        engine.gm.clear();
    }
    return engine;
}

} // namespace identity
