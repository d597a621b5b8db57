// qem_diag: the program's adapter detection, connection, live data and trouble
// codes without a window, for shop staff, scripts and bug reports.

#include "console.h"
#include "core/app_error.h"
#include "core/error_capture.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "diag_commands.h"
#include "diag_options.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace {

// An exception thrown by an event handler is captured instead of tearing the
// event loop down.
class GuardedCoreApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        return deliverGuarded([&] { return QCoreApplication::notify(receiver, event); });
    }
};

QCoro::Task<> runThenExit(DiagOptions options) {
    int code = kExitFailure;
    try {
        QCoro::Task<int> running = runCommand(options);
        code = co_await std::move(running);
    } catch (const AppError& e) {
        printMessage(e.message());
    } catch (...) {
        captureCurrentException("qem_diag");
        printMessage(tr(QStringLiteral("Erreur inattendue : voir erreurs.txt dans le dossier de données."),
                        QStringLiteral("Unexpected error: see erreurs.txt in the data folder.")));
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("QEM Zoro"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("QEM Zezidevevav"));
    GuardedCoreApplication app(argc, argv);
    // Log chatter would mix with the progress messages; QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qem.*.debug=false\nqem.*.info=false"));
    installErrorHooks();

    const ParsedCommandLine parsed =
        parseCommandLine(app.arguments().mid(1), [] { return loadSettings().language; });
    if (!parsed.error.isEmpty()) {
        printMessage(QStringLiteral("qem_diag: ") + parsed.error);
        printMessage(tr(QStringLiteral("« qem_diag --help » explique les commandes."),
                        QStringLiteral("“qem_diag --help” explains the commands.")));
        return kExitUsage;
    }
    if (!parsed.options) {
        writeText(parsed.help);
        return kExitSuccess;
    }
    // Started from the event loop, so that exit() always finds a loop to end.
    QTimer::singleShot(0, &app, [options = *parsed.options] { runThenExit(options); });
    return app.exec();
}
