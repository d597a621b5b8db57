#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

// The tool's two channels: results as JSON on stdout, everything meant for
// the person (progress, errors, questions) on stderr.

// One JSON value and a line feed; `pretty` indents it, otherwise one line.
void writeJson(const ordered_json& value, bool pretty);
void writeText(const QString& text);
void printMessage(const QString& text);

// A line typed on stdin without its line end; nothing at end of input.
std::optional<QString> readAnswer();

// Ctrl+C (and SIGTERM or SIGHUP where they exist; on Windows the console
// closed, a logoff or a shutdown) asks the running command to finish
// normally; a second signal ends the process at once.
void catchInterrupt();
bool interruptRequested();
