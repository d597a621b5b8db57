#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class Overlay;
class QLabel;
class QPushButton;
class Recorder;
class ShellActions;

// Shown while drives whose log could not be written (a full disk, a folder
// that vanished) wait in memory: why, and the two ways out the failure
// message offers: try again in the Logs folder, or save into another folder.
// Hidden otherwise. Call refresh() on each change notification.
class UnsavedDrivesBanner : public QFrame {
    Q_OBJECT
public:
    UnsavedDrivesBanner(Recorder& recorder, ShellActions& shell, QWidget* parent = nullptr);

    void refresh();

private:
    void chooseFolder();
    QCoro::Task<> save(std::optional<QString> folder);

    Recorder& m_recorder;
    ShellActions& m_shell;
    QLabel* m_title;
    QLabel* m_reason;
    QPushButton* m_retry;
    QPushButton* m_elsewhere;
};

// Asks before the window closes with drives that could not be saved: STAY
// keeps the window (and the drives, for the banner's two ways out), QUIT
// loses them. A panel over the dimmed `host`, without a nested event loop;
// deletes itself once closed. `quit` runs on QUIT. Its buttons are named
// "stayButton" and "quitAnywayButton".
Overlay* askBeforeLosingDrives(const Recorder& recorder, QWidget* host, std::function<void()> quit);
