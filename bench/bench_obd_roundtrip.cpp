// Round trips per second of readPid through ObdSession and SerialLink against the
// ELM327 simulator at 115200 baud, next to the ideal figure for the same line:
// 1 / (adapter latency + wire time of request and reply).
//
//     build/bench/bench_obd_roundtrip [--seconds N]

#include "core/detached.h"
#include "simulated_adapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

using bench::kBaud;

struct Figure {
    int latencyMs;
    int roundTrips;
    double seconds;
    double wireMs;
};

// With echo, spaces and line feeds off: "010C1\r" out, "410C1AF8\r\r>" back.
double wireTimeMs() {
    return bench::wireMs(int(sizeof("010C1\r") - 1 + sizeof("410C1AF8\r\r>") - 1));
}

QCoro::Task<Figure> measure(int latencyMs, double seconds) {
    bench::SimulatedAdapter adapter(latencyMs);
    co_await adapter.open();
    ObdSession& session = adapter.session();

    int roundTrips = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (!co_await session.readPid(0x0C))
            qFatal("no answer to 010C");
        ++roundTrips;
    }
    co_return Figure{latencyMs, roundTrips, clock.elapsed() / 1000.0, wireTimeMs()};
}

QCoro::Task<> run(double seconds) {
    std::printf("readPid round trips at %d baud (%.1f s each)\n", kBaud, seconds);
    std::printf("%-12s %12s %12s %8s\n", "latency", "measured/s", "ideal/s", "ratio");
    for (const int latency : {0, 20}) {
        const Figure f = co_await measure(latency, seconds);
        const double measured = f.roundTrips / f.seconds;
        const double ideal = 1000.0 / (f.latencyMs + f.wireMs);
        std::printf("%-12s %12.1f %12.1f %7.0f%%\n", qPrintable(QStringLiteral("%1 ms").arg(latency)),
                    measured, ideal, 100.0 * measured / ideal);
    }
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runDetached(run(bench::secondsArgument(3.0)));
    return app.exec();
}
