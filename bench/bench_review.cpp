// The drive review on a long drive: an hour, 30 channels every 100 ms (36,000
// rows), sealed under a 3072-bit key, as the shop receives it.
//
//     build/bench/bench_review [--frames N] [--write-log FOLDER]
//
// Prints:
// - open to first painted frame: from the file on disk to the review window
//   painted at 1920×1080 (read, decrypt, inflate, parse, first paint);
// - pan and zoom frames with 24 channels in 6 areas at 1920×1080, median and
//   95th centile, with the program's own painting and, when the build found
//   it, with QCustomPlot for comparison;
// - peak memory of opening the log, against the decoded samples (measured in
//   a child process, from its resident set before the opening to its peak).
//
// --write-log writes the sealed log, its digest and the private key into
// FOLDER and ends (screenshots, trying the review by hand).

#include "core/texts.h"
#include "key_pair.h"
#include "long_drive.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "review/drive_loader.h"
#include "review/drive_review.h"
#include "review/ui/drive_plot.h"
#include "review/ui/review_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef QEM_BENCH_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

namespace {

constexpr QSize kScreen(1920, 1080);
constexpr int kShownChannels = 24;
constexpr int kAreas = 6;

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    if (times.empty())
        return {};
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

struct SealedLog {
    QString path;
    QString keyPath;
};

SealedLog writeSealedLog(const QString& folder) {
    const LogKeyPair pair = generateLogKeyPair(QStringLiteral("qem"), QString());
    SealedLog log;
    log.keyPath = QDir(folder).filePath(QStringLiteral("qem_private_key.pem"));
    QFile key(log.keyPath);
    if (!key.open(QIODevice::WriteOnly) || key.write(pair.privatePem) != pair.privatePem.size())
        qFatal("cannot write the key");
    key.close();
    const std::optional<LogKey> publicKey = decodeLogKey(jsonBytes(pair.publicKey)).key;
    log.path = writeLogFiles(logObject(bench_drive::longDrive()), publicKey, folder).path;
    return log;
}

qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// In the child: the peak of the resident set while opening, above what it was before.
int measureLoadMemory(const QString& path, const QString& keyPath) {
    const qint64 before = statusKiB("VmRSS:");
    const LoadedDrive loaded = loadDriveFile(path, keyPath);
    const qint64 peak = statusKiB("VmHWM:");
    if (!loaded.wholeDrive()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.problem));
        return 1;
    }
    std::printf("%lld %zu\n", static_cast<long long>((peak - before) * 1024), loaded.drive->sampleBytes());
    return 0;
}

void configureView(DriveView& view, const Drive& drive) {
    for (size_t i = 0; i < drive.channels.size(); ++i)
        view.setShown(i, false);
    for (size_t i = 0; i < size_t(kShownChannels); ++i)
        view.moveToArea(i, i / (kShownChannels / kAreas));
}

struct FrameRun {
    Figures pan;
    Figures zoom;
};

// Pans a ten-minute stretch across the drive, then zooms in and out of the whole hour.
template <typename Frame> FrameRun runFrames(int frames, DriveView& view, Frame&& frame) {
    std::vector<double> pans;
    std::vector<double> zooms;
    QElapsedTimer clock;
    view.showWholeDrive();
    view.setRange(0, 600);
    for (int i = 0; i < frames; ++i) {
        view.pan(i % 200 < 100 ? 7.3 : -7.3);
        clock.start();
        frame();
        pans.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    view.showWholeDrive();
    for (int i = 0; i < frames; ++i) {
        view.zoom(i % 20 < 10 ? 0.8 : 1.25, 1800);
        clock.start();
        frame();
        zooms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return {figures(pans), figures(zooms)};
}

#ifdef QEM_BENCH_QCUSTOMPLOT
// The same 24 channels in 6 stacked axis rects sharing the time range.
FrameRun qcustomplotFrames(int frames, const Drive& drive, DriveView& view, bool antialiased) {
    QCustomPlot plot;
    plot.resize(kScreen);
    plot.setBackground(theme::panel);
    plot.plotLayout()->clear();
    if (!antialiased)
        plot.setNotAntialiasedElements(QCP::aeAll);
    std::vector<QCPAxisRect*> rects;
    for (int a = 0; a < kAreas; ++a) {
        auto* rect = new QCPAxisRect(&plot);
        plot.plotLayout()->addElement(a, 0, rect);
        rects.push_back(rect);
    }
    for (int c = 0; c < kShownChannels; ++c) {
        QCPAxisRect* rect = rects[size_t(c / (kShownChannels / kAreas))];
        // One value axis per channel, as each line keeps its own scale.
        QCPAxis* valueAxis = c % (kShownChannels / kAreas) == 0 ? rect->axis(QCPAxis::atLeft)
                                                                : rect->addAxis(QCPAxis::atRight);
        auto* graph = plot.addGraph(rect->axis(QCPAxis::atBottom), valueAxis);
        graph->setPen(QPen(DrivePlot::channelColour(size_t(c)), 0));
        QVector<QCPGraphData> points;
        points.reserve(qsizetype(drive.t.size()));
        for (size_t i = 0; i < drive.t.size(); ++i)
            points.append({drive.t[i], drive.channels[size_t(c)].values[i]}); // NaN draws as a gap
        graph->data()->set(points, true);
        valueAxis->setRange(drive.channels[size_t(c)].min, drive.channels[size_t(c)].max);
    }
    // Its frame: the replot into its buffers, then those painted onto a
    // target of the window's format, as the own painting's frame is.
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] {
        for (QCPAxisRect* rect : rects)
            rect->axis(QCPAxis::atBottom)->setRange(view.start(), view.end());
        plot.replot(QCustomPlot::rpRefreshHint);
        QPainter painter(&target);
        plot.render(&painter);
    };
    frame();
    return runFrames(frames, view, frame);
}
#endif

} // namespace

int main(int argc, char** argv) {
    // The child that measures the memory of an opening needs no window.
    if (argc == 4 && qstrcmp(argv[1], "--measure-load") == 0) {
        QCoreApplication app(argc, argv);
        return measureLoadMemory(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    // As the program runs: one thread serves the raster engine's large fills.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    theme::apply(app);
    applyLanguage(QStringLiteral("fr"));
    const QStringList arguments = app.arguments();
    int frames = 200;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--frames"));
        at >= 0 && at + 1 < arguments.size())
        frames = std::max(10, arguments[at + 1].toInt());
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--write-log"));
        at >= 0 && at + 1 < arguments.size()) {
        QDir().mkpath(arguments[at + 1]);
        const SealedLog log = writeSealedLog(arguments[at + 1]);
        std::printf("log: %s\nkey: %s\n", qPrintable(log.path), qPrintable(log.keyPath));
        return 0;
    }

    QTemporaryDir folder;
    std::printf("writing a sealed one-hour drive (36,000 rows, 30 channels)…\n");
    std::fflush(stdout);
    const SealedLog log = writeSealedLog(folder.path());
    std::printf("log file: %.1f MiB\n", double(QFileInfo(log.path).size()) / (1 << 20));

    // Open to first painted frame, five times.
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        DriveReview review(log.keyPath);
        ReviewWindow window(review);
        window.resize(kScreen);
        window.show();
        QCoro::waitFor(review.open(log.path));
        (void)window.grab();
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!review.loaded().wholeDrive())
            qFatal("the log did not open: %s", qPrintable(review.problem()));
    }
    const Figures open = figures(opens);
    std::printf("open to first painted frame: median %.0f ms (goal ≤ 300 ms)\n", open.median);

    // Pan and zoom frames.
    DriveReview review(log.keyPath);
    QCoro::waitFor(review.open(log.path));
    configureView(review.view(), *review.drive());
    DrivePlot plot(review);
    plot.resize(kScreen);
    // Painted as its paint event paints it, into an image of the window's format.
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    const auto paintFrame = [&plot, &target] {
        QPainter painter(&target);
        plot.paintPlot(painter, kScreen, 1);
    };
    paintFrame();
    const FrameRun own = runFrames(frames, review.view(), paintFrame);
    // A cursor moving over a still view: the plots come from their kept picture.
    std::vector<double> moves;
    review.view().setRange(600, 1200);
    paintFrame();
    for (int i = 0; i < frames; ++i) {
        review.view().setCursor(600 + (i % 100) * 6.0);
        QElapsedTimer clock;
        clock.start();
        paintFrame();
        moves.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const Figures move = figures(moves);
    std::printf("own painting, %d channels in %d areas at %dx%d:\n", kShownChannels, kAreas, kScreen.width(),
                kScreen.height());
    std::printf("  cursor frame: median %.2f ms, 95th centile %.2f ms\n", move.median, move.p95);
    std::printf("  pan frame:  median %.2f ms, 95th centile %.2f ms (goal ≤ 16 ms)\n", own.pan.median,
                own.pan.p95);
    std::printf("  zoom frame: median %.2f ms, 95th centile %.2f ms (goal ≤ 16 ms)\n", own.zoom.median,
                own.zoom.p95);
#ifdef QEM_BENCH_QCUSTOMPLOT
    for (const bool antialiased : {false, true}) {
        if (arguments.contains(QStringLiteral("--own-only")))
            break;
        const FrameRun other = qcustomplotFrames(frames, *review.drive(), review.view(), antialiased);
        std::printf("QCustomPlot %s, same channels and areas:\n",
                    antialiased ? "(antialiased)" : "(no antialiasing)");
        std::printf("  pan frame:  median %.2f ms, 95th centile %.2f ms\n", other.pan.median, other.pan.p95);
        std::printf("  zoom frame: median %.2f ms, 95th centile %.2f ms\n", other.zoom.median,
                    other.zoom.p95);
    }
#else
    std::printf("QCustomPlot: not found at build time (libqcustomplot-dev), not compared\n");
#endif

    // Peak memory of the opening, in a child of its own.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure-load"), log.path, log.keyPath});
    child.waitForFinished(120000);
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || words.size() != 2) {
        std::printf("peak memory: the measuring child failed: %s\n",
                    child.readAllStandardError().constData());
        return 1;
    }
    const double peak = words[0].toDouble();
    const double samples = words[1].toDouble();
    std::printf(
        "peak memory of the opening: %.1f MiB for %.1f MiB of decoded samples: %.2f times (goal ≤ 3)\n",
        peak / (1 << 20), samples / (1 << 20), peak / samples);
    return 0;
}
