#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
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
    QStringList moduleArguments;
    QString error; // not empty when the command line is unusable
};

// `arguments` without the program path.
HostOptions parseHostOptions(const QStringList& arguments);
