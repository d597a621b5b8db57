#pragma once

#include "connection/live_link_timings.h"
#include "connection/vehicle_link.h"
#include "diagnostics/live_data.h"
#include "diagnostics/poll_loop.h"
#include "diagnostics/vehicle_identity.h"
#include "link/obd_session.h"
#include "link/serial_link.h"

#include <functional>
#include <memory>
#include <vector>

class LiveState;

// A connection to a real car: the serial link to the adapter, the ELM327
// session on it and, once the car is identified, the poll loop that keeps the
// live values fresh.
class LiveLink : public VehicleLink {
public:
    using Timings = LiveLinkTimings;
    using StepReporter = std::function<void(const QString& step)>;

    LiveLink(QString port, std::optional<int> baud, Timings timings = {});
    // Over a link that is already connected (its session not yet initialised).
    explicit LiveLink(std::unique_ptr<SerialLink> serial, ObdSession::Timings sessionTimings = {});
    ~LiveLink() override;

    const QString& port() const { return m_port; }
    SerialLink& serial() { return *m_serial; }
    ObdSession& session() { return *m_session; }
    bool isPolling() const { return m_poll && m_poll->isRunning(); }
    std::optional<PollStats> pollStats() const override;

    // Connects to the adapter, initialises it and identifies the car, telling
    // each step; the traffic goes to a fresh connection journal. A failure is
    // an ObdError whose text names the journal where it was recorded.
    QCoro::Task<LinkOpening> open(StepReporter onStep);
    // What the opening has learnt so far, stored as each step completes: after
    // a failure it still names the adapter and the bus it reached.
    const LinkOpening& learnt() const { return m_learnt; }

    // Starts reading the supported signals into `state` for as long as the link
    // lives; `onLost` hears of a connection lost by repeated failures.
    // `groupedRequests`: several PIDs a request on CAN.
    void startPolling(LiveState& state, SignalDiscovery discovery, PollLoop::LinkLost onLost,
                      RecordingSource* recording = nullptr, bool groupedRequests = true);

    QCoro::Task<TroubleCodeScan> readCodes() override;
    QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame() override;
    QCoro::Task<bool> clearCodes() override;
    // Stops the poll loop (waiting for it a bounded time), closes the port and
    // waits for an opening under way and the requests already queued on the
    // session to fail and finish.
    QCoro::Task<> stop() override;
    // Drops the poll loop and closes the port at once.
    void detach() override;

private:
    QCoro::Task<LinkOpening> openSteps(StepReporter onStep);
    ObdSession& openSession();

    QString m_port;
    std::optional<int> m_baud;
    Timings m_timings;
    std::unique_ptr<SerialLink> m_serial;
    std::unique_ptr<ObdSession> m_session;
    std::unique_ptr<PollLoop> m_poll;
    LinkOpening m_learnt;
    // The journal of this connection: the poll loop adds what it learns to it.
    std::optional<QString> m_journal;
    bool m_opening = false;
    std::vector<Pending<bool>> m_openingWaiters;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
