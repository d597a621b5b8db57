#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/program_info.h"
#include "core/regular_file.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "guarded_application.h"
#include "host_options.h"
#include "main_window.h"
#include "platform.h"
#include "review/open_log_request.h"
#include "screenshot.h"
#include "shell/ui/app_entry.h"
#include "shell/ui/main_shell.h"
#include "shell/ui/root_view.h"
#include "single_instance.h"
#include "window_icon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QThreadPool>
#include <cstdio>

namespace {

// The language of the settings, for what the program prints before it has a
// window (French unless the user chose English).
void applyStoredLanguage() {
    try {
        const RegularFileRead file = readRegularFile(
            QDir(dataFolder()).filePath(QLatin1String(kSettingsFileName)), kMaxSettingsFileSize);
        if (file.ok())
            applyLanguage(parseSettings(file.bytes).language);
    } catch (const AppError&) {
        // No data folder: French.
    }
}

// Answers the command lines that need no window (help, version, usage errors,
// no display); nothing when the window may open.
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const HostOptions options = parseHostOptions(arguments);
    const std::optional<QString> noDisplay =
        missingDisplayText(arguments, [](const char* name) { return qEnvironmentVariable(name); });
    if (!options.help && !options.version && options.error.isEmpty() && !noDisplay)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    applyStoredLanguage();
    if (options.version) {
        std::printf("%s\n", qPrintable(hostVersionText()));
        return 0;
    }
    if (options.help) {
        std::printf("%s\n", hostUsageText().toLocal8Bit().constData());
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "qem_obd: %s\n", qPrintable(options.error));
        return 2;
    }
    std::fprintf(stderr, "%s\n", noDisplay->toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const qint64 mainStarted = QDateTime::currentMSecsSinceEpoch();
    host_platform::tuneMemory();
    host_platform::attachConsole();
    if (const std::optional<int> answered = answerWithoutWindow(argc, argv))
        return *answered;
    QApplication::setApplicationName(QString::fromLatin1(kProgramName));
    QApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    QApplication::setOrganizationName(QStringLiteral("QEM Zezidevevav"));
    GuardedApplication app(argc, argv);
    // Qt's raster engine hands every fill of 96 rows or more to Qt's global
    // thread pool and waits for it, waking all of the pool's threads each time.
    // The program's own work has a pool of its own (backgroundPool), so this
    // one serves painting alone, and one thread serves it with fewer wake-ups:
    // the running dashboard costs about a tenth less processor.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The desktop entry's name, so that a Wayland dock matches the window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.qem.zoro"));
    QApplication::setWindowIcon(windowIcon());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const HostOptions options = parseHostOptions(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "qem_obd: %s\n", qPrintable(options.error));
        return 2;
    }
    if (!QGuiApplication::primaryScreen()) {
        std::fprintf(stderr, "Failed to create the window: no screen.\n");
        return 1;
    }

    // A second start shows the window of the first and ends there; a log it
    // was asked to open (a double click in the file manager) opens there.
    const std::optional<OpenLogRequest> log = openLogRequest(options.moduleArguments);
    const QString logPath = log ? QFileInfo(log->path).absoluteFilePath() : QString();
    const QString keyPath = log && log->keyPath ? QFileInfo(*log->keyPath).absoluteFilePath() : QString();
    std::optional<SingleInstance> instance;
    try {
        instance.emplace(dataFolder());
    } catch (const AppError&) {
        // No Documents folder: each file operation reports it in its place.
    }
    if (instance && !instance->claim(logPath, keyPath))
        return 0;

    RootView* root = startApplication(app, options.moduleArguments);
    MainWindow window(root);
    // The end of the session takes the path of closing the window, without
    // the question a person would answer.
    host_platform::onTerminationRequest([root] {
        root->endSession();
        QCoreApplication::quit();
    });
#ifndef QT_NO_SESSIONMANAGER
    // Windows ends the process soon after this request, before main returns.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, root, [root] { root->endSession(); });
#endif
    if (instance) {
        QObject::connect(&*instance, &SingleInstance::activationRequested, &window,
                         &MainWindow::bringToFront);
        QObject::connect(&*instance, &SingleInstance::logOpenRequested, &window,
                         [root](const QString& path, const QString& key) {
                             if (MainShell* shell = root->shell())
                                 shell->reviewLog(path, key);
                         });
    }
    window.showAfterFirstFrame(options.windowSize);
    for (const ScheduledClick& click : options.clicks)
        clickLater(window, click.objectName, click.after);
    if (options.quitAfterFirstFrame)
        quitAfterFirstFrame(window, mainStarted);
    if (options.screenshotPath)
        saveScreenshotThenQuit(window, *options.screenshotPath, options.screenshotDelay);
    return app.exec();
}
