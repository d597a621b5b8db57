#pragma once

#include "diagnostics/misfire_count.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <set>

class ObdSession;

// Service-06 monitors A2 … AD report cylinders 1 to 12.
inline constexpr quint8 kFirstMisfireMonitor = 0xA2;

// GM identifiers holding the current misfire count of cylinders 1 to 8.
inline constexpr std::array<quint16, 8> kGmMisfireIds{0x1201, 0x1202, 0x1203, 0x1204,
                                                      0x11EA, 0x11EB, 0x11EC, 0x11ED};

struct MisfireTimings {
    std::chrono::milliseconds monitor{2000}; // 06A0 and each 06 + monitor
};

// The monitors announced by the data after 46 A0 (a 32-bit support word);
// A2 … A9 (eight cylinders) when the word is missing, short or announces none.
std::set<quint8> misfireMonitorIds(const std::optional<QByteArray>& support);

// The counts in the reply to "06" + `monitor` (headers off): test 0C is the
// current drive cycle, test 0B the 10-cycle average, from the first message
// that begins with 46 and the monitor. Nothing when neither is there.
std::optional<MisfireCount> parseMisfireReply(const QString& reply, quint8 monitor);

// Per-cylinder misfire counts from service 06 (CAN) or the GM identifiers,
// remembering in the session which source works. Possibly empty. One
// operation on the session's queue; link failures are passed on.
QCoro::Task<QList<MisfireCount>> readMisfires(ObdSession& session, MisfireTimings timings = {});
