#include "live_link.h"

#include "core/app_error.h"
#include "core/detached.h"
#include "core/journals.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "diagnostics/misfires.h"
#include "link/obd_error.h"

#include <QScopeGuard>

LiveLink::LiveLink(QString port, std::optional<int> baud, Timings timings)
    : m_port(std::move(port)), m_baud(baud), m_timings(timings) {}

LiveLink::LiveLink(std::unique_ptr<SerialLink> serial, ObdSession::Timings sessionTimings)
    : m_port(serial->portName()), m_serial(std::move(serial)),
      m_session(std::make_unique<ObdSession>(*m_serial, sessionTimings)) {
    m_timings.session = sessionTimings;
}

QCoro::Task<LinkOpening> LiveLink::open(StepReporter onStep) {
    const std::weak_ptr<int> alive = m_lifetime;
    m_opening = true;
    m_learnt = {};
    // Whatever way the opening ends, whoever waits to stop the link hears of it.
    const auto opened = qScopeGuard([this, alive] {
        if (alive.expired())
            return;
        m_opening = false;
        for (Pending<bool>& waiter : std::exchange(m_openingWaiters, {}))
            waiter.resolve(true);
    });
    const std::optional<QString> journal = startJournal(
        QLatin1String(kConnectionJournal), QStringLiteral("QEM Zoro — connexion %1 — %2")
                                               .arg(m_port, dateTimeText(std::chrono::system_clock::now())));
    std::exception_ptr failure;
    try {
        if (!m_serial)
            m_serial = std::make_unique<SerialLink>(m_port, m_baud, m_timings.serial);
        m_serial->setJournal(journal);
        m_journal = journal;
        LinkOpening opening = co_await openSteps(std::move(onStep));
        if (!alive.expired())
            m_serial->setJournal(std::nullopt);
        co_return opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.expired() && m_serial)
        m_serial->setJournal(std::nullopt);
    const QString text = failureText(failure);
    if (journal && appendJournalText(*journal, QStringLiteral("\nErreur : %1\n").arg(text)))
        throw ObdError(
            ::tr(QStringLiteral("%1\n\nJournal enregistré : %2"), QStringLiteral("%1\n\nLog saved: %2"))
                .arg(text, *journal));
    throw ObdError(text);
}

QCoro::Task<LinkOpening> LiveLink::openSteps(StepReporter onStep) {
    onStep(::tr(QStringLiteral("Ouverture de %1…"), QStringLiteral("Opening %1…")).arg(m_port));
    co_await m_serial->connect();
    if (!m_session)
        m_session = std::make_unique<ObdSession>(*m_serial, m_timings.session);

    onStep(
        ::tr(QStringLiteral("Initialisation de l'adaptateur…"), QStringLiteral("Initializing the adapter…")));
    const InitResult init = co_await m_session->initialise(onStep);
    m_learnt.adapterName = init.adapterName;
    m_learnt.protocol = init.protocol;
    m_learnt.adapterIdentifier = init.adapterIdentifier;
    m_learnt.hardwareDescription = m_serial->hardwareDescription();
    if (const auto& protocol = m_session->protocolSetByHand())
        onStep(::tr(QStringLiteral("Protocole trouvé à la main : %1"),
                    QStringLiteral("Protocol found by hand: %1"))
                   .arg(*protocol));

    onStep(readingCapabilitiesText());
    m_learnt.discovery = co_await discoverSignals(*m_session, onStep);
    m_learnt.vin = co_await readVin(*m_session);

    onStep(::tr(QStringLiteral("Lecture de la carto…"), QStringLiteral("Reading the calibration…")));
    try {
        m_learnt.calibrations = co_await readCalibrations(*m_session);
    } catch (const ObdError&) {
        // The car keeps its other identity; calibrations stay unknown.
    }
    // A copy: QCoro moves a returned member out, and learnt() must keep it.
    co_return LinkOpening(m_learnt);
}

// The poll loop refers to the session, and the session to the serial link:
// they go in that order.
LiveLink::~LiveLink() {
    m_poll.reset();
    m_session.reset();
    m_serial.reset();
}

std::optional<PollStats> LiveLink::pollStats() const {
    if (!m_poll)
        return std::nullopt;
    return m_poll->stats();
}

void LiveLink::startPolling(LiveState& state, SignalDiscovery discovery, PollLoop::LinkLost onLost,
                            RecordingSource* recording, bool groupedRequests) {
    ObdSession* session = m_session.get();
    // Not a coroutine itself: it hands back the session's own task.
    PollLoop::MisfireReader misfires = [session] {
        return readMisfires(*session);
    };
    m_poll = std::make_unique<PollLoop>(*m_session, state, std::move(discovery), std::move(onLost),
                                        std::move(misfires), recording, m_timings.poll);
    m_poll->setGroupedRequests(groupedRequests);
    m_poll->setJournal(m_journal);
    m_poll->start();
}

// Before the opening has reached the adapter there is nothing to ask.
ObdSession& LiveLink::openSession() {
    if (!m_session)
        throw ObdError(::tr(QStringLiteral("Port fermé"), QStringLiteral("Port closed")));
    return *m_session;
}

QCoro::Task<TroubleCodeScan> LiveLink::readCodes() {
    return ::readCodes(openSession());
}

QCoro::Task<std::optional<FreezeFrame>> LiveLink::readFreezeFrame() {
    return ::readFreezeFrame(openSession());
}

QCoro::Task<bool> LiveLink::clearCodes() {
    return ::clearCodes(openSession());
}

namespace {
QCoro::Task<> nothing() {
    co_return;
}

QCoro::Task<> retireTask(std::unique_ptr<VehicleLink> link) {
    co_await link->stop();
}
} // namespace

QCoro::Task<> LiveLink::stop() {
    const std::weak_ptr<int> alive = m_lifetime;
    if (m_poll)
        co_await m_poll->stop();
    if (alive.expired() || !m_serial)
        co_return;
    m_serial->close();
    // The opening's next command fails at once on the closed port; wait for
    // it to unwind before anyone deletes what it still stands on.
    while (!alive.expired() && m_opening) {
        Pending<bool> ended;
        m_openingWaiters.push_back(ended);
        co_await ended.wait(std::chrono::hours(1));
    }
    if (alive.expired())
        co_return;
    // Queued after every request under way: once it runs, none is left.
    if (m_session)
        co_await m_session->exclusive(&nothing);
}

void LiveLink::detach() {
    m_poll.reset();
    if (m_serial)
        m_serial->close();
}

void retire(std::unique_ptr<VehicleLink> link) {
    if (!link)
        return;
    link->detach();
    runDetached(retireTask(std::move(link)));
}
