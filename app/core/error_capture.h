#pragma once

#include <QString>
#include <functional>

// Every error that nothing else handled ends here: it is written to erreurs.txt
// (a repeated one is counted, see ErrorJournal) and handed to the reporter (the
// controller sends it to the shop's backend). The capture never throws and the
// program keeps running.

using ErrorReporter = std::function<void(const QString& error, const QString& stack)>;

// Installs the process-wide hooks (termination handler) once.
void installErrorHooks();

// The reporter that runs after the journal entry; an empty one removes it.
void setErrorReporter(ErrorReporter reporter);

void captureError(const QString& error, const QString& stack) noexcept;

// Captures the exception being handled (call from a catch block). `where` is
// printed with the console report.
void captureCurrentException(const char* where) noexcept;

// Runs `deliver` (an event delivery); an exception escaping from it is captured
// instead of unwinding through the event loop.
template <typename Deliver> bool deliverGuarded(Deliver&& deliver) noexcept {
    try {
        return deliver();
    } catch (...) {
        captureCurrentException("event handler");
        return false;
    }
}
