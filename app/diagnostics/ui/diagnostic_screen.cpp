#include "diagnostic_screen.h"

#include "calibration_panel.h"
#include "core/change_notifier.h"
#include "core/texts.h"
#include "diagnostic_code_card.h"
#include "diagnostics/live_state.h"
#include "freeze_frame_panel.h"
#include "misfire_panel.h"
#include "opening_read.h"
#include "readiness_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>

DiagnosticScreen::DiagnosticScreen(LiveState& live, const VehicleConnection& connection,
                                   CodeReadings& readings, const TunedVehicles& tuned,
                                   const AccountSession& account, ChangeNotifier& changes,
                                   ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_live(live), m_connection(connection), m_readings(readings),
      m_codes(new DiagnosticCodeCard(readings, connection, shell)),
      m_calibrations(new CalibrationPanel(connection, tuned, account)),
      m_misfires(new MisfirePanel(live, connection)), m_freezeFrame(new FreezeFramePanel(readings)),
      m_readiness(new ReadinessPanel(readings)) {
    setObjectName(QStringLiteral("diagnosticScreen"));
    // Codes, readiness monitors and calibration check above (25:20:19: at
    // 1280 px six codes still fit in the room the row may take, and the
    // monitor table keeps its columns), misfire counters and freeze frame
    // below (6:4), the rows 6:5. The rows are a grid's so the upper one can
    // be given a minimum height.
    auto* upper = new QHBoxLayout;
    upper->setSpacing(14);
    upper->addWidget(m_codes, 25);
    upper->addWidget(m_readiness, 20);
    upper->addWidget(m_calibrations, 19);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(14);
    lower->addWidget(m_misfires, 6);
    lower->addWidget(m_freezeFrame, 4);
    auto* grid = new QGridLayout(this);
    m_grid = grid;
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(14);
    grid->addLayout(upper, 0, 0);
    grid->addLayout(lower, 1, 0);
    grid->setRowStretch(0, 6);
    grid->setRowStretch(1, 5);
    // Stretch factors share the room only beyond the minimum sizes; start the
    // cards from nothing so the shares hold.
    for (QWidget* card : {static_cast<QWidget*>(m_codes), static_cast<QWidget*>(m_readiness),
                          static_cast<QWidget*>(m_calibrations), static_cast<QWidget*>(m_misfires),
                          static_cast<QWidget*>(m_freezeFrame)})
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    connect(&changes, &ChangeNotifier::changed, this, &DiagnosticScreen::refresh);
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
    shareRows();
}

void DiagnosticScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shareRows();
}

void DiagnosticScreen::shareRows() {
    // The upper row may take up to this share of the height: the misfire
    // counters below keep room for their cells.
    constexpr double kMostForCodes = 0.72;
    const QMargins margins = m_grid->contentsMargins();
    const int usable = height() - margins.top() - margins.bottom() - m_grid->verticalSpacing();
    int wanted = 0;
    const std::optional<int> shortfall = m_codes->listShortfall();
    if (shortfall && !m_freezeFrame->showsFrame()) {
        // A list that fits exactly keeps the room it was given: releasing it
        // would only make it short again at the next layout.
        wanted = *shortfall == 0 ? m_grid->rowMinimumHeight(0) : m_codes->height() + *shortfall;
        wanted = std::clamp(wanted, 0, int(usable * kMostForCodes));
    }
    if (wanted != m_grid->rowMinimumHeight(0))
        m_grid->setRowMinimumHeight(0, wanted);
}

void DiagnosticScreen::setViewing(bool on) {
    if (on == m_viewing)
        return;
    m_viewing = on;
    if (on)
        m_live.addMisfireViewer();
    else
        m_live.removeMisfireViewer();
}

void DiagnosticScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    setViewing(true);
    refresh();
    readCodesOnOpening(m_readings, m_connection, this);
}

void DiagnosticScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        setViewing(false);
}
