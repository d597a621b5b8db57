#pragma once

// An ObdSession on the ELM327 simulator, reached through the test build of
// libserialport exactly as the program reaches an adapter, with the commands
// sent read back from the connection journal. Test executables using it call
// qem_use_serial_fixtures() in CMake.

#include "await.h"
#include "core/app_error.h"
#include "core/journals.h"
#include "fake_ports.h"
#include "link/obd_session.h"
#include "link/serial_link.h"
#include "sim_process.h"

#include <QStringList>
#include <memory>

namespace qem_test {

using namespace std::chrono_literals;

inline ObdSession::Timings shortSessionTimings() {
    ObdSession::Timings t;
    t.reset = 1000ms;
    t.afterReset = 10ms;
    t.vehicleCheck = 2000ms;
    t.vehicleRetryPause = 10ms;
    t.udsRequest = 500ms;
    t.pid = 500ms;
    return t;
}

inline SerialLink::Timings shortLinkTimings() {
    SerialLink::Timings t;
    t.probeWake = 20ms;
    t.baudPause = 5ms;
    t.probeTimeout = 300ms;
    return t;
}

inline QString scenarioFile(const QString& name) {
    return QStringLiteral(SIM_SCENARIOS_DIR "/") + name + QStringLiteral(".json");
}

struct SimSessionOptions {
    // Initialise the session before handing it over (otherwise only connect).
    bool initialise = true;
    ObdSession::Timings session = shortSessionTimings();
    SerialLink::Timings link = shortLinkTimings();
};

class SimSession {
public:
    using Options = SimSessionOptions;

    // A car described by a shipped scenario (by name) or by JSON text, with
    // extra simulator flags. False with `error` set when anything fails. The
    // journal then holds only what the test's code sends.
    bool openScenario(FakePorts& ports, const QString& name, const QStringList& args = {},
                      Options options = {}) {
        return openFile(ports, scenarioFile(name), args, options);
    }
    bool openFile(FakePorts& ports, const QString& path, const QStringList& args = {}, Options options = {}) {
        return open(ports, path, {}, args, options);
    }
    bool openJson(FakePorts& ports, const QByteArray& car, const QStringList& args = {},
                  Options options = {}) {
        return open(ports, {}, car, args, options);
    }

    // From here on the journal holds only what is sent next.
    void restartJournal() {
        link->setJournal(startJournal(QLatin1String(kConnectionJournal), QStringLiteral("session")));
    }

    // Commands sent since the journal was last restarted, in order.
    static QStringList sentCommands() {
        QStringList commands;
        for (const QString& line :
             readJournal(QLatin1String(kConnectionJournal)).split(u'\n', Qt::SkipEmptyParts)) {
            const QString text = line.section(u' ', 1);
            if (text.startsWith(QLatin1String(">> ")))
                commands << text.mid(3);
        }
        return commands;
    }

    // Session first: it refers to the link.
    void close() {
        session.reset();
        link.reset();
        sim.reset();
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<ObdSession> session;
    QString error;

private:
    bool open(FakePorts& ports, const QString& file, const QByteArray& car, const QStringList& args,
              const Options& options) {
        close();
        // Link and session exist even when opening fails: a test that goes on after a failed
        // open then meets a closed port, not freed memory.
        link = std::make_unique<SerialLink>(QStringLiteral("COM7"), std::nullopt, options.link);
        session = std::make_unique<ObdSession>(*link, options.session);
        sim = std::make_unique<SimProcess>(QStringLiteral(ELM327_SIM_PATH));
        if (!(car.isEmpty() ? sim->start(file, args) : sim->startWithJson(car, args))) {
            error = sim->errorString();
            return false;
        }
        ports.setPorts(
            nlohmann::ordered_json::array({FakePorts::usbPort(QStringLiteral("COM7"), sim->slavePath())}));
        try {
            await(link->connect());
            if (options.initialise)
                await(session->initialise());
        } catch (const AppError& e) {
            error = e.message();
            return false;
        }
        restartJournal();
        return true;
    }
};

} // namespace qem_test
