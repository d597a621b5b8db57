#pragma once

// Simulated adapters for tests that need one or several at once. Needs the
// compile definitions of qem_use_serial_fixtures() in CMake.

#include "sim_process.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace qem_test {

class Simulators {
public:
    // Starts a simulator with `args` and a shipped scenario file name (none:
    // built-in defaults) and returns its pseudo-terminal; stops the run when
    // it cannot start. It runs until clear() or the end of the object.
    QString start(const QStringList& args, const QString& scenario = QString()) {
        auto sim = std::make_unique<SimProcess>(QStringLiteral(ELM327_SIM_PATH));
        const QString file =
            scenario.isEmpty() ? QString() : QStringLiteral(SIM_SCENARIOS_DIR "/") + scenario;
        if (!sim->start(file, args))
            qFatal("simulator: %s", qPrintable(sim->errorString()));
        m_sims.push_back(std::move(sim));
        return m_sims.back()->slavePath();
    }

    void clear() { m_sims.clear(); }

private:
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

} // namespace qem_test
