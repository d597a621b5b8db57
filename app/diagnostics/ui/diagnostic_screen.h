#pragma once

#include <QWidget>

class AccountSession;
class CalibrationPanel;
class ChangeNotifier;
class CodeReadings;
class DiagnosticCodeCard;
class FreezeFramePanel;
class LiveState;
class MisfirePanel;
class QGridLayout;
class ReadinessPanel;
class ShellActions;
class TunedVehicles;
class VehicleConnection;

// The advanced mode's diagnostic tab: trouble codes, readiness monitors and
// calibration check above, misfire counters and freeze frame below. Opening it with a car and no
// reading yet reads the codes; while it is shown the misfire counters are polled.
class DiagnosticScreen : public QWidget {
    Q_OBJECT
public:
    DiagnosticScreen(LiveState& live, const VehicleConnection& connection, CodeReadings& readings,
                     const TunedVehicles& tuned, const AccountSession& account, ChangeNotifier& changes,
                     ShellActions& shell, QWidget* parent = nullptr);
    ~DiagnosticScreen() override;

    // Shows what the cards show; called on each change notification.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setViewing(bool on);
    // Without a freeze frame to show, the upper row grows (within reason) until
    // the code list shows every code.
    void shareRows();

    LiveState& m_live;
    const VehicleConnection& m_connection;
    CodeReadings& m_readings;
    DiagnosticCodeCard* m_codes;
    CalibrationPanel* m_calibrations;
    MisfirePanel* m_misfires;
    FreezeFramePanel* m_freezeFrame;
    ReadinessPanel* m_readiness;
    bool m_viewing = false;
    QGridLayout* m_grid;
};
