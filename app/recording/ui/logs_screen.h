#pragma once

#include "recording_objects.h"

#include <QWidget>

class AppState;
class ProfilesPane;
class RecordingPane;
class SavedLogsPane;
class ShellActions;

// The LOGS tab: log profiles, the recording pane and the saved logs, side by
// side in the proportions 4 : 5 : 4, rebuilt on each change
// notification while on show.
class LogsScreen : public QWidget {
    Q_OBJECT
public:
    LogsScreen(const RecordingObjects& objects, ShellActions& shell, QWidget* parent = nullptr);

    ProfilesPane* profilesPane() const { return m_profiles; }
    RecordingPane* recordingPane() const { return m_recording; }
    SavedLogsPane* savedLogsPane() const { return m_saved; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& m_app;
    ProfilesPane* m_profiles;
    RecordingPane* m_recording;
    SavedLogsPane* m_saved;
};
