#include "demo_confirmation.h"

#include "connection/vehicle_connection.h"
#include "core/detached.h"
#include "core/texts.h"
#include "recording/recorder.h"
#include "ui/buttons.h"
#include "ui/overlay.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 480;
} // namespace

QString demoEndsRecordingText() {
    return ::tr(QStringLiteral("Un enregistrement est en cours : le mode démo l'arrête (le trajet est "
                               "sauvegardé)."),
                QStringLiteral("A recording is running: demo mode ends it (the drive is saved)."));
}

QString stopAndGoOnText() {
    return ::tr(QStringLiteral("ARRÊTER ET CONTINUER"), QStringLiteral("STOP AND GO ON"));
}

Overlay* startDemoAskingFirst(VehicleConnection& connection, const Recorder& recorder, QWidget* from) {
    if (!recorder.isRecording()) {
        runDetached(connection.startDemo());
        return nullptr;
    }
    auto* dialog = new Overlay(from->window(), kPanelWidth);
    dialog->setObjectName(QStringLiteral("demoConfirmDialog"));
    QVBoxLayout* layout = dialog->panelLayout();
    auto* text = new QLabel(demoEndsRecordingText());
    text->setObjectName(QStringLiteral("confirmText"));
    text->setWordWrap(true);
    text->setFont(theme::bodyFont(12.5, QFont::DemiBold));
    text->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    layout->addWidget(text);

    auto* cancel = buttons::flat(::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("confirmCancelButton"));
    auto* confirm = buttons::filled(stopAndGoOnText(), std::nullopt, theme::warning);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    dialog->addAnswers(cancel, confirm);
    dialog->fitPanel();
    // Going on stays a deliberate click.
    dialog->setDefaultButton(cancel);

    QObject::connect(dialog, &Overlay::accepted, dialog,
                     [connection = &connection] { runDetached(connection->startDemo()); });
    dialog->open();
    return dialog;
}
