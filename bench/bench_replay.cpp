// CPU of a one-hour drive replayed at 8x: the replay link alone (publishing
// into the live state), then through the controller with the advanced
// dashboard shown offscreen, refreshed at the controller's tick. Process CPU
// time over a stretch of real time, as a share of one core.

#include "connection/replay_link.h"
#include "connection/vehicle_connection.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/dashboard_screen.h"
#include "long_drive.h"
#include "review/drive.h"
#include "shell/app_controller.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop for `seconds` of real time; the share of one core used.
double coreShare(double seconds) {
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    double seconds = 20;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QStringLiteral("--seconds"))
            seconds = args[i + 1].toDouble();

    const std::string json = logObject(bench_drive::longDrive()).dump();
    const auto drive = std::make_shared<const Drive>(driveFromJson(QByteArray::fromStdString(json)));
    std::printf("Drive: %zu samples of %zu channels, %.0f s; replayed at 8x for %.0f s of real time\n",
                drive->t.size(), drive->channels.size(), drive->t.back(), seconds);

    {
        LiveState live;
        ReplayLink link(drive, live);
        link.setSpeed(8);
        link.start();
        const double share = coreShare(seconds);
        std::printf("replay link alone:              %5.2f %% of one core (at %.0f s of the drive)\n",
                    share * 100, link.position());
    }
    {
        AppController controller;
        DashboardScreen dashboard(controller.live(), controller.connection(), controller.changes());
        dashboard.setAutoFillBackground(true);
        dashboard.resize(1920, 1080);
        dashboard.show();
        QCoro::Task<> starting = controller.connection().startReplay(drive, 600.0);
        while (controller.connection().status() != LinkStatus::replay)
            QCoreApplication::processEvents();
        controller.connection().replay()->setSpeed(8);
        const double share = coreShare(seconds);
        std::printf("with the dashboard (1920x1080): %5.2f %% of one core (at %.0f s of the drive)\n",
                    share * 100, controller.connection().replay()->position());
    }
    return 0;
}
