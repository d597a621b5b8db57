#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class ObdSession;

// One calibration identity of a module: a standard CAL ID with its CVN, or a
// GM software block with its part number.
struct CalibrationId {
    QString label;              // GM block name; empty for a standard entry without one
    QString calId;              // printable ASCII, trimmed; a GM block's part number in decimal
    std::optional<QString> cvn; // 8 upper-case hexadecimal digits
    bool operator==(const CalibrationId&) const = default;
};

// The calibration identities one module reported.
struct ModuleCalibration {
    QString module;           // named in the language current at reading time
    QList<CalibrationId> obd; // service 09 entries, in reply order
    QList<CalibrationId> gm;  // GM blocks not attached to a standard entry
    bool operator==(const ModuleCalibration&) const = default;
};

// {"label" (when not empty), "calId", "cvn" (when known)}
ordered_json toJson(const CalibrationId& id);
// {"module", "obd" (when not empty), "gm" (when not empty)}
ordered_json toJson(const ModuleCalibration& module);
// An array of the modules' objects, as logs and the tuned-vehicle check carry them.
ordered_json toJson(const QList<ModuleCalibration>& modules);
// One flat {"module", "label", "calId", "cvn"} per identity, standard entries
// before GM blocks, as the connection report lists them; "label" is "" and
// "cvn" null when there is none.
ordered_json calibrationRows(const QList<ModuleCalibration>& modules);

struct IdentityTimings {
    std::chrono::milliseconds serviceNine{3000}; // 0902, 0904, 0906
    std::chrono::milliseconds gmBlock{2000};     // each 3C request
};

// The VIN from service 09 (the engine module on 11-bit CAN), or on a non-CAN
// car that gives no full VIN there, from GM's service 3C. Never fails: a link
// failure gives what was read before it. One operation on the session's queue;
// the default header is restored before it ends.
QCoro::Task<std::optional<QString>> readVin(ObdSession& session, IdentityTimings timings = {});

// Calibration identities: engine and transmissions on 11-bit CAN, otherwise
// the engine module, with GM blocks on non-CAN cars. A module that fails is
// left out; one whose CVNs do not come keeps its CAL IDs. One operation on the session's queue; fails only
// when the default header cannot be restored afterwards.
QCoro::Task<QList<ModuleCalibration>> readCalibrations(ObdSession& session, IdentityTimings timings = {});

// "—" without a VIN; with `mask` set and at least 8 characters, the first 3 and
// the last 4 characters with "•" between them (the length is kept).
QString maskedVin(const std::optional<QString>& vin, bool mask);

// Exactly 17 characters, each a digit or an upper-case letter: a VIN that can
// be decoded and used in file names.
bool isCompleteVin(const QString& vin);

// The reply parsing behind the readings; pure functions.
namespace identity {

// Digits and upper-case letters only: the characters a VIN is made of.
QString vinCharacters(const QByteArray& bytes);

// A 0902 reply as a VIN of at most 17 characters (the last ones), read only
// from messages that begin with 49 02 (on CAN the first one); nothing for an
// error reply or when no VIN character is left.
std::optional<QString> vinFromReply(const QString& reply, bool can);

// The VIN from the payloads of GM blocks 01, 02 and 03: the last 17
// characters, nothing when fewer.
std::optional<QString> gmVin(const QList<QByteArray>& blocks);

// Data items of a service 09 reply for info type 04 or 06, from messages that
// begin with 49 and the info type (on CAN the first one with items, without
// its count byte and cut to its length; off CAN every line, without sequence
// numbers); nothing for an error reply or no data.
std::optional<QByteArray> infoTypeData(const QString& reply, quint8 infoType, bool can);

// One CAL ID per whole 16-byte slice, printable characters only, trimmed;
// empty ones left out.
QStringList calibrationIds(const QByteArray& data);

// One CVN per whole 4-byte slice, as 8 upper-case hexadecimal digits.
QStringList cvns(const QByteArray& data);

// One entry per CAL ID with the CVN at the same position, when there is one.
QList<CalibrationId> paired(const QStringList& calIds, const QStringList& cvns);

// The part number of a GM block: its first 4 bytes, big-endian, in decimal.
std::optional<QString> gmPartNumber(const QByteArray& payload);

// The engine module from its standard entries and GM blocks. When every GM
// block's part number equals the standard CAL ID at its position, the blocks
// only lend their labels. Nothing when both lists are empty.
std::optional<ModuleCalibration> engineCalibration(const QList<CalibrationId>& obd,
                                                   const QList<CalibrationId>& gm);

} // namespace identity
