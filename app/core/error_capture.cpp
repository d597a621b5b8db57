#include "error_capture.h"

#include "app_error.h"
#include "error_journal.h"
#include "logging.h"
#include "stack_trace.h"

#include <cstdlib>
#include <exception>

namespace {

ErrorReporter& reporter() {
    static ErrorReporter instance;
    return instance;
}

struct Described {
    QString text;
    QString stack;
};

Described describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return {e.message(), e.stackTrace()};
    } catch (const std::exception& e) {
        return {QString::fromLocal8Bit(e.what()), currentStackTrace(2)};
    } catch (...) {
        return {QStringLiteral("exception inconnue"), currentStackTrace(2)};
    }
}

[[noreturn]] void onTerminate() {
    const std::exception_ptr error = std::current_exception();
    const Described d =
        error ? describe(error) : Described{QStringLiteral("terminaison anormale"), currentStackTrace(1)};
    appendError(d.text, d.stack);
    finishErrorJournal();
    std::abort();
}

} // namespace

void installErrorHooks() {
    static const bool installed = [] {
        std::set_terminate(onTerminate);
        return true;
    }();
    Q_UNUSED(installed);
}

void setErrorReporter(ErrorReporter next) {
    reporter() = std::move(next);
}

void captureError(const QString& error, const QString& stack) noexcept {
    try {
        appendError(error, stack);
    } catch (...) {
        // The journal is best effort; the report below still goes out.
    }
    try {
        if (reporter())
            reporter()(error, stack);
    } catch (...) {
        qCWarning(lcCore) << "error reporter failed";
    }
}

void captureCurrentException(const char* where) noexcept {
    try {
        const Described d = describe(std::current_exception());
        qCCritical(lcCore).noquote() << "uncaught error in" << where << ":" << d.text;
        captureError(d.text, d.stack);
    } catch (...) {
        // Nothing sensible is left to do; never let the capture itself throw.
    }
}
