#pragma once

#include "shell/startup_sequence.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class AppController;
class Overlay;
class MainShell;
class SignInScreen;
class StartupGate;

// The window's content. It creates the controller and owns it for the life of
// the window; the start-up gate inside chooses what the window shows. It
// follows the program-wide language and has every screen choose its texts
// again when the language changes.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(const QStringList& arguments, StartupSequence::Timings timings = {},
                      QWidget* parent = nullptr);
    ~RootView() override;

    AppController& controller() { return *m_controller; }
    StartupGate& gate() { return *m_gate; }
    QWidget* mainArea() const;
    MainShell* shell() const;
    SignInScreen* signInScreen() const;

    // The session is ending (shutdown, logout, a termination signal): a
    // running recording and the drives kept after a failed save are written
    // now, and a later close no longer asks, since nobody is there to answer.
    void endSession();

protected:
    // Closing writes a running recording and the drives kept after a failed
    // save; when some still cannot be written, the window stays open and asks.
    void closeEvent(QCloseEvent* event) override;

signals:
    // Screens re-evaluate their texts on this signal.
    void retranslate();

private:
    std::unique_ptr<AppController> m_controller;
    StartupGate* m_gate;
    QPointer<Overlay> m_loseDrivesDialog;
    bool m_quitConfirmed = false;
};
