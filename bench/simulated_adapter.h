#pragma once

// The serial benchmarks' adapter: the ELM327 simulator on a pseudo-terminal,
// listed as COM1 by the test build of libserialport, reached at 115200 baud
// through the program's own link and session.

#include "fake_ports.h"
#include "link/obd_session.h"
#include "link/serial_link.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QStringList>
#include <memory>

namespace bench {

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10.0; // 8N1: start, 8 data, stop

// Time on the wire of `bytes` characters at kBaud.
inline double wireMs(int bytes) {
    return bytes * kBitsPerByte * 1000.0 / kBaud;
}

class SimulatedAdapter {
public:
    // A flex-fuel car on CAN that answers each request after `latencyMs`.
    explicit SimulatedAdapter(int latencyMs) : m_sim(QStringLiteral(ELM327_SIM_PATH)) {
        if (!m_sim.start(QStringLiteral(SIM_SCENARIOS_DIR "/flex_fuel_can11.json"),
                         {QStringLiteral("--latency"), QString::number(latencyMs),
                          QStringLiteral("--ecu-latency"), QStringLiteral("0")}))
            qFatal("simulator: %s", qPrintable(m_sim.errorString()));
        static qem_test::FakePorts ports;
        ports.setPorts(nlohmann::ordered_json::array(
            {qem_test::FakePorts::usbPort(QStringLiteral("COM1"), m_sim.slavePath())}));
        m_link = std::make_unique<SerialLink>(QStringLiteral("COM1"), kBaud);
        m_session = std::make_unique<ObdSession>(*m_link);
    }

    // Connects the link and initialises the session.
    QCoro::Task<> open() {
        co_await m_link->connect();
        co_await m_session->initialise();
    }

    ObdSession& session() { return *m_session; }

private:
    qem_test::SimProcess m_sim;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<ObdSession> m_session; // refers to the link
};

// "--seconds N" from the command line, else `fallback`.
inline double secondsArgument(double fallback) {
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toDouble() : fallback;
}

} // namespace bench
