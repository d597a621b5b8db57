#pragma once

// elm327_sim's command line: the scenario file, flags that override its keys,
// and the help text.

#include "scenario.h"

#include <QString>
#include <QStringList>

namespace elmsim {

struct Options {
    Json scenario = Json::object(); // the file's keys with the flags merged in
    bool untilStdinCloses = false;
    QByteArray linkPath; // --link PATH
    bool verbose = false;
    bool reportFaults = false;
    bool check = false;
    bool help = false;
};

// `args` without the program name. Throws ScenarioError on a bad flag or file.
Options parseCommandLine(const QStringList& args);

QString helpText();

} // namespace elmsim
