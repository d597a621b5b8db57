#include "send_log.h"

#include "cloud/backend_client.h"
#include "core/detached.h"
#include "send_report_dialog.h"
#include "shell/app_controller.h"
#include "ui/shell_actions.h"

#include <QDesktopServices>
#include <QPointer>

namespace {

QCoro::Task<> deliverAndTell(AppController* controller, ShellActions* shell, QPointer<QWidget> from,
                             LogInfo log, QString message, SendLogFinished finished) {
    // The window hands mailto: addresses to the desktop's URL launcher.
    controller->delivery().setAddressOpener(&QDesktopServices::openUrl);
    QCoro::Task<DeliveryOutcome> delivering = controller->delivery().deliverLog(log, message);
    std::optional<DeliveryOutcome> outcome;
    try {
        outcome = co_await std::move(delivering);
    } catch (const AppError& e) {
        // Already on its way, or not a whole log: nothing left.
        // The widget that asked lives inside the shell: both are there or neither.
        if (from)
            shell->showNotice(e.message());
    }
    if (!from)
        co_return;
    if (outcome)
        if (const std::optional<DeliveryNotice> notice = deliveryNotice(*outcome))
            shell->showNotice(notice->text, notice->duration);
    if (finished)
        finished(outcome);
}

} // namespace

void sendLog(AppController& controller, ShellActions& shell, const LogInfo& log, QWidget* from,
             SendLogFinished finished) {
    if (!controller.backend().isUsable()) {
        runDetached(deliverAndTell(&controller, &shell, from, log, QString(), std::move(finished)));
        return;
    }
    auto* dialog = new SendReportDialog(from);
    QObject::connect(dialog, &QDialog::accepted, from,
                     [controller = &controller, shell = &shell, from, log, dialog, finished] {
                         runDetached(
                             deliverAndTell(controller, shell, from, log, dialog->message(), finished));
                     });
    QObject::connect(dialog, &QDialog::rejected, from, [finished] {
        if (finished)
            finished(std::nullopt);
    });
    dialog->open();
}
