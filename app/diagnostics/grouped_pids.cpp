#include "grouped_pids.h"

#include "diagnostics/signal_table.h"
#include "link/obd_reply.h"
#include "link/obd_session.h"

#include <set>

namespace {

constexpr quint8 kPositiveService01 = 0x41;

// False when the message does not read exactly; the PIDs it gives go to `out`
// unless an earlier message gave them.
bool readMessage(const QByteArray& message, const QList<quint8>& pids, std::map<quint8, QByteArray>& out) {
    std::set<quint8> seen;
    std::map<quint8, QByteArray> found;
    qsizetype at = 1;
    while (at < message.size()) {
        const quint8 pid = quint8(message[at]);
        const std::optional<Sig> sig = sigForPid(pid);
        if (!pids.contains(pid) || !sig || !seen.insert(pid).second)
            return false;
        const int length = signalDef(*sig).dataBytes;
        if (at + 1 + length > message.size())
            return false;
        found[pid] = message.mid(at + 1, length);
        at += 1 + length;
    }
    for (auto& [pid, bytes] : found)
        out.try_emplace(pid, std::move(bytes));
    return true;
}

QCoro::Task<GroupedReply> readPidsNow(ObdSession* session, QList<quint8> pids) {
    const QString reply = co_await session->send(groupedRequest(pids), session->timings().pid);
    co_return parseGroupedReply(reply, pids);
}

} // namespace

QString groupedRequest(const QList<quint8>& pids) {
    QString text = QStringLiteral("01");
    for (quint8 pid : pids)
        text += obd::hexByte(pid);
    return text + u'1';
}

GroupedReply parseGroupedReply(const QString& reply, const QList<quint8>& pids) {
    GroupedReply result;
    bool positive = false;
    for (const obd::ModuleReply& message : obd::messages(reply)) {
        // Another service's answer or a refusal (7F 01 …) gives nothing.
        if (quint8(message.data[0]) != kPositiveService01)
            continue;
        positive = true;
        if (!message.complete || !readMessage(message.data, pids, result.data)) {
            result.data.clear();
            result.outcome = GroupedReply::Outcome::malformed;
            return result;
        }
    }
    result.outcome = positive ? GroupedReply::Outcome::answered : GroupedReply::Outcome::noData;
    return result;
}

QCoro::Task<GroupedReply> readPids(ObdSession& session, QList<quint8> pids) {
    ObdSession* s = &session;
    return session.exclusive([s, pids] { return readPidsNow(s, pids); });
}
