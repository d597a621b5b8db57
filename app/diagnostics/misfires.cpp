#include "misfires.h"

#include "link/obd_reply.h"
#include "link/obd_session.h"

#include <algorithm>

namespace {

constexpr int kRecordSize = 9; // monitor, test, unit and scaling, value, minimum, maximum (16-bit each)
constexpr quint8 kAverageTest = 0x0B;
constexpr quint8 kCurrentTest = 0x0C;

int word(const QByteArray& data, qsizetype at) {
    return static_cast<quint8>(data[at]) * 256 + static_cast<quint8>(data[at + 1]);
}

QCoro::Task<QList<MisfireCount>> readStandard(ObdSession& session, MisfireTimings timings) {
    MisfireMemory& memory = session.misfireMemory();
    if (!memory.monitorsKnown) {
        const QString reply = co_await session.send(QStringLiteral("06A0"), timings.monitor);
        memory.monitorIds = misfireMonitorIds(obd::payload(reply, QStringLiteral("46A0")));
        memory.monitorsKnown = true;
    }
    QList<MisfireCount> counts;
    for (const quint8 monitor : memory.monitorIds) {
        const QString reply =
            co_await session.send(QStringLiteral("06") + obd::hexByte(monitor), timings.monitor);
        if (const auto count = parseMisfireReply(reply, monitor))
            counts << *count;
    }
    co_return counts;
}

QCoro::Task<QList<MisfireCount>> readGm(ObdSession& session) {
    MisfireMemory& memory = session.misfireMemory();
    QList<MisfireCount> counts;
    for (int cylinder = 1; cylinder <= static_cast<int>(kGmMisfireIds.size()); ++cylinder) {
        // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
        const DidRef did{QStringLiteral("7E0"), kGmMisfireIds[cylinder - 1]};
        const auto data = co_await session.readDidNow(did);
        if (data && !data->isEmpty()) {
            counts << MisfireCount{cylinder, static_cast<quint8>(data->at(0)), std::nullopt};
        } else if (cylinder == 1 && !memory.gmMisfires) {
            // A car without the first identifier has none of them: never ask again.
            memory.gmMisfires = false;
            co_return {};
        }
    }
    memory.gmMisfires = !counts.isEmpty();
    co_return counts;
}

QCoro::Task<QList<MisfireCount>> readMisfiresNow(ObdSession& session, MisfireTimings timings) {
    MisfireMemory& memory = session.misfireMemory();
    if (session.isCan() && memory.standardMisfires != false) {
        QList<MisfireCount> counts = co_await readStandard(session, timings);
        if (!counts.isEmpty()) {
            memory.standardMisfires = true;
            co_return counts;
        }
        if (!memory.standardMisfires)
            memory.standardMisfires = false;
    }
    if (memory.gmMisfires == false)
        co_return {};
    co_return co_await readGm(session);
}

} // namespace

std::set<quint8> misfireMonitorIds(const std::optional<QByteArray>& support) {
    std::set<quint8> ids;
    if (support && support->size() >= 4) {
        const quint32 bits =
            static_cast<quint32>(word(*support, 0)) << 16 | static_cast<quint32>(word(*support, 2));
        for (int k = 2; k <= 13; ++k)
            if (bits & (1u << (32 - k)))
                ids.insert(static_cast<quint8>(0xA0 + k));
    }
    if (ids.empty())
        for (int monitor = kFirstMisfireMonitor; monitor <= 0xA9; ++monitor)
            ids.insert(static_cast<quint8>(monitor));
    return ids;
}

std::optional<MisfireCount> parseMisfireReply(const QString& reply, quint8 monitor) {
    std::optional<int> current;
    std::optional<int> average;
    // 46, then every record of the monitor, in one message: the first module's.
    const QList<obd::ModuleReply> messages = obd::messages(reply);
    const auto answer = std::find_if(messages.begin(), messages.end(), [monitor](const obd::ModuleReply& m) {
        return m.data.size() >= 2 && static_cast<quint8>(m.data[0]) == 0x46 &&
               static_cast<quint8>(m.data[1]) == monitor;
    });
    if (answer == messages.end())
        return std::nullopt;
    const QByteArray& data = answer->data;
    for (qsizetype record = 1; record + kRecordSize <= data.size(); record += kRecordSize) {
        if (static_cast<quint8>(data[record]) != monitor)
            continue;
        const quint8 test = static_cast<quint8>(data[record + 1]);
        const int value = word(data, record + 3);
        if (test == kCurrentTest)
            current = value;
        else if (test == kAverageTest)
            average = value;
    }
    if (!current && !average)
        return std::nullopt;
    return MisfireCount{monitor - 0xA1, current.value_or(0), average};
}

QCoro::Task<QList<MisfireCount>> readMisfires(ObdSession& session, MisfireTimings timings) {
    return session.exclusive([&session, timings] { return readMisfiresNow(session, timings); });
}
