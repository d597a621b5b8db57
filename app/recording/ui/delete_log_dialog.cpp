#include "delete_log_dialog.h"

#include "core/texts.h"
#include "recording/log_store.h"
#include "recording/recording_texts.h"
#include "recording_ui.h"
#include "ui/buttons.h"
#include "ui/overlay.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 480;
} // namespace

Overlay* deleteWithConfirmation(LogStore& logs, const LogInfo& log, QWidget* parent) {
    auto* dialog = new Overlay(parent->window(), kPanelWidth);
    dialog->setObjectName(QStringLiteral("deleteLogDialog"));
    const QString title = ::tr(QStringLiteral("Supprimer ce log ?"), QStringLiteral("Delete this log?"));
    dialog->setWindowTitle(title);

    QVBoxLayout* layout = dialog->panelLayout();
    layout->setSpacing(12);
    auto* heading =
        recordingui::label(QStringLiteral("deleteDialogTitle"), theme::titleFont(12), theme::text);
    heading->setText(title);
    layout->addWidget(heading);
    auto* name = recordingui::label(QStringLiteral("deleteDialogLog"), theme::bodyFont(13, QFont::DemiBold),
                                    theme::text, true);
    name->setText(
        QStringLiteral("%1 — %2 — %3").arg(log.profile, logDateText(log.date), durationText(log.durationS)));
    layout->addWidget(name);
    auto* warning =
        recordingui::label(QStringLiteral("deleteDialogBody"), theme::bodyFont(12), theme::muted, true);
    warning->setText(
        log.sent ? ::tr(QStringLiteral("Le fichier sera effacé de ce PC."),
                        QStringLiteral("The file will be erased from this PC."))
                 : ::tr(QStringLiteral("Ce log n'a pas été envoyé à QEM : il sera perdu pour de bon."),
                        QStringLiteral("This log has not been sent to QEM: it will be lost for good.")));
    layout->addWidget(warning);

    auto* cancel = buttons::flat(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    auto* confirm = buttons::filled(::tr(QStringLiteral("SUPPRIMER"), QStringLiteral("DELETE")), Icon::trash,
                                    theme::alert);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    dialog->addAnswers(cancel, confirm);
    dialog->fitPanel();

    QObject::connect(dialog, &Overlay::accepted, dialog, [logs = &logs, log] { logs->deleteLog(log); });
    dialog->open();
    return dialog;
}
