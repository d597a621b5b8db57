// Signal updates per second of the live-data poll loop against the ELM327
// simulator at 115200 baud, one request a signal, next to the ideal figure for
// the same line: one read per (adapter latency + wire time of request and
// reply). Grouped requests (several PIDs a request, the default on CAN) are
// measured end to end by bench/live_polling.sh.
//
//     build/bench/bench_poll_loop [--seconds N]

#include "core/detached.h"
#include "diagnostics/live_data.h"
#include "diagnostics/live_state.h"
#include "diagnostics/poll_loop.h"
#include "simulated_adapter.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

using bench::kBaud;

struct Figure {
    int latencyMs;
    quint64 updates;
    qint64 passes;
    double seconds;
    double wireMs;
};

// With echo, spaces and line feeds off, a read of n data bytes is "01PP1\r" out
// and "41PP" + 2n digits + "\r\r>" back.
double wireMsOfRead(Sig sig) {
    const int dataBytes = (sig == Sig::rpm || sig == Sig::lambda || sig == Sig::volt) ? 2 : 1;
    return bench::wireMs(6 + 4 + 2 * dataBytes + 3);
}

// Mean wire time of a read over one full turn of the slow list: each pass is the
// fast signals plus two slow ones.
double meanWireMs(const PollLoop& loop) {
    double fast = 0;
    for (Sig sig : loop.fastSignals())
        fast += wireMsOfRead(sig);
    double slow = 0;
    for (Sig sig : loop.slowSignals())
        slow += wireMsOfRead(sig);
    const double slowMean = loop.slowSignals().isEmpty() ? 0 : slow / loop.slowSignals().size();
    const double readsPerPass = loop.fastSignals().size() + (loop.slowSignals().isEmpty() ? 0 : 2);
    return (fast + 2 * slowMean) / readsPerPass;
}

void linkLost(const QString& message) {
    qFatal("poll loop: %s", qPrintable(message));
}

QCoro::Task<Figure> measure(int latencyMs, double seconds) {
    bench::SimulatedAdapter adapter(latencyMs);
    co_await adapter.open();
    ObdSession& session = adapter.session();
    const SignalDiscovery found = co_await discoverSignals(session);
    LiveState state;
    state.setSupported(found.supported);

    PollLoop loop(session, state, found, linkLost);
    loop.setGroupedRequests(false);
    QElapsedTimer clock;
    clock.start();
    loop.start();
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(seconds * 1000)));
    co_await loop.stop();
    co_return Figure{latencyMs, loop.updates(), loop.passes(), clock.elapsed() / 1000.0, meanWireMs(loop)};
}

QCoro::Task<> run(double seconds) {
    std::printf("poll loop signal updates at %d baud, flex_fuel_can11 (%.1f s each)\n", kBaud, seconds);
    std::printf("%-10s %10s %12s %12s %8s\n", "latency", "passes/s", "updates/s", "ideal/s", "ratio");
    for (const int latency : {20, 0}) {
        const Figure f = co_await measure(latency, seconds);
        const double measured = f.updates / f.seconds;
        const double ideal = 1000.0 / (f.latencyMs + f.wireMs);
        std::printf("%-10s %10.1f %12.1f %12.1f %7.0f%%\n", qPrintable(QStringLiteral("%1 ms").arg(latency)),
                    f.passes / f.seconds, measured, ideal, 100.0 * measured / ideal);
    }
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runDetached(run(bench::secondsArgument(5.0)));
    return app.exec();
}
