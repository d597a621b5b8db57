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
        answered,  // every message read exactly; `data` may still lack PIDs
        noData,    // no positive answer at all (NO DATA, a refusal, an empty reply)
        refused,   // the adapter did not take the request ("?")
        malformed, // a message that does not read exactly as the PIDs asked
    };
    Outcome outcome = Outcome::noData;
    // Each PID's own data bytes.
    std::map<quint8, QByteArray> data;
    // The reply was the first frame of a multi-frame message and nothing else,
    // as from an adapter that counts CAN frames where the request counts
    // answers: the frames that message announced.
    int firstFrameOf = 0;
    // What was sent and what came back, for the journal.
    QString request;
    QString text;
};

// How a grouped request ends: the count of answers to wait for ("1", the
// default), the count of CAN frames the answer takes (for adapters that count
// frames), or nothing (the adapter waits out its time-out).
enum class AnswerCount { one, frames, none };

// "010D0C05" + "1": the PIDs in order, then the response-count hint.
QString groupedRequest(const QList<quint8>& pids, AnswerCount count = AnswerCount::one);
// The CAN frames a single answer of every PID takes, from their lengths in the signal table.
int framesOfAnswer(const QList<quint8>& pids);
// The reply as one line, short enough for a journal line.
QString replyForJournal(const QString& reply);

// Reads the reply to groupedRequest(pids) with headers off. Each message is read
// on its own, each PID taking the length the signal table gives it; a PID not
// asked, asked twice, without a known length, cut short or followed by stray
// bytes, or a message missing frames, makes the whole reply malformed, so that
// no value can land in another signal. When several modules answer, the first one to give a PID wins.
GroupedReply parseGroupedReply(const QString& reply, const QList<quint8>& pids);

// One grouped request through the session's queue, with the current header.
// Link failures are passed on.
QCoro::Task<GroupedReply> readPids(ObdSession& session, QList<quint8> pids,
                                   AnswerCount count = AnswerCount::one);
