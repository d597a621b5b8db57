#pragma once

#include <QCoroTask>
#include <QPushButton>
#include <optional>

class AppController;
class ShellActions;

// The top bar's REC button (advanced mode): starts a recording of the selected
// profile, or stops the running one and points to the LOGS tab. Unlike the
// recording pane it neither stores the contact fields nor checks the profile's VIN.
class RecButton : public QPushButton {
    Q_OBJECT
public:
    RecButton(AppController& controller, ShellActions& shell, QWidget* parent = nullptr);

    void refresh();

private:
    QCoro::Task<> toggle();

    AppController& m_controller;
    ShellActions& m_shell;
    std::optional<bool> m_styledRecording;
};
