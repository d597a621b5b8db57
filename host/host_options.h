#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// What the host takes from the command line for itself; everything else is
// handed on to the application module, in order.
struct HostOptions {
    std::optional<QString> screenshotPath;
    // Time the program runs after its first frame before the screenshot.
    std::chrono::milliseconds screenshotDelay{800};
    // A fixed window size instead of the maximised window (documentation, screenshots).
    std::optional<QSize> windowSize;
    QStringList moduleArguments;
    QString error; // not empty when the command line is unusable
};

// `arguments` without the program path.
HostOptions parseHostOptions(const QStringList& arguments);
