#pragma once

#include <QWidget>

class AppController;
class CalibrationPanel;
class DiagnosticCodeCard;
class FreezeFramePanel;
class MisfirePanel;
class ReadinessPanel;
class ShellActions;

// The advanced mode's diagnostic tab: trouble codes, readiness monitors and
// calibration check above, misfire counters and freeze frame below. Opening it with a car and no
// reading yet reads the codes; while it is shown the misfire counters are polled.
class DiagnosticScreen : public QWidget {
    Q_OBJECT
public:
    DiagnosticScreen(AppController& controller, ShellActions& shell, QWidget* parent = nullptr);
    ~DiagnosticScreen() override;

    // Shows the controller's state; called on each of its notifications.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setViewing(bool on);

    AppController& m_controller;
    DiagnosticCodeCard* m_codes;
    CalibrationPanel* m_calibrations;
    MisfirePanel* m_misfires;
    FreezeFramePanel* m_freezeFrame;
    ReadinessPanel* m_readiness;
    bool m_viewing = false;
};
