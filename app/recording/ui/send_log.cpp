#include "send_log.h"

#include "cloud/backend_client.h"
#include "core/detached.h"
#include "recording/delivery.h"
#include "send_report_dialog.h"
#include "ui/shell_actions.h"

#include <QPointer>

namespace {

QCoro::Task<> deliverAndTell(Delivery* delivery, ShellActions* shell, QPointer<QWidget> from, LogInfo log,
                             QString message, SendLogFinished finished) {
    QCoro::Task<DeliveryOutcome> delivering = delivery->deliverLog(log, message);
    std::optional<DeliveryOutcome> outcome;
    try {
        outcome = co_await std::move(delivering);
    } catch (const DeliveryBusyError& e) {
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

void sendLog(Delivery& delivery, const BackendClient& backend, ShellActions& shell, const LogInfo& log,
             QWidget* from, SendLogFinished finished) {
    if (!backend.isUsable()) {
        runDetached(deliverAndTell(&delivery, &shell, from, log, QString(), std::move(finished)));
        return;
    }
    auto* dialog = new SendReportDialog(from);
    QObject::connect(dialog, &QDialog::accepted, from,
                     [delivery = &delivery, shell = &shell, from, log, dialog, finished] {
                         runDetached(deliverAndTell(delivery, shell, from, log, dialog->message(), finished));
                     });
    QObject::connect(dialog, &QDialog::rejected, from, [finished] {
        if (finished)
            finished(std::nullopt);
    });
    dialog->open();
}
