#pragma once

#include "link/adapter_discovery.h"
#include "ui/overlay.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class AppState;
class ChangeNotifier;
class VehicleConnection;
class BusyIndicator;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class PortRow;

// The window from which the user connects to the car: automatic search first,
// a manual port list on demand, or the demo. Dismissing it never cancels an
// attempt: the connection carries on and its status shows the outcome.
class ConnectionDialog : public Overlay {
    Q_OBJECT
public:
    ConnectionDialog(VehicleConnection& connection, AppState& app, ChangeNotifier& changes, QWidget* host);

    // Shows the dialog; after its first frame it starts an automatic connection.
    void start();

    const QList<PortEntry>& ports() const { return m_ports; }
    const std::optional<QString>& selectedPort() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    bool isManualOpen() const { return m_manualOpen; }
    const std::optional<QString>& errorText() const { return m_error; }

    void listPorts();
    void selectPort(const QString& name);
    void setManualOpen(bool open);
    void connectAutomatically();
    void connectManually();
    void startDemo();

private:
    QCoro::Task<> runAutomatic();
    QCoro::Task<> runManual(QString port);
    QCoro::Task<> runDemo();
    QCoro::Task<> followAttempt();
    void refresh();
    void rebuildPortRows();

    VehicleConnection& m_connection;
    // The last port used, and connecting with the settings' choices.
    AppState& m_app;
    QList<PortEntry> m_ports;
    std::optional<QString> m_selected;
    bool m_busy = false;
    bool m_manualOpen = false;
    std::optional<QString> m_error;
    std::optional<bool> m_toggleShowsOpen;

    QLabel* m_title;
    QLabel* m_help;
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
    QFrame* m_errorFrame;
    QLabel* m_errorBox;
    QPushButton* m_refreshButton;
    QPushButton* m_demoButton;
    QPushButton* m_connectButton;
};
