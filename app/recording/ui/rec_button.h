#pragma once

#include <QCoroTask>
#include <QPushButton>
#include <optional>

class ProfileStore;
class Recorder;
class ShellActions;
class VehicleConnection;

// The top bar's REC button (advanced mode): starts a recording of the selected
// profile, or stops the running one and points to the LOGS tab. Unlike the
// recording pane it neither stores the contact fields nor checks the profile's VIN.
class RecButton : public QPushButton {
    Q_OBJECT
public:
    RecButton(Recorder& recorder, const ProfileStore& profiles, const VehicleConnection& connection,
              ShellActions& shell, QWidget* parent = nullptr);

    void refresh();

private:
    QCoro::Task<> toggle();

    Recorder& m_recorder;
    const ProfileStore& m_profiles;
    const VehicleConnection& m_connection;
    ShellActions& m_shell;
    std::optional<bool> m_styledRecording;
};
