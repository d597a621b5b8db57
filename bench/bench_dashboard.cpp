// Paint cost of the advanced dashboard and the simple screen, offscreen, with
// the demo car driving: the median time of a full repaint of the screen, and of
// one controller notification (refresh plus repaint of what changed), with the
// mean processor time of a notification beside it. Every row drives the same
// stretch of the demo's cycle, from the same start, so rows compare.
//
//     build/bench/bench_dashboard [--frames N] [--shots FOLDER] [--breakdown]
//
// --breakdown adds the paint time of each kind of widget during the full repaints.
//
// --shots also saves screenshots of both screens at 1280×720 and 1920×1080, in
// French and English, cruising, at the redline and with no car.

#include "connection/demo_simulator.h"
#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/dashboard_screen.h"
#include "diagnostics/ui/simple_code_card.h"
#include "diagnostics/ui/simple_screen.h"
#include "shell/app_controller.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

// Times every paint event by widget class, when asked to.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool timing = false;
    std::map<QString, std::pair<double, int>> paints;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        auto& [ms, count] = paints[QString::fromLatin1(receiver->metaObject()->className())];
        ms += double(timer.nsecsElapsed()) / 1e6;
        ++count;
        return result;
    }
};

class QuietShell : public ShellActions {
public:
    void showNotice(const QString&, std::chrono::milliseconds, std::optional<NoticeAction>) override {}
    void openConnectionDialog() override {}
};

const char kUsage[] = "usage: bench_dashboard [--frames N] [--shots FOLDER] [--breakdown]\n"
                      "  --frames N       frames measured per screen and size [120]\n"
                      "  --breakdown      paint time of each kind of widget in the full repaints\n"
                      "  --shots FOLDER   also save screenshots of both screens (1280x720, 1920x1080,\n"
                      "                   French and English; cruising, at the redline, with no car)\n"
                      "Every row drives the same stretch of the demo's cycle from the same start.\n";

// The demo car on the controller's live state, with a clock that advances 50 ms
// per step so a full minute of trend is there from the start.
class DemoDrive {
public:
    explicit DemoDrive(AppController& controller) : m_controller(controller) { restart(); }
    // Back to the same start: the same seed, the same minute of trend.
    void restart() {
        m_clock = kStart;
        m_controller.live() = LiveState([this] { return m_clock; });
        auto generator = std::make_shared<QRandomGenerator>(7);
        m_sim = std::make_unique<DemoSimulator>(m_controller.live(), nullptr,
                                                [generator] { return generator->generateDouble(); });
        m_controller.connection().setStatus(LinkStatus::demo, DemoSimulator::statusMessage());
        steps(1400);
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            m_clock += 50;
            m_sim->tick();
        }
    }
    // Drives on until the engine passes `rpm` (the full acceleration of the cycle).
    void untilRpm(double rpm) {
        for (int i = 0; i < 1200 && m_sim->rpm() < rpm; ++i)
            steps(1);
    }

private:
    static constexpr qint64 kStart = 1'700'000'000'000;
    AppController& m_controller;
    qint64 m_clock = kStart;
    std::unique_ptr<DemoSimulator> m_sim;
};

// CPU milliseconds of the whole process: unlike the wall clock, it does not
// count the time other programs hold the processor.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Trend samples arrive at every fourth step: the median alone hides them.
double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values)
        sum += value;
    return values.empty() ? 0 : sum / double(values.size());
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Figures {
    double fullMs;
    double fullCpuMs;
    double frameMs;
    double frameCpuMs;
    double frameMeanCpuMs;
};

Figures measure(QWidget& screen, AppController& controller, DemoDrive& drive, int frames) {
    std::vector<double> full;
    std::vector<double> fullCpu;
    std::vector<double> frame;
    std::vector<double> frameCpu;
    QElapsedTimer timer;
    auto& app = static_cast<TimedApplication&>(*QCoreApplication::instance());
    // A full repaint paints every widget of the screen into an image like the
    // window's, whatever changed.
    QImage target(screen.size(), QImage::Format_ARGB32_Premultiplied);
    app.paints.clear();
    for (int i = 0; i < frames + 5; ++i) {
        drive.steps(1);
        double cpu = cpuMs();
        timer.start();
        controller.notifyNow();
        QCoreApplication::processEvents();
        const double frameMs = double(timer.nsecsElapsed()) / 1e6;
        const double frameCpuMs = cpuMs() - cpu;
        app.timing = i >= 5;
        cpu = cpuMs();
        timer.start();
        screen.render(&target);
        const double fullMs = double(timer.nsecsElapsed()) / 1e6;
        const double fullCpuMs = cpuMs() - cpu;
        app.timing = false;
        if (i >= 5) { // the first frames build the caches
            frame.push_back(frameMs);
            frameCpu.push_back(frameCpuMs);
            full.push_back(fullMs);
            fullCpu.push_back(fullCpuMs);
        }
    }
    return {median(full), median(fullCpu), median(frame), median(frameCpu), mean(frameCpu)};
}

// The simple screen as the program builds it.
void addOtherCards(SimpleScreen& screen, AppController& controller, ShellActions& shell) {
    screen.addCard(
        new SimpleCodeCard(controller.codes(), controller.connection(), controller.changes(), shell));
}

void shoot(QWidget& screen, const QString& folder, const QString& name) {
    settle();
    screen.repaint();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    screen.grab().save(path);
    std::printf("  %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    TimedApplication app(argc, argv);
    theme::apply(app);
    int frames = 120;
    QString shots;
    const bool breakdown = app.arguments().contains(QStringLiteral("--breakdown"));
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--frames"))
            frames = args[i + 1].toInt();
        if (args[i] == QStringLiteral("--shots"))
            shots = args[i + 1];
    }

    AppController controller;
    DemoDrive drive(controller);
    QuietShell shell;
    DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes());
    SimpleScreen simple(controller.live(), controller.connection(), controller.changes());
    addOtherCards(simple, controller, shell);
    for (QWidget* screen : {static_cast<QWidget*>(&dashboard), static_cast<QWidget*>(&simple)})
        screen->setAutoFillBackground(true);

    std::printf("Median milliseconds, %d frames, device pixel ratio %.1f\n", frames,
                dashboard.devicePixelRatioF());
    std::printf("%-20s %-10s %24s %36s\n", "", "", "full repaint", "notification (frame)");
    std::printf("%-20s %-10s %12s %11s %12s %11s %11s\n", "screen", "size", "wall", "cpu", "wall", "cpu",
                "mean cpu");
    for (const QSize size : {QSize(1600, 900), QSize(1920, 1080)}) {
        for (auto [name, screen] : {std::pair<const char*, QWidget*>{"advanced dashboard", &dashboard},
                                    {"simple screen", &simple}}) {
            drive.restart();
            screen->resize(size);
            screen->show();
            settle();
            const Figures figures = measure(*screen, controller, drive, frames);
            screen->hide();
            std::printf("%-20s %4dx%-5d %12.2f %11.2f %12.2f %11.2f %11.2f\n", name, size.width(),
                        size.height(), figures.fullMs, figures.fullCpuMs, figures.frameMs, figures.frameCpuMs,
                        figures.frameMeanCpuMs);
            if (breakdown)
                for (const auto& [widget, figure] : app.paints)
                    std::printf("    %-22s %6.3f ms per repaint\n", qPrintable(widget),
                                figure.first / frames);
        }
    }

    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        std::printf("Screenshots:\n");
        const auto shootAll = [&](const QString& state) {
            for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
                for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("en")}) {
                    controller.setLanguage(lang);
                    for (auto [name, screen] :
                         {std::pair<QString, QWidget*>{QStringLiteral("dashboard"), &dashboard},
                          {QStringLiteral("simple"), &simple}}) {
                        screen->resize(size);
                        screen->show();
                        controller.notifyNow();
                        // Let the gauges finish their animations.
                        QElapsedTimer wait;
                        wait.start();
                        while (wait.elapsed() < 1000)
                            QCoreApplication::processEvents();
                        shoot(*screen, shots,
                              QStringLiteral("%1_%2_%3x%4_%5")
                                  .arg(name, state)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(lang));
                        screen->hide();
                    }
                }
            }
        };
        shootAll(QStringLiteral("demo"));
        drive.untilRpm(5900);
        shootAll(QStringLiteral("redline"));
        controller.live() = LiveState();
        controller.connection().setStatus(LinkStatus::off, {});
        shootAll(QStringLiteral("nocar"));
        controller.setLanguage(QStringLiteral("fr"));
    }
    return 0;
}
