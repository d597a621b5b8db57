#include "send_log.h"

#include "cloud/backend_client.h"
#include "core/detached.h"
#include "recording/delivery.h"
#include "send_report_dialog.h"
#include "ui/shell_actions.h"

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

QCoro::Task<> deliverAndTell(Delivery* delivery, NoticeTarget target, QPointer<QWidget> from, LogInfo log,
                             QString message, SendLogFinished finished) {
    QCoro::Task<DeliveryOutcome> delivering = delivery->deliverLog(log, message);
    std::optional<DeliveryOutcome> outcome;
    std::optional<QString> busy;
    try {
        outcome = co_await std::move(delivering);
    } catch (const AppError& e) {
        // Already on its way, or not a whole log: nothing left.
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

void sendLog(Delivery& delivery, const BackendClient& backend, ShellActions& shell, const LogInfo& log,
             QWidget* from, SendLogFinished finished) {
    if (!backend.isUsable()) {
        runDetached(
            deliverAndTell(&delivery, NoticeTarget(shell), from, log, QString(), std::move(finished)));
        return;
    }
    // The window holds the dialog, so that what the user is typing stays
    // when the list of logs is rebuilt under it.
    auto* dialog = new SendReportDialog(from->window());
    QObject::connect(dialog, &Overlay::accepted, dialog,
                     [delivery = &delivery, target = NoticeTarget(shell), from = QPointer<QWidget>(from), log,
                      dialog, finished] {
                         runDetached(
                             deliverAndTell(delivery, target, from, log, dialog->message(), finished));
                     });
    QObject::connect(dialog, &Overlay::rejected, dialog, [from = QPointer<QWidget>(from), finished] {
        if (from && finished)
            finished(std::nullopt);
    });
    dialog->open();
}
