#include "send_log.h"

#include "cloud/backend_client.h"
#include "core/detached.h"
#include "send_report_dialog.h"
#include "shell/app_controller.h"
#include "ui/shell_actions.h"

#include <QDesktopServices>
#include <QPointer>

namespace {

// The shell the notice goes to, watched when it is a QObject (the main
// shell): it outlives the card or pane that asked, which any change of the
// list rebuilds, but not a change of account.
struct NoticeTarget {
    ShellActions* shell;
    QPointer<QObject> watched;
    bool isObject;

    explicit NoticeTarget(ShellActions& target)
        : shell(&target), watched(dynamic_cast<QObject*>(&target)), isObject(watched != nullptr) {}
    ShellActions* get() const { return !isObject || watched ? shell : nullptr; }
};

QCoro::Task<> deliverAndTell(AppController* controller, NoticeTarget target, QPointer<QWidget> from,
                             LogInfo log, QString message, SendLogFinished finished) {
    // The window hands mailto: addresses to the desktop's URL launcher.
    controller->delivery().setAddressOpener(&QDesktopServices::openUrl);
    QCoro::Task<DeliveryOutcome> delivering = controller->delivery().deliverLog(log, message);
    std::optional<DeliveryOutcome> outcome;
    std::optional<QString> busy;
    try {
        outcome = co_await std::move(delivering);
    } catch (const DeliveryBusyError& e) {
        busy = e.message();
    }
    // Said even when the card that asked was rebuilt meanwhile: the user
    // must learn how the log went, or that it is to be attached by hand.
    if (ShellActions* shell = target.get()) {
        if (busy)
            shell->showNotice(*busy);
        if (outcome)
            if (const std::optional<DeliveryNotice> notice = deliveryNotice(*outcome))
                shell->showNotice(notice->text, notice->duration);
    }
    if (from && finished)
        finished(outcome);
}

} // namespace

void sendLog(AppController& controller, ShellActions& shell, const LogInfo& log, QWidget* from,
             SendLogFinished finished) {
    if (!controller.backend().isUsable()) {
        runDetached(
            deliverAndTell(&controller, NoticeTarget(shell), from, log, QString(), std::move(finished)));
        return;
    }
    // The window holds the dialog, so that what the user is typing stays
    // when the list of logs is rebuilt under it.
    auto* dialog = new SendReportDialog(from->window());
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [controller = &controller, target = NoticeTarget(shell), from = QPointer<QWidget>(from),
                      log, dialog, finished] {
                         runDetached(
                             deliverAndTell(controller, target, from, log, dialog->message(), finished));
                     });
    QObject::connect(dialog, &QDialog::rejected, dialog, [from = QPointer<QWidget>(from), finished] {
        if (from && finished)
            finished(std::nullopt);
    });
    dialog->open();
}
