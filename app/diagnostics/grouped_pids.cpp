#include "grouped_pids.h"

#include "diagnostics/signal_table.h"
#include "link/obd_reply.h"
#include "link/obd_session.h"

#include <set>

namespace {

constexpr quint8 kPositiveService01 = 0x41;
// ISO-TP: data bytes of a single frame, of a first frame, of each consecutive frame.
constexpr int kSingleFrameBytes = 7;
constexpr int kFirstFrameBytes = 6;
constexpr int kConsecutiveFrameBytes = 7;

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

// The frames announced when the reply is a byte count and frame 0 alone ("00E",
// "0:410D…"); 0 otherwise.
int firstFrameAlone(const QString& reply) {
    const QStringList lines = obd::lines(reply);
    if (lines.size() != 2 || lines[0].size() != 3 || !lines[1].startsWith(QLatin1String("0:")))
        return 0;
    bool ok = false;
    const int total = lines[0].toInt(&ok, 16);
    if (!ok || total <= kFirstFrameBytes)
        return 0;
    return 1 + (total - kFirstFrameBytes + kConsecutiveFrameBytes - 1) / kConsecutiveFrameBytes;
}

QCoro::Task<GroupedReply> readPidsNow(ObdSession* session, QList<quint8> pids, AnswerCount count) {
    const QString request = groupedRequest(pids, count);
    const QString reply = co_await session->send(request, session->timings().pid);
    GroupedReply read = parseGroupedReply(reply, pids);
    read.request = request;
    co_return read;
}

} // namespace

QString groupedRequest(const QList<quint8>& pids, AnswerCount count) {
    QString text = QStringLiteral("01");
    for (quint8 pid : pids)
        text += obd::hexByte(pid);
    switch (count) {
    case AnswerCount::one:
        return text + u'1';
    case AnswerCount::frames: {
        // One hexadecimal digit: an answer too long for it waits out the time-out.
        const int frames = framesOfAnswer(pids);
        return frames <= 0xF ? text + QString::number(frames, 16).toUpper() : text;
    }
    case AnswerCount::none:
        break;
    }
    return text;
}

int framesOfAnswer(const QList<quint8>& pids) {
    int bytes = 1;
    for (quint8 pid : pids) {
        const std::optional<Sig> sig = sigForPid(pid);
        bytes += 1 + (sig ? signalDef(*sig).dataBytes : 4);
    }
    if (bytes <= kSingleFrameBytes)
        return 1;
    return 1 + (bytes - kFirstFrameBytes + kConsecutiveFrameBytes - 1) / kConsecutiveFrameBytes;
}

QString replyForJournal(const QString& reply) {
    constexpr qsizetype kLongest = 120;
    const QString line = reply.simplified();
    return line.isEmpty()           ? QStringLiteral("(rien)")
           : line.size() > kLongest ? line.left(kLongest) + QStringLiteral("…")
                                    : line;
}

GroupedReply parseGroupedReply(const QString& reply, const QList<quint8>& pids) {
    GroupedReply result;
    result.text = reply;
    result.firstFrameOf = firstFrameAlone(reply);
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
    if (positive)
        result.outcome = GroupedReply::Outcome::answered;
    else if (obd::clean(reply).replace(u'\n', u'\r').split(u'\r').contains(QStringLiteral("?")))
        result.outcome = GroupedReply::Outcome::refused;
    else
        result.outcome = GroupedReply::Outcome::noData;
    return result;
}

QCoro::Task<GroupedReply> readPids(ObdSession& session, QList<quint8> pids, AnswerCount count) {
    ObdSession* s = &session;
    return session.exclusive([s, pids, count] { return readPidsNow(s, pids, count); });
}
