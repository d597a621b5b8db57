// What it costs to turn a one-hour recording into its log file: the 27
// channels of the "bilan" profile sampled 10 times a second (36 000 samples),
// a few gaps, integer misfire counts. Two kinds of values: the demo car's
// (noise down to the 8th decimal, hard to compress) and a real car's (OBD
// resolution: one or two bytes per value). Prints the time of each step and
// its share, then of the whole write (envelope, .info, .bilan.json) as the
// log store's worker does it.
//
//     build/bench/bench_log_sealing [--runs N]

#include "core/json.h"
#include "core/texts.h"
#include "recording/channel_info.h"
#include "recording/log_envelope.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "recording/log_object.h"
#include "recording/log_profile.h"
#include "recording/report_summary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSamples = 36000;

double round8(double value) {
    return std::round(value * 1e8) / 1e8;
}

enum class Values { demo, car };

DriveLog oneHour(Values kind) {
    applyLanguage(QStringLiteral("fr"));
    const LogProfile bilan = builtInProfiles().front();
    DriveLog drive;
    drive.createdAt = QStringLiteral("2026-03-05T14:07:09.250");
    drive.durationS = kSamples / 10.0;
    drive.client =
        ordered_json{{"name", "Léa Martin"}, {"phone", "0600000000"}, {"email", "lea@example.org"}};
    drive.vehicle = ordered_json{{"vin", "1QEME85DEMO000085"}, {"demo", true}};
    drive.profile = ordered_json{{"id", "bilan"}, {"name", utf8(bilan.name)}, {"author", "QEM"}};
    auto series = std::make_shared<RecordedSeries>();
    QRandomGenerator random(85);
    const QStringList ids = recordedChannels(bilan);
    for (const QString& id : ids)
        drive.channels << channelInfo(id, bilan);
    series->columns.resize(std::size_t(ids.size()));
    for (int i = 0; i < kSamples; ++i) {
        const double t = i / 10.0;
        series->t.push_back(t);
        for (qsizetype c = 0; c < ids.size(); ++c) {
            double value;
            if (ids[c].startsWith(QLatin1String("misfire_")))
                value = double(i / 600 + c);
            else if (random.bounded(200) == 0)
                value = std::nan("");
            else if (kind == Values::demo)
                value = round8((c + 1) * 40 * (1.2 + std::sin(t / (3 + c))) + random.generateDouble());
            else // a byte of the reply scaled to the channel's range, as PIDs are
                value = round8(std::round(255 * (0.5 + 0.4 * std::sin(t / (3 + c)))) * (c + 1) * 100 / 255.0);
            series->columns[std::size_t(c)].push_back(value);
        }
    }
    drive.series = series;
    return drive;
}

struct Timer {
    QElapsedTimer clock;
    Timer() { clock.start(); }
    double ms() const { return double(clock.nsecsElapsed()) / 1e6; }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* title, const DriveLog& drive, const LogKey& key, int runs) {
    QTemporaryDir dir;
    std::vector<double> build, dump, gzip, seal, summary, whole;
    qsizetype jsonSize = 0;
    qsizetype gzipSize = 0;
    for (int run = 0; run < runs; ++run) {
        Timer t1;
        const ordered_json log = logObject(drive);
        build.push_back(t1.ms());
        Timer t2;
        const QByteArray json = jsonBytes(log);
        dump.push_back(t2.ms());
        Timer t3;
        const QByteArray payload = gzipCompress(json);
        gzip.push_back(t3.ms());
        Timer t4;
        const QByteArray envelope = sealLog(payload, key);
        seal.push_back(t4.ms());
        Timer t5;
        const QByteArray digest = jsonBytes(buildReportSummary(log));
        summary.push_back(t5.ms());
        jsonSize = json.size();
        gzipSize = payload.size();
        Timer t6;
        writeLogFiles(logObject(drive), key, dir.path());
        whole.push_back(t6.ms());
        Q_UNUSED(envelope);
        Q_UNUSED(digest);
    }

    const double steps[] = {median(build), median(dump), median(gzip), median(seal), median(summary)};
    const char* names[] = {"log object (JSON values)", "JSON text", "gzip level 6", "RSA-OAEP + AES-256-GCM",
                           "report summary"};
    double total = 0;
    for (const double step : steps)
        total += step;
    std::printf("%s: %d samples x 27 channels; JSON %.1f MB, gzip %.2f MB (%d runs, medians)\n", title,
                kSamples, double(jsonSize) / 1e6, double(gzipSize) / 1e6, runs);
    for (int i = 0; i < 5; ++i)
        std::printf("  %-26s %8.1f ms  %5.1f %%\n", names[i], steps[i], 100 * steps[i] / total);
    std::printf("  %-26s %8.1f ms\n", "sum of the steps", total);
    std::printf("  %-26s %8.1f ms  (envelope, .info, .bilan.json written: the worker's share)\n",
                "writeLogFiles", median(whole));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    const int runs =
        runsAt > 0 && runsAt + 1 < arguments.size() ? std::max(1, arguments[runsAt + 1].toInt()) : 5;
    const std::optional<LogKey> key = loadLogKey();
    if (!key) {
        std::fprintf(stderr, "no log key: the asset did not load\n");
        return 1;
    }
    measure("one hour of the demo car", oneHour(Values::demo), *key, runs);
    measure("one hour of a real car (OBD resolution)", oneHour(Values::car), *key, runs);
    return 0;
}
