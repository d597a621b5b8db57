#pragma once

#include "core/link_status.h"
#include "link/adapter_discovery.h"
#include "ui/overlay.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class AppState;
class ChangeNotifier;
class Recorder;
class VehicleConnection;
class BusyIndicator;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class PortRow;

// The window from which the user connects to the car: automatic search first,
// a manual port list on demand, or the demo. Dismissing it never cancels an
// attempt: the connection carries on and its status shows the outcome. Opened
// while a car or the demo is live it shows that link and starts nothing; an
// action that would end a running recording asks first.
class ConnectionDialog : public Overlay {
    Q_OBJECT
public:
    ConnectionDialog(VehicleConnection& connection, const Recorder& recorder, AppState& app,
                     ChangeNotifier& changes, QWidget* host);

    // Shows the dialog; after its first frame it starts an automatic connection,
    // unless a link is live already.
    void start();

    const QList<PortEntry>& ports() const { return m_ports; }
    const std::optional<QString>& selectedPort() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    bool isManualOpen() const { return m_manualOpen; }
    const std::optional<QString>& errorText() const { return m_error; }
    // An action waits for the user to agree to end the recording.
    bool isConfirming() const { return m_confirming.has_value(); }

    void listPorts();
    void selectPort(const QString& name);
    void setManualOpen(bool open);
    void connectAutomatically();
    void connectManually();
    void startDemo();
    // Ends the attempt under way: port closed, status off; the dialog stays.
    void cancelAttempt();
    // The user's answer to the question about the running recording.
    void confirmPending();
    void cancelPending();

    // What is connected now, for a dialog opened over a live link.
    static QString currentLinkText(LinkStatus status, const std::optional<QString>& adapter,
                                   const std::optional<QString>& protocol);

private:
    enum class Action { automatic, manual, demo };

    // Runs `action` now, or asks first when it would end a running recording.
    void request(Action action);
    void run(Action action);
    QCoro::Task<> runAutomatic();
    QCoro::Task<> runManual(QString port);
    QCoro::Task<> runDemo();
    QCoro::Task<> followAttempt();
    void refresh();
    void showElapsed();
    void rebuildPortRows();

    VehicleConnection& m_connection;
    // Whether a new link would end a running recording.
    const Recorder& m_recorder;
    // The last port used, and connecting with the settings' choices.
    AppState& m_app;
    QList<PortEntry> m_ports;
    std::optional<QString> m_selected;
    bool m_busy = false;
    bool m_manualOpen = false;
    std::optional<QString> m_error;
    std::optional<bool> m_toggleShowsOpen;
    std::optional<Action> m_confirming;
    // The user cancelled the attempt: its interruption is no error to show.
    bool m_cancelled = false;

    QLabel* m_title;
    QLabel* m_help;
    QLabel* m_current;
    QFrame* m_confirmFrame;
    QLabel* m_confirmText;
    QPushButton* m_confirmButton;
    QPushButton* m_confirmCancel;
    QPushButton* m_autoButton;
    QPushButton* m_manualToggle;
    QWidget* m_manualSection;
    QScrollArea* m_portScroll;
    QWidget* m_portList;
    QVBoxLayout* m_portLayout;
    QLabel* m_noPorts;
    QList<PortRow*> m_rows;
    QWidget* m_busyRow;
    BusyIndicator* m_busyIndicator;
    QLabel* m_statusLine;
    QLabel* m_elapsed;
    QPushButton* m_cancelButton;
    QFrame* m_errorFrame;
    QLabel* m_errorBox;
    QPushButton* m_refreshButton;
    QPushButton* m_demoButton;
    QPushButton* m_connectButton;
    QTimer* m_clock;
};
