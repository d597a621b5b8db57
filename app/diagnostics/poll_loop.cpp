#include "poll_loop.h"

#include "core/app_error.h"
#include "core/detached.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/grouped_pids.h"
#include "diagnostics/live_state.h"
#include "link/obd_error.h"
#include "link/obd_reply.h"
#include "link/serial_link.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <array>

namespace {

Q_LOGGING_CATEGORY(lcPoll, "qem.diag.poll")

constexpr std::array kFuelTrims{Sig::stft1, Sig::ltft1, Sig::stft2, Sig::ltft2};

} // namespace

bool RecordingSource::namesMisfireChannel() const {
    const QStringList ids = channelIds();
    return std::any_of(ids.begin(), ids.end(),
                       [](const QString& id) { return id.startsWith(QLatin1String("misfire_")); });
}

PollLoop::PollLoop(ObdSession& session, LiveState& state, SignalDiscovery discovery, LinkLost onLinkLost,
                   MisfireReader readMisfires, RecordingSource* recording, Timings timings)
    : m_session(session), m_state(state), m_discovery(std::move(discovery)),
      m_onLinkLost(std::move(onLinkLost)), m_readMisfires(std::move(readMisfires)), m_recording(recording),
      m_timings(timings) {}

PollLoop::~PollLoop() {
    m_running = false;
    ended();
}

void PollLoop::start() {
    if (m_active)
        return;
    m_fast.clear();
    for (Sig sig : {Sig::speed, Sig::rpm})
        if (m_state.isSupported(sig))
            m_fast.append(sig);
    m_slow.clear();
    // The set is ordered, so the slow signals come in Sig order.
    for (Sig sig : m_state.supported())
        if (!m_fast.contains(sig) && (sig != Sig::volt || m_discovery.pid42Supported))
            m_slow.append(sig);
    m_slowIndex = 0;
    m_customIndex = 0;
    m_pass = 0;
    m_updates = 0;
    m_startedAt = std::chrono::steady_clock::now();
    m_endedAt.reset();
    m_requests = 0;
    m_requestTime = {};
    m_lastValueAt = m_startedAt;
    m_lastMisfireRead.reset();
    m_grouping =
        m_groupRequests && m_session.isCan() && !m_groupingRefused ? Grouping::unproven : Grouping::off;
    m_rejectedGroups = 0;
    m_running = true;
    m_active = true;
    runDetached(run());
}

QCoro::Task<> PollLoop::stop() {
    m_running = false;
    if (!m_active)
        co_return;
    Pending<bool> loopEnded;
    m_stopWaiters.push_back(loopEnded);
    // Only the waiter's own state is touched after this: the loop may be gone.
    co_await loopEnded.wait(m_timings.stopWait);
}

PollStats PollLoop::stats() const {
    PollStats stats;
    stats.updates = m_updates;
    if (m_startedAt != std::chrono::steady_clock::time_point{})
        stats.running = m_endedAt.value_or(std::chrono::steady_clock::now()) - m_startedAt;
    stats.requests = m_requests;
    stats.requestTime = m_requestTime;
    stats.grouped = groupsRequests();
    return stats;
}

void PollLoop::countRequest(std::chrono::steady_clock::time_point started) {
    ++m_requests;
    m_requestTime += std::chrono::steady_clock::now() - started;
}

void PollLoop::ended() {
    if (m_active)
        m_endedAt = std::chrono::steady_clock::now();
    m_active = false;
    for (Pending<bool>& waiter : m_stopWaiters)
        waiter.resolve(true);
    m_stopWaiters.clear();
}

namespace {

template <typename E> bool isFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString PollLoop::lostMessage(const std::exception_ptr& failure) {
    if (isFailure<LinkLostError>(failure))
        return failureText(failure);
    // The request that went unanswered means nothing to the driver.
    if (isFailure<NoReplyError>(failure))
        return tr(QStringLiteral("Liaison perdue : l'adaptateur ne répond plus (contact coupé ou prise OBD "
                                 "débranchée ?)."),
                  QStringLiteral("Connection lost: the adapter no longer answers (ignition off or OBD plug "
                                 "loose?)."));
    return tr(QStringLiteral("Liaison perdue : %1"), QStringLiteral("Connection lost: %1"))
        .arg(failureText(failure));
}

QCoro::Task<> PollLoop::run() {
    const std::weak_ptr<int> alive = m_lifetime;
    int failedPasses = 0;
    while (m_running) {
        std::exception_ptr failure;
        bool goOn = false;
        try {
            goOn = co_await pass();
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        QString reason;
        if (!failure) {
            if (!goOn)
                break;
            ++m_pass;
            if (std::chrono::steady_clock::now() - m_lastValueAt < m_timings.valueless) {
                failedPasses = 0;
                continue;
            }
            reason =
                tr(QStringLiteral("L'adaptateur ne donne plus aucune valeur (il répond « ? » ou NO DATA)"),
                   QStringLiteral("The adapter gives no values any more (it answers “?” or NO DATA)"));
        } else {
            if (!m_running)
                break;
            reason = failureText(failure);
        }
        qCDebug(lcPoll) << "failed pass" << failedPasses + 1 << reason;
        // A port that failed ends the link at once; only silence gets its passes.
        const bool portFailed = failure && isFailure<LinkLostError>(failure);
        if (portFailed || ++failedPasses >= kMaxFailedPasses) {
            m_running = false;
            ended();
            // The callback may destroy this loop: nothing of it is touched afterwards.
            const LinkLost onLinkLost = m_onLinkLost;
            if (onLinkLost)
                onLinkLost(
                    failure ? lostMessage(failure)
                            : tr(QStringLiteral("Liaison perdue : %1"), QStringLiteral("Connection lost: %1"))
                                  .arg(reason));
            co_return;
        }
        co_await QCoro::sleepFor(m_timings.errorPause);
        if (alive.expired())
            co_return;
    }
    ended();
}

// One pass; false when the loop must end (stopped, or its owner went away).
// Failures of the link are thrown.
QCoro::Task<bool> PollLoop::readAndPublish(Sig sig) {
    const std::weak_ptr<int> alive = m_lifetime;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<double> value = co_await readSignal(m_session, sig, m_discovery.ethanolByIdentifier);
    if (alive.expired())
        co_return false;
    countRequest(started);
    if (value)
        publish(sig, *value);
    co_return m_running;
}

QCoro::Task<bool> PollLoop::pass() {
    const std::weak_ptr<int> alive = m_lifetime;
    const auto goOn = [&alive, this] {
        return !alive.expired() && m_running;
    };

    QList<Sig> sigs = m_fast;
    const QList<Sig> slow = slowForThisPass();
    if (!slow.isEmpty()) {
        // One request a signal takes two slow ones a pass; a grouped request
        // fills up with them, each at most once.
        const qsizetype turns =
            m_grouping == Grouping::off
                ? 2
                : std::clamp<qsizetype>(kMaxPidsPerRequest - m_fast.size(), 1, slow.size());
        for (qsizetype i = 0; i < turns; ++i) {
            sigs << slow[qsizetype(m_slowIndex % quint64(slow.size()))];
            ++m_slowIndex;
        }
    }
    if (!co_await readSignals(std::move(sigs)))
        co_return false;

    if (recording()) {
        const QList<RecordingSource::CustomChannel> channels = m_recording->customChannels();
        if (!channels.isEmpty()) {
            const RecordingSource::CustomChannel channel =
                channels[qsizetype(m_customIndex % quint64(channels.size()))];
            const std::optional<QByteArray> data = co_await m_session.readDid(channel.did);
            if (alive.expired())
                co_return false;
            if (data && !data->isEmpty() && channel.evaluate) {
                try {
                    m_state.publishCustom(channel.id, channel.evaluate(*data));
                    m_lastValueAt = std::chrono::steady_clock::now();
                } catch (const std::exception&) {
                    // A formula the reply does not fit: no value this time.
                }
            }
            ++m_customIndex;
            if (!goOn())
                co_return false;
        }
    }

    const auto now = std::chrono::steady_clock::now();
    if (wantsMisfires() && (!m_lastMisfireRead || now - *m_lastMisfireRead > m_timings.misfirePeriod)) {
        m_lastMisfireRead = now;
        const MisfireReader readMisfires = m_readMisfires;
        const QList<MisfireCount> counts = co_await readMisfires();
        if (alive.expired())
            co_return false;
        m_state.publishMisfires(counts);
        if (!counts.isEmpty())
            m_lastValueAt = std::chrono::steady_clock::now();
        if (!goOn())
            co_return false;
    }

    if (!m_discovery.pid42Supported && m_timings.voltagePasses > 0 && m_pass % m_timings.voltagePasses == 0) {
        const std::optional<double> volts = co_await readBatteryVoltage(m_session);
        if (alive.expired())
            co_return false;
        if (volts)
            publish(Sig::volt, *volts);
    }
    co_return goOn();
}

QCoro::Task<bool> PollLoop::readSignals(QList<Sig> sigs) {
    const std::weak_ptr<int> alive = m_lifetime;
    QList<Sig> read;
    if (m_grouping != Grouping::off) {
        // The ethanol identifier is a service-22 read of its own.
        QList<Sig> groupable;
        for (Sig sig : sigs)
            if (!(sig == Sig::eth && m_discovery.ethanolByIdentifier) && !m_alone.count(sig) &&
                !groupable.contains(sig))
                groupable << sig;
        for (qsizetype at = 0; at < groupable.size() && m_grouping != Grouping::off;
             at += kMaxPidsPerRequest) {
            const QList<Sig> group = groupable.mid(at, kMaxPidsPerRequest);
            // A group of one is an ordinary request.
            if (group.size() < 2)
                break;
            read << co_await readGroup(group);
            if (alive.expired() || !m_running)
                co_return false;
        }
    }
    for (Sig sig : sigs)
        if (!read.contains(sig) && !co_await readAndPublish(sig))
            co_return false;
    co_return true;
}

QCoro::Task<QList<Sig>> PollLoop::readGroup(QList<Sig> group) {
    using Outcome = GroupedReply::Outcome;
    const std::weak_ptr<int> alive = m_lifetime;
    QList<quint8> pids;
    for (Sig sig : group)
        pids << signalDef(sig).pid;
    GroupedReply reply;
    const auto started = std::chrono::steady_clock::now();
    try {
        reply = co_await readPids(m_session, pids, m_answerCount);
    } catch (const LinkLostError&) {
        throw;
    } catch (const ObdError& failure) {
        // An adapter that chokes on the request: the pass fails as any
        // other, and the next ones ask one PID at a time.
        if (!alive.expired() && m_grouping == Grouping::unproven) {
            GroupedReply none;
            none.request = groupedRequest(pids, m_answerCount);
            none.text = failureText(failure);
            stopGrouping(QStringLiteral("pas de réponse de l'adaptateur"), none);
        }
        throw;
    }
    if (alive.expired())
        co_return {};
    countRequest(started);
    if (reply.outcome == Outcome::malformed && reply.firstFrameOf > 0) {
        reply = co_await askWhole(pids, std::move(reply));
        if (alive.expired())
            co_return {};
    }

    // A reply spoilt on the line (a lost frame, noise) is read again one PID at
    // a time; only a run of them gives grouping up. Before grouping is proven,
    // a reply without data gives it up at once.
    const auto rejected = [this, &reply](const QString& why) {
        if (m_grouping == Grouping::unproven && reply.outcome != Outcome::malformed)
            stopGrouping(why, reply);
        else if (++m_rejectedGroups >= kMaxRejectedGroups)
            stopGrouping(QStringLiteral("%1, %2 fois de suite").arg(why).arg(m_rejectedGroups), reply);
    };
    switch (reply.outcome) {
    case Outcome::malformed:
        rejected(QStringLiteral("réponse illisible"));
        co_return {};
    case Outcome::refused:
        rejected(QStringLiteral("requête refusée par l'adaptateur"));
        co_return {};
    case Outcome::noData:
        rejected(QStringLiteral("pas de réponse du calculateur"));
        co_return {};
    case Outcome::answered:
        break;
    }
    if (m_grouping == Grouping::unproven) {
        // A module that reads only the first PID of a request.
        QStringList missing;
        for (quint8 pid : pids.mid(1))
            if (!reply.data.count(pid))
                missing << obd::hexByte(pid);
        if (reply.data.size() == 1 && missing.size() == pids.size() - 1) {
            stopGrouping(QStringLiteral("PID %1 absents de la réponse").arg(missing.join(u' ')), reply);
            co_return {};
        }
        m_grouping = Grouping::proven;
        note(QStringLiteral("-- requêtes groupées : %1").arg(reply.request));
    }
    m_rejectedGroups = 0;
    QList<Sig> given;
    for (Sig sig : group) {
        const auto it = reply.data.find(signalDef(sig).pid);
        if (it == reply.data.end()) {
            // Read alone in this pass: a car may answer alone what it leaves
            // out of a grouped reply.
            leftOut(sig, reply);
            continue;
        }
        m_leftOut.erase(sig);
        given << sig;
        if (const std::optional<double> value = signalDef(sig).formula(it->second))
            publish(sig, *value);
    }
    co_return given;
}

QCoro::Task<GroupedReply> PollLoop::askWhole(QList<quint8> pids, GroupedReply cut) {
    const std::weak_ptr<int> alive = m_lifetime;
    // Once the ending is settled, a cut reply is a frame lost on the line.
    if (m_answerCount != AnswerCount::one)
        co_return cut;
    // The same cut reply again is the adapter, not the line.
    GroupedReply again = co_await readPids(m_session, pids, AnswerCount::one);
    if (alive.expired() || again.firstFrameOf == 0)
        co_return again;
    for (const AnswerCount count : {AnswerCount::frames, AnswerCount::none}) {
        GroupedReply whole = co_await readPids(m_session, pids, count);
        if (alive.expired())
            co_return whole;
        if (whole.outcome == GroupedReply::Outcome::answered) {
            m_answerCount = count;
            note(QStringLiteral("-- l'adaptateur compte les trames CAN (%1 → %2) : requêtes groupées %3 (%4)")
                     .arg(cut.request, replyForJournal(cut.text),
                          count == AnswerCount::frames ? QStringLiteral("avec le nombre de trames")
                                                       : QStringLiteral("sans nombre de réponses"),
                          whole.request));
            co_return whole;
        }
    }
    co_return again;
}

void PollLoop::leftOut(Sig sig, const GroupedReply& reply) {
    int& times = m_leftOut[sig];
    if (++times < kMaxLeftOut)
        return;
    m_leftOut.erase(sig);
    m_alone.insert(sig);
    note(QStringLiteral("-- PID %1 absent de %2 réponses groupées de suite (%3 → %4) : lu seul")
             .arg(obd::hexByte(signalDef(sig).pid))
             .arg(kMaxLeftOut)
             .arg(reply.request, replyForJournal(reply.text)));
}

void PollLoop::stopGrouping(const QString& why, const GroupedReply& reply) {
    m_grouping = Grouping::off;
    m_groupingRefused = true;
    qCInfo(lcPoll) << "grouped requests given up:" << why << reply.request << reply.text;
    note(QStringLiteral("-- requêtes groupées abandonnées (%1 : %2 → %3) : une requête par PID")
             .arg(why, reply.request, replyForJournal(reply.text)));
}

void PollLoop::note(const QString& text) const {
    if (m_journal)
        journalLine(*m_journal, text);
    else
        m_session.link().log(text);
}

QList<Sig> PollLoop::slowForThisPass() const {
    if (!recording())
        return m_slow;
    const QStringList ids = m_recording->channelIds();
    QList<Sig> slow;
    for (Sig sig : m_slow)
        if (ids.contains(sigName(sig)) ||
            std::find(kFuelTrims.begin(), kFuelTrims.end(), sig) != kFuelTrims.end())
            slow.append(sig);
    return slow;
}

bool PollLoop::recording() const {
    return m_recording && m_recording->isRecording();
}

bool PollLoop::wantsMisfires() const {
    return m_readMisfires &&
           (m_state.misfireViewers() > 0 || (recording() && m_recording->namesMisfireChannel()));
}

void PollLoop::publish(Sig sig, double value) {
    m_state.publish({{sig, value}});
    ++m_updates;
    m_lastValueAt = std::chrono::steady_clock::now();
}
