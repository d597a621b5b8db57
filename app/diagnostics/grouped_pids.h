#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <map>

class ObdSession;

// Several service-01 PIDs in one request, as engine modules on CAN take them:
// one "41" followed by each answered PID and its data bytes, in one message
// (multi-frame past seven bytes), in about the time of one PID.
inline constexpr int kMaxPidsPerRequest = 6;

struct GroupedReply {
    enum class Outcome {
        answered, // every message read exactly; `data` may still lack PIDs
        noData,   // no positive answer at all (NO DATA, a refusal, an empty reply)
        malformed // a message that does not read exactly as the PIDs asked
    };
    Outcome outcome = Outcome::noData;
    // Each PID's own data bytes.
    std::map<quint8, QByteArray> data;
};

// "010D0C05" + "1": the PIDs in order, then the response-count hint.
QString groupedRequest(const QList<quint8>& pids);

// Reads the reply to groupedRequest(pids) with headers off. Each message is read
// on its own, each PID taking the length the signal table gives it; a PID not
// asked, asked twice, without a known length, cut short or followed by stray
// bytes, or a message missing frames, makes the whole reply malformed, so that
// no value can land in another signal. When several modules answer, the first one to give a PID wins.
GroupedReply parseGroupedReply(const QString& reply, const QList<quint8>& pids);

// One grouped request through the session's queue, with the current header.
// Link failures are passed on.
QCoro::Task<GroupedReply> readPids(ObdSession& session, QList<quint8> pids);
