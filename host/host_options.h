#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// What the host takes from the command line for itself; everything else is
// handed on to the application module, in order.
// A button pressed by name some time after the first frame, to bring the
// window into a state worth a screenshot ("--click reportMainButton@1500").
struct ScheduledClick {
    QString objectName;
    std::chrono::milliseconds after{0};
    bool operator==(const ScheduledClick&) const = default;
};

struct HostOptions {
    std::optional<QString> screenshotPath;
    // Time the program runs after its first frame before the screenshot.
    std::chrono::milliseconds screenshotDelay{800};
    // A fixed window size instead of the maximised window (documentation, screenshots).
    std::optional<QSize> windowSize;
    QList<ScheduledClick> clicks;
    // Quit as soon as the window's first frame is painted (start-up timing).
    bool quitAfterFirstFrame = false;
    // Print the usage or the version and exit, without a window.
    bool help = false;
    bool version = false;
    QStringList moduleArguments;
    QString error; // not empty when the command line is unusable
};

// `arguments` without the program path.
HostOptions parseHostOptions(const QStringList& arguments);

// What --help prints, in the language of the moment.
QString hostUsageText();
// What --version prints: "qem_obd (QEM Zoro) 1.0.0".
QString hostVersionText();

// The program needs a window system. On Linux, without a display to talk to
// (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM, no -platform argument),
// Qt would abort: this is what to say instead, and how to run headless.
// Nothing when a display can be reached.
std::optional<QString> missingDisplayText(const QStringList& arguments,
                                          const std::function<QString(const char*)>& environment);
