#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// "--open-log FILE [--key PEM]" (or "--open-log=FILE", "--key=PEM") among the
// program's arguments: a log to review at start, with the shop's key for it.
struct OpenLogRequest {
    QString path;
    std::optional<QString> keyPath;
    bool operator==(const OpenLogRequest&) const = default;
};

// Nothing when no log is named: "--open-log" without a file (a desktop
// entry started with no file) opens nothing.
std::optional<OpenLogRequest> openLogRequest(const QStringList& arguments);
