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
    m_lastValueAt = std::chrono::steady_clock::now();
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

void PollLoop::ended() {
    m_active = false;
    for (Pending<bool>& waiter : m_stopWaiters)
        waiter.resolve(true);
    m_stopWaiters.clear();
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
        if (++failedPasses >= kMaxFailedPasses) {
            m_running = false;
            ended();
            // The callback may destroy this loop: nothing of it is touched afterwards.
            const LinkLost onLinkLost = m_onLinkLost;
            if (onLinkLost)
                onLinkLost(tr(QStringLiteral("Liaison perdue : %1"), QStringLiteral("Connection lost: %1"))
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
    const std::optional<double> value = co_await readSignal(m_session, sig, m_discovery.ethanolByIdentifier);
    if (alive.expired())
        co_return false;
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
        for (int i = 0; i < 2; ++i) {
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
            if (!(sig == Sig::eth && m_discovery.ethanolByIdentifier) && !groupable.contains(sig))
                groupable << sig;
        for (qsizetype at = 0; at < groupable.size() && m_grouping != Grouping::off;
             at += kMaxPidsPerRequest) {
            const QList<Sig> group = groupable.mid(at, kMaxPidsPerRequest);
            const bool done = co_await readGroup(group);
            if (alive.expired() || !m_running)
                co_return false;
            if (done)
                read << group;
        }
    }
    for (Sig sig : sigs)
        if (!read.contains(sig) && !co_await readAndPublish(sig))
            co_return false;
    co_return true;
}

QCoro::Task<bool> PollLoop::readGroup(QList<Sig> group) {
    const std::weak_ptr<int> alive = m_lifetime;
    QList<quint8> pids;
    for (Sig sig : group)
        pids << signalDef(sig).pid;
    GroupedReply reply;
    if (m_grouping == Grouping::unproven) {
        try {
            reply = co_await readPids(m_session, pids);
        } catch (const ObdError&) {
            // An adapter that chokes on the request: the pass fails as any
            // other, and the next ones ask one PID at a time.
            if (!alive.expired())
                stopGrouping(QStringLiteral("pas de réponse de l'adaptateur"));
            throw;
        }
    } else {
        reply = co_await readPids(m_session, pids);
    }
    if (alive.expired())
        co_return false;

    // A reply spoilt on the line (a lost frame, noise) is read again one PID at
    // a time; only a run of them gives grouping up.
    const auto rejected = [this](const QString& why) {
        if (++m_rejectedGroups >= kMaxRejectedGroups)
            stopGrouping(QStringLiteral("%1, %2 fois de suite").arg(why).arg(m_rejectedGroups));
    };
    if (reply.outcome == GroupedReply::Outcome::malformed) {
        rejected(QStringLiteral("réponse illisible"));
        co_return false;
    }
    const bool noData = reply.outcome == GroupedReply::Outcome::noData;
    if (m_grouping == Grouping::unproven) {
        QStringList missing;
        for (quint8 pid : pids)
            if (!reply.data.count(pid))
                missing << obd::hexByte(pid);
        if (noData || !missing.isEmpty()) {
            stopGrouping(noData ? QStringLiteral("pas de réponse")
                                : QStringLiteral("PID %1 absents de la réponse").arg(missing.join(u' ')));
            co_return false;
        }
        m_grouping = Grouping::proven;
        note(QStringLiteral("-- requêtes groupées : %1").arg(groupedRequest(pids)));
    } else if (noData) {
        rejected(QStringLiteral("pas de réponse"));
        co_return false;
    }
    m_rejectedGroups = 0;
    // A PID the module left out this time keeps its previous value, as a
    // single request answered NO DATA would.
    for (Sig sig : group) {
        const auto it = reply.data.find(signalDef(sig).pid);
        if (it == reply.data.end())
            continue;
        if (const std::optional<double> value = signalDef(sig).formula(it->second))
            publish(sig, *value);
    }
    co_return true;
}

void PollLoop::stopGrouping(const QString& why) {
    m_grouping = Grouping::off;
    m_groupingRefused = true;
    qCInfo(lcPoll) << "grouped requests given up:" << why;
    note(QStringLiteral("-- requêtes groupées abandonnées (%1) : une requête par PID").arg(why));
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
