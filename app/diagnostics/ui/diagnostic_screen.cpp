#include "diagnostic_screen.h"

#include "calibration_panel.h"
#include "core/texts.h"
#include "diagnostic_code_card.h"
#include "freeze_frame_panel.h"
#include "misfire_panel.h"
#include "opening_read.h"
#include "readiness_panel.h"
#include "shell/app_controller.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

DiagnosticScreen::DiagnosticScreen(AppController& controller, ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_codes(new DiagnosticCodeCard(controller, shell)),
      m_calibrations(new CalibrationPanel(controller)), m_misfires(new MisfirePanel(controller)),
      m_freezeFrame(new FreezeFramePanel(controller)), m_readiness(new ReadinessPanel(controller.codes())) {
    setObjectName(QStringLiteral("diagnosticScreen"));
    // Codes, readiness monitors and calibration check above (8:8:7), misfire
    // counters and freeze frame below (6:4), the rows 6:5.
    auto* upper = new QHBoxLayout;
    upper->setSpacing(14);
    upper->addWidget(m_codes, 8);
    upper->addWidget(m_readiness, 8);
    upper->addWidget(m_calibrations, 7);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(14);
    lower->addWidget(m_misfires, 6);
    lower->addWidget(m_freezeFrame, 4);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(14);
    rows->addLayout(upper, 6);
    rows->addLayout(lower, 5);
    // Stretch factors share the room only beyond the minimum sizes; start the
    // cards from nothing so the shares hold.
    for (QWidget* card : {static_cast<QWidget*>(m_codes), static_cast<QWidget*>(m_readiness),
                          static_cast<QWidget*>(m_calibrations), static_cast<QWidget*>(m_misfires),
                          static_cast<QWidget*>(m_freezeFrame)})
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    connect(&controller, &AppController::changed, this, &DiagnosticScreen::refresh);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &DiagnosticScreen::refresh);
}

DiagnosticScreen::~DiagnosticScreen() {
    setViewing(false);
}

void DiagnosticScreen::refresh() {
    // A hidden tab catches up when it is shown again.
    if (!isVisible())
        return;
    m_codes->refresh();
    m_calibrations->refresh();
    m_misfires->refresh();
    m_freezeFrame->refresh();
    m_readiness->refresh();
}

void DiagnosticScreen::setViewing(bool on) {
    if (on == m_viewing)
        return;
    m_viewing = on;
    if (on)
        m_controller.live().addMisfireViewer();
    else
        m_controller.live().removeMisfireViewer();
}

void DiagnosticScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    setViewing(true);
    refresh();
    readCodesOnOpening(m_controller, this);
}

void DiagnosticScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        setViewing(false);
}
