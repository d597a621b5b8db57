#include "clear_codes_dialog.h"

#include "code_widgets.h"
#include "connection/code_readings.h"
#include "core/detached.h"
#include "core/texts.h"
#include "diagnostics/readiness.h"
#include "ui/buttons.h"
#include "ui/overlay.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr int kPanelWidth = 520;

// The five warnings, with the monitors a clear would reset after the third
// when the last reading had some complete.
QString warnings(const QString& resetMonitors) {
    QStringList lines{
        tr(QStringLiteral("• Moteur à l'ARRÊT, contact mis."), QStringLiteral("• Engine OFF, ignition ON.")),
        tr(QStringLiteral("• Efface les codes mémorisés et en attente de tous les calculateurs, l'arrêt sur "
                          "image et les compteurs de ratés."),
           QStringLiteral("• Clears the stored and pending codes of every module, the freeze frame and the "
                          "misfire counters.")),
        tr(QStringLiteral("• Remet à zéro les moniteurs antipollution : il faudra rouler avant un contrôle "
                          "technique."),
           QStringLiteral("• Resets the emissions monitors: you will need to drive before an inspection.")),
        tr(QStringLiteral("• Les codes « permanents » ne s'effacent qu'une fois le défaut réparé et vérifié "
                          "par le calculateur."),
           QStringLiteral("• “Permanent” codes only clear once the fault is repaired and verified by the "
                          "module.")),
        tr(QStringLiteral("• Si le défaut est toujours là, le code reviendra."),
           QStringLiteral("• If the fault is still there, the code will come back.")),
    };
    if (!resetMonitors.isEmpty())
        lines.insert(3, resetMonitors);
    return lines.join(u'\n');
}

// Pointers by value: a coroutine must not hold references past its first wait.
QCoro::Task<> clearAndReport(CodeReadings* readings, ShellActions* shell, QPointer<QWidget> screen) {
    const bool ok = co_await readings->clear();
    // Screens go before the objects they show: a screen still there means the readings are too.
    if (!screen || !screen->isVisible())
        co_return;
    const QString text = ok ? tr(QStringLiteral("Codes effacés."), QStringLiteral("Codes cleared."))
                            : readings->message().value_or(tr(QStringLiteral("Effacement refusé."),
                                                              QStringLiteral("Clearing refused.")));
    shell->showNotice(text, 4s);
}

} // namespace

Overlay* clearWithConfirmation(CodeReadings& readings, ShellActions& shell, QWidget* screen) {
    // The window holds it, so that the backdrop dims all of it.
    auto* dialog = new Overlay(screen->window(), kPanelWidth);
    dialog->setObjectName(QStringLiteral("clearCodesDialog"));
    const QString title =
        tr(QStringLiteral("Effacer les codes défaut ?"), QStringLiteral("Clear the trouble codes?"));
    dialog->setWindowTitle(title);

    QVBoxLayout* layout = dialog->panelLayout();
    auto* heading = codeui::label(QStringLiteral("clearDialogTitle"), theme::titleFont(12), theme::text);
    heading->setText(title);
    layout->addWidget(heading);
    auto* body = codeui::label(QStringLiteral("clearDialogBody"), theme::bodyFont(12), theme::text, true);
    const std::optional<TroubleCodeScan>& scan = readings.lastScan();
    body->setText(
        warnings(resetMonitorsLine(summarizeReadiness(scan ? scan->readiness : QList<ModuleReadiness>()))));
    body->setMinimumWidth(440);
    layout->addWidget(body);

    auto* cancel = buttons::flat(tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    cancel->setObjectName(QStringLiteral("cancelClearButton"));
    auto* confirm =
        buttons::filled(tr(QStringLiteral("EFFACER"), QStringLiteral("CLEAR")), Icon::sweep, theme::alert);
    confirm->setObjectName(QStringLiteral("confirmClearButton"));
    dialog->addAnswers(cancel, confirm);

    QObject::connect(dialog, &Overlay::accepted, dialog,
                     [readings = &readings, shell = &shell, target = QPointer<QWidget>(screen)] {
                         runDetached(clearAndReport(readings, shell, target));
                     });
    dialog->fitPanel();
    dialog->open();
    return dialog;
}
