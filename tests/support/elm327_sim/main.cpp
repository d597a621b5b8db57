// elm327_sim: an ELM327 adapter with a simulated car behind a pseudo-terminal,
// for developing and testing the program without a car. See --help.

#include "command_line.h"
#include "interpreter.h"
#include "pty_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    elmsim::Options options;
    elmsim::Scenario scenario;
    try {
        options = elmsim::parseCommandLine(args);
        if (options.help) {
            std::fputs(qPrintable(elmsim::helpText()), stdout);
            return 0;
        }
        scenario = elmsim::scenarioFromJson(options.scenario);
    } catch (const elmsim::ScenarioError& e) {
        std::fprintf(stderr, "elm327_sim: %s\n", e.what());
        return 2;
    }
    if (options.check) {
        std::fprintf(stderr, "elm327_sim: scenario OK (%zu modules)\n", scenario.ecus.size());
        return 0;
    }

    // A client that vanished must not kill us through a write.
    std::signal(SIGPIPE, SIG_IGN);

    const std::optional<int> wireBaud = scenario.wireTime ? scenario.baud : std::nullopt;
    elmsim::Interpreter interpreter(std::move(scenario));
    if (options.verbose)
        interpreter.setLogger(
            [](const QString& line) { std::fprintf(stderr, "elm327_sim: %s\n", qPrintable(line)); });
    if (options.reportFaults)
        interpreter.setFaultReporter([](const char* kind) {
            std::fprintf(stderr, "elm327_sim: fault %s %lld\n", kind,
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
        });
    elmsim::PtyServer server(interpreter, options.untilStdinCloses, options.linkPath, wireBaud);
    QString error;
    if (!server.open(error)) {
        std::fprintf(stderr, "elm327_sim: %s\n", qPrintable(error));
        return 1;
    }
    // Tests read this first line to learn where to connect.
    std::printf("%s\n", server.slavePath().constData());
    std::fflush(stdout);
    return server.run();
}
