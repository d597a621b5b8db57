#pragma once

#include <QWidget>

class AppController;
class ProfilesPane;
class RecordingPane;
class SavedLogsPane;
class ShellActions;

// The LOGS tab: log profiles, the recording pane and the saved logs, side by
// side in the proportions 4 : 5 : 4, rebuilt on each notification of the
// controller while on show.
class LogsScreen : public QWidget {
    Q_OBJECT
public:
    LogsScreen(AppController& controller, ShellActions& shell, QWidget* parent = nullptr);

    ProfilesPane* profilesPane() const { return m_profiles; }
    RecordingPane* recordingPane() const { return m_recording; }
    SavedLogsPane* savedLogsPane() const { return m_saved; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppController& m_controller;
    ProfilesPane* m_profiles;
    RecordingPane* m_recording;
    SavedLogsPane* m_saved;
};
