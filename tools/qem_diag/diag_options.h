#pragma once

#include "diagnostics/signal_table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class DiagCommand {
    ports,
    detect,
    info,
    live,
    codes,
    clear,
    formula,
    profiles,
    record,
    logs,
    vehicle,
    account,
    send,
    inbox
};

enum class AccountAction { login, status, logout };

// What one run of qem_diag does.
struct DiagOptions {
    DiagCommand command = DiagCommand::ports;
    QString language;                  // "fr" or "en", already applied
    std::optional<QString> port;       // --port; neither this nor demo: automatic detection
    bool demo = false;                 // --demo
    std::optional<double> seconds;     // live: nothing means until interrupted; record: required
    QList<Sig> signalFilter;           // live: empty means every supported signal
    std::optional<QString> replayLog;  // live --replay LOG: a recorded drive instead of a car
    std::optional<QString> keyFile;    // live --key PEM: the shop's private key for a sealed log
    double replaySpeed = 1;            // live --speed N: times the drive's pace; 0 as fast as possible
    bool yes = false;                  // clear: no confirmation asked
    QString formula;                   // formula: the formula to evaluate…
    QByteArray replyBytes;             // …on these bytes
    std::optional<QString> importFile; // profiles import FILE
    std::optional<QString> profileId;  // record: the profile to record (default: the selected one)
    std::optional<QString> marker;     // record: a marker placed halfway
    std::optional<QString> folder;     // record: where the log goes instead of Logs
    QString vin;                       // vehicle: 17 characters of [0-9A-Z]
    bool recalls = false;              // vehicle --recalls
    bool shop = false;                 // vehicle --shop
    AccountAction accountAction = AccountAction::status; // account login|status|logout
    std::optional<QString> email;                        // account login: --email
    bool passwordStdin = false;       // account login: the password is the first line of stdin
    QString logFile;                  // send: the saved log, its path or its file name in Logs
    QString message;                  // send: --message, the description of the problem
    QString inboxStatus;              // inbox: --status, only the reports of this status
    std::optional<qint64> downloadId; // inbox: --download ID
    QString outFolder;                // inbox: --out FOLDER, where the downloaded log is copied
};

// The command line read: options to run, a help text for stdout, or a usage
// error for stderr (exactly one of them).
struct ParsedCommandLine {
    std::optional<DiagOptions> options;
    QString help;
    QString error;
};

// `arguments` without the program name. The language is --lang, else the one
// `storedLanguage` gives (asked only then); it is applied before any text is
// chosen, so help and errors are in it.
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const std::function<QString()>& storedLanguage);
