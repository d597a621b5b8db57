#pragma once

#include "core/async.h"
#include "link/obd_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class SerialLink;

// What the adapter said about itself and the car during initialisation.
struct InitResult {
    QString adapterName;       // first line of STI or ATI
    QString protocol;          // ATDP, e.g. "AUTO, ISO 15765-4 (CAN 11/500)"
    QString adapterIdentifier; // "STN 1100…", "ID …" or empty
};

// One manufacturer data identifier read with service 22.
struct DidRef {
    QString header; // "7E0"
    quint16 id = 0; // 0x12F3
};

// What the car showed of its misfire counters; learned once per session.
struct MisfireMemory {
    bool monitorsKnown = false;
    std::set<quint8> monitorIds;          // service-06 monitors to ask, A2 … AD
    std::optional<bool> standardMisfires; // service 06 gave counters; nothing: not yet known
    std::optional<bool> gmMisfires;       // GM identifiers gave counters; nothing: not yet known
};

// An open SerialLink turned into a configured ELM327 interface to the car, and
// the addressing rules every OBD request follows. Multi-command operations run
// one at a time through `exclusive`, so a header switch and the requests that
// depend on it never interleave with another operation.
struct ObdSessionTimings {
    std::chrono::milliseconds reset{4000};
    std::chrono::milliseconds afterReset{300};
    std::chrono::milliseconds vehicleCheck{15000};
    std::chrono::milliseconds vehicleRetryPause{1500};
    std::chrono::milliseconds udsRequest{3000};
    std::chrono::milliseconds pid{1500};
};

class ObdSession {
public:
    using Timings = ObdSessionTimings;

    explicit ObdSession(SerialLink& link, Timings timings = {});
    ~ObdSession();
    ObdSession(const ObdSession&) = delete;
    ObdSession& operator=(const ObdSession&) = delete;

    SerialLink& link() { return m_link; }
    const Timings& timings() const { return m_timings; }
    bool isCan() const { return m_can; }
    bool isCan11() const { return m_can11; }
    // The protocol the adapter found: the last character of its ATDPN answer
    // (1 J1850 PWM, 2 J1850 VPW, 3 ISO 9141-2, 4 and 5 ISO 14230 KWP, 6 to 9 CAN).
    QChar protocol() const { return m_protocol; }
    // The header in force, as far as the adapter confirmed it; nothing when unknown.
    const std::optional<QString>& currentHeader() const { return m_header; }
    // Where ordinary requests go: the engine (7E0) on 11-bit CAN, the bus's own
    // functional header off CAN (61 6A F1 on J1850 PWM, C1 33 F1 on KWP, 68 6A F1
    // on J1850 VPW and ISO 9141-2); nothing on 29-bit CAN (the adapter's default).
    std::optional<QString> defaultHeader() const;
    // Where requests for every module go: 7DF on 11-bit CAN, as the default elsewhere.
    std::optional<QString> functionalHeader() const;

    // Brings the adapter to a known state and checks that the car answers,
    // telling `onStep` what it does in the user's words (the protocol search
    // can take many seconds).
    using StepReporter = std::function<void(const QString& step)>;
    QCoro::Task<InitResult> initialise(StepReporter onStep = {});
    // "STN {serial}", "ID {identifier}" or empty.
    QCoro::Task<QString> readAdapterIdentifier();
    // True when the car answers the OBD-on-UDS (SAE J1979-2) identification.
    QCoro::Task<bool> detectObdOnUds();

    // Sends ATSH{header} unless that header is already in force. True when the
    // adapter confirmed it (OK); otherwise the header in force counts as unknown,
    // so the next switch sends its header again.
    QCoro::Task<bool> setHeader(QString header);
    // Switches to defaultHeader(), when there is one.
    QCoro::Task<> restoreDefaultHeader();
    // The same as the clean-up after other work: its failure goes into
    // `failure` unless that already holds the first one.
    QCoro::Task<> restoreDefaultHeaderAfter(std::exception_ptr& failure);
    // Switches to functionalHeader(), when there is one.
    QCoro::Task<> useFunctionalHeader();

    // Runs `operation` (a callable returning a task) when every earlier
    // operation has finished; a failure does not block the next one.
    template <typename Operation> auto exclusive(Operation operation) -> decltype(operation()) {
        const std::weak_ptr<int> alive = m_lifetime;
        const AsyncQueue::Turn turn = co_await m_operations.acquire();
        if (alive.expired())
            throw sessionClosed();
        co_return co_await operation();
    }

    // Data bytes of a service-01 PID, or nothing.
    QCoro::Task<std::optional<QByteArray>> readPid(quint8 pid);
    // Data bytes of a service-22 identifier, or nothing (a link failure too).
    QCoro::Task<std::optional<QByteArray>> readDid(DidRef did);
    // The same reads for an operation that already holds the session's turn.
    QCoro::Task<std::optional<QByteArray>> readPidNow(quint8 pid);
    QCoro::Task<std::optional<QByteArray>> readDidNow(DidRef did);

    // The K-line protocol that answered once set by hand, when the adapter's
    // automatic search could not wake the car.
    const std::optional<QString>& protocolSetByHand() const { return m_protocolSetByHand; }
    MisfireMemory& misfireMemory() { return m_misfires; }
    // Where the engine answers on 29-bit CAN, once a code reading found it.
    const std::optional<QString>& engineCanId() const { return m_engineCanId; }
    void setEngineCanId(QString id) { m_engineCanId = std::move(id); }

    // One command through the link (for operations built on this session).
    QCoro::Task<QString> send(QString command, std::chrono::milliseconds timeout);
    QCoro::Task<QString> send(QString command);

private:
    static ObdError sessionClosed();
    QCoro::Task<> reset();
    QCoro::Task<> configure();
    QCoro::Task<QString> readAdapterName();
    QCoro::Task<> checkVehicle();
    QCoro::Task<QString> voltageNote();
    QCoro::Task<> readProtocolNumber();
    QCoro::Task<bool> tryKLineProtocols();
    std::optional<QString> didHeader(const DidRef& did) const;

    SerialLink& m_link;
    Timings m_timings;
    bool m_can = true;
    bool m_can11 = true;
    QChar m_protocol = u'6';
    std::optional<QString> m_header;
    // What a late answer in the next reply would be an answer to.
    QString m_lastCommand;
    QString m_lastReply;
    std::optional<QString> m_engineCanId;
    std::optional<QString> m_protocolSetByHand;
    MisfireMemory m_misfires;
    AsyncQueue m_operations;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
