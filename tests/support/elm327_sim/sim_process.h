#pragma once

// Runs elm327_sim for one test: starts it with a scenario, reads the pty path it
// prints first, and kills it when the test is done.
//
//     qem_test::SimProcess sim(QStringLiteral(ELM327_SIM_PATH));
//     QVERIFY2(sim.start(scenarioPath, {"--latency", "5"}), qPrintable(sim.errorString()));
//     open(sim.slavePath()) ...
//
// ELM327_SIM_PATH comes from the test's CMake: target_compile_definitions(t
// PRIVATE ELM327_SIM_PATH="$<TARGET_FILE:elm327_sim>") plus add_dependencies(t elm327_sim).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>

namespace qem_test {

class SimProcess {
public:
    explicit SimProcess(QString executable) : m_executable(std::move(executable)) {}
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The simulated car takes the time a real one does to be found (a protocol
    // search of seconds) and to answer; tests run it at this quicker pace. Flags
    // come after the scenario's keys, so a test that wants the real pace passes
    // its own --search-time or --ecu-latency (the later flag wins).
    static QStringList quickPace() {
        return {QStringLiteral("--search-time"), QStringLiteral("30"), QStringLiteral("--ecu-latency"),
                QStringLiteral("1")};
    }

    // Starts with a scenario file (empty: built-in defaults) and extra flags, and
    // waits for the pty path. False with errorString() set on failure.
    bool start(const QString& scenarioPath, const QStringList& extraArgs = {}, int timeoutMs = 10000) {
        stop();
        QStringList args;
        if (!scenarioPath.isEmpty())
            args << QStringLiteral("--scenario") << scenarioPath;
        // The simulator exits when our end of its stdin closes, so it never outlives a crashed test.
        args << quickPace() << extraArgs << QStringLiteral("--until-stdin-closes");
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(m_executable, args);
        if (!m_process.waitForStarted(timeoutMs))
            return failed(QStringLiteral("cannot start %1: %2").arg(m_executable, m_process.errorString()));
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running || deadline.hasExpired())
                return failed(QStringLiteral("no pty path from elm327_sim: %1")
                                  .arg(QString::fromLocal8Bit(m_process.readAllStandardError())));
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        m_slavePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_slavePath.isEmpty() || failed(QStringLiteral("empty pty path"));
    }

    // Same with the scenario given as JSON text (kept in a temporary file).
    bool startWithJson(const QByteArray& json, const QStringList& extraArgs = {}, int timeoutMs = 10000) {
        m_scenarioFile = std::make_unique<QTemporaryFile>();
        if (!m_scenarioFile->open() || m_scenarioFile->write(json) != json.size() || !m_scenarioFile->flush())
            return failed(QStringLiteral("cannot write the scenario file"));
        return start(m_scenarioFile->fileName(), extraArgs, timeoutMs);
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_slavePath.clear();
    }

    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }
    QProcess& process() { return m_process; }

private:
    bool failed(const QString& error) {
        m_error = error;
        return false;
    }

    QString m_executable;
    QProcess m_process;
    QString m_slavePath;
    QString m_error;
    std::unique_ptr<QTemporaryFile> m_scenarioFile;
};

} // namespace qem_test
