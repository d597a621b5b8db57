#pragma once

#include "core/async.h"
#include "diagnostics/grouped_pids.h"
#include "diagnostics/live_data.h"
#include "diagnostics/misfire_count.h"
#include "diagnostics/poll_stats.h"
#include "diagnostics/signal_table.h"
#include "link/obd_session.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class LiveState;

// What the poll loop needs to know about a running recording.
class RecordingSource {
public:
    // A custom channel of the recording profile: a service-22 identifier and
    // its formula. `evaluate` may throw on a formula error; the value is then
    // skipped for this pass.
    struct CustomChannel {
        QString id;
        DidRef did;
        std::function<double(const QByteArray&)> evaluate;
        // The expected range of its values.
        double min = 0;
        double max = 100;
    };

    virtual ~RecordingSource() = default;
    virtual bool isRecording() const = 0;
    // The recording profile's channel ids ("rpm", "misfire_3", custom ids, …).
    virtual QStringList channelIds() const = 0;
    virtual QList<CustomChannel> customChannels() const = 0;
    // The profile records misfire counters.
    virtual bool namesMisfireChannel() const;
};

struct PollLoopTimings {
    // Pause after a failed pass before the next one.
    std::chrono::milliseconds errorPause{200};
    // Misfire counters are read at most this often.
    std::chrono::milliseconds misfirePeriod{1500};
    // Without PID 42 the adapter's voltage is read on every this-many-th pass.
    int voltagePasses = 40;
    // stop() waits at most this long for the loop to end.
    std::chrono::milliseconds stopWait{3000};
    // Passes that bring no value from any signal for this long count as
    // failed: an adapter answering "?" or NO DATA to everything is as good as
    // a silent one, and the loop must not spin on it.
    std::chrono::milliseconds valueless{3000};
};

// The live link's polling: engine and vehicle speed on every pass, two of the
// other supported signals in turn, a custom channel and the misfire counters
// when someone wants them, the adapter's voltage now and then. Runs without
// pause as fast as the adapter answers; a port that fails ends it at once, and
// five failed passes in a row (silence) end it as a lost connection, and so do
// passes that go on without a single value.
//
// On CAN the signals of a pass go in one request of several PIDs (the two fast
// ones and four slow ones), which the engine module answers in about the time
// of one. The first such request proves it: no answer, or an answer to the
// first PID alone, sends the link back to one request a signal, said in the
// connection journal with the request and the reply. So does a run of replies
// that do not read exactly. A PID a grouped reply leaves out is read alone in
// the same pass; one that grouped replies keep leaving out is read alone from
// then on. An adapter that counts CAN frames where the request counts answers
// gets the count of frames, or none, for the rest of the link.
//
// The session, the state and the recording source must outlive the loop
// object; the loop itself may be destroyed at any time, even while it waits
// for the adapter.
class PollLoop {
public:
    using Timings = PollLoopTimings;
    using LinkLost = std::function<void(const QString& message)>;
    // Must not be a capturing lambda coroutine: bind a function or a member.
    using MisfireReader = std::function<QCoro::Task<QList<MisfireCount>>()>;

    static constexpr int kMaxFailedPasses = 5;
    // What the user reads when the loop ends on `failure`: the port's cause,
    // or silence in plain words.
    static QString lostMessage(const std::exception_ptr& failure);
    // Grouped replies in a row that do not read exactly before the link goes
    // back to one request a signal.
    static constexpr int kMaxRejectedGroups = 3;
    // Grouped replies in a row that leave a PID out before it is read alone.
    static constexpr int kMaxLeftOut = 3;

    PollLoop(ObdSession& session, LiveState& state, SignalDiscovery discovery, LinkLost onLinkLost,
             MisfireReader readMisfires = {}, RecordingSource* recording = nullptr, Timings timings = {});
    ~PollLoop();
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    // Several PIDs a request on CAN (the default), or one a request on any bus;
    // taken by the next start().
    void setGroupedRequests(bool on) { m_groupRequests = on; }
    // The loop sends grouped requests (until the car shows it cannot take them).
    bool groupsRequests() const { return m_grouping != Grouping::off; }
    // Where the loop says what it learnt of grouped requests: the journal of the
    // connection. Without one its lines go to the link's journal, if any.
    void setJournal(std::optional<QString> path) { m_journal = std::move(path); }

    // Starts the loop in the background; the fast and slow lists come from the
    // state's supported signals at this moment. Does nothing while running.
    void start();
    // Asks the loop to end after the read in progress; completes when it has
    // ended, or after the stop wait.
    QCoro::Task<> stop();

    bool isRunning() const { return m_running; }
    // Passes completed without failure since the start.
    qint64 passes() const { return m_pass; }
    // Values published into the state since the start.
    quint64 updates() const { return m_updates; }
    // The rate since the start, the mean round trip of a request, grouping.
    PollStats stats() const;
    const QList<Sig>& fastSignals() const { return m_fast; }
    const QList<Sig>& slowSignals() const { return m_slow; }

private:
    enum class Grouping { off, unproven, proven };

    QCoro::Task<> run();
    QCoro::Task<bool> pass();
    // Reads these signals and shows their values, grouped where it can; false
    // when the loop must end.
    QCoro::Task<bool> readSignals(QList<Sig> sigs);
    // One grouped request; the signals it gave, the others are still to be
    // read one by one.
    QCoro::Task<QList<Sig>> readGroup(QList<Sig> group);
    // Only the first frame of a multi-frame answer came: asks again, and finds
    // the request's ending this adapter answers whole.
    QCoro::Task<GroupedReply> askWhole(QList<quint8> pids, GroupedReply cut);
    void leftOut(Sig sig, const GroupedReply& reply);
    void stopGrouping(const QString& why, const GroupedReply& reply);
    void note(const QString& text) const;
    // Reads one signal and shows its value; false when the loop must end
    // (stopped, or destroyed meanwhile: then nothing else may be touched).
    QCoro::Task<bool> readAndPublish(Sig sig);
    QList<Sig> slowForThisPass() const;
    bool recording() const;
    bool wantsMisfires() const;
    void publish(Sig sig, double value);
    // One request to the car answered (or failed) after starting at `started`.
    void countRequest(std::chrono::steady_clock::time_point started);
    void ended();

    ObdSession& m_session;
    LiveState& m_state;
    SignalDiscovery m_discovery;
    LinkLost m_onLinkLost;
    MisfireReader m_readMisfires;
    RecordingSource* m_recording;
    Timings m_timings;

    QList<Sig> m_fast;
    QList<Sig> m_slow;
    bool m_groupRequests = true;
    std::optional<QString> m_journal;
    Grouping m_grouping = Grouping::off;
    // The car showed it cannot take grouped requests: this link keeps to single ones.
    bool m_groupingRefused = false;
    int m_rejectedGroups = 0;
    // How grouped requests end on this link's adapter.
    AnswerCount m_answerCount = AnswerCount::one;
    // Grouped replies in a row that left each signal out; the signals read
    // alone for good.
    std::map<Sig, int> m_leftOut;
    std::set<Sig> m_alone;
    bool m_running = false;
    bool m_active = false;
    quint64 m_slowIndex = 0;
    quint64 m_customIndex = 0;
    qint64 m_pass = 0;
    quint64 m_updates = 0;
    std::chrono::steady_clock::time_point m_startedAt;
    std::optional<std::chrono::steady_clock::time_point> m_endedAt;
    quint64 m_requests = 0;
    std::chrono::steady_clock::duration m_requestTime{};
    std::chrono::steady_clock::time_point m_lastValueAt;
    std::optional<std::chrono::steady_clock::time_point> m_lastMisfireRead;
    std::vector<Pending<bool>> m_stopWaiters;
    // Expires with the loop object: a coroutine resumed after that ends quietly.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
