#pragma once

#include "shell/startup_sequence.h"

#include <QWidget>

class AppController;
class InternetRequiredScreen;
class MainShell;
class SignInScreen;
class QStackedLayout;
class UpdateRequiredScreen;

// What the window shows, first match wins: the Internet screen while the
// backend cannot be reached at start, the update screen when this version is
// below the shop's minimum, a waiting indicator until the start-up sequence
// has ended, the sign-in screen when the backend is configured and nobody is
// signed in (outside visitor mode), else the main shell of the account of the
// moment. It runs the start-up sequence when it is first shown.
class StartupGate : public QWidget {
    Q_OBJECT
public:
    StartupGate(AppController& controller, StartupSequence::Timings timings, QWidget* parent = nullptr);
    explicit StartupGate(AppController& controller, QWidget* parent = nullptr)
        : StartupGate(controller, StartupSequence::Timings{}, parent) {}
    ~StartupGate() override;

    StartupSequence& sequence() { return *m_sequence; }
    QWidget* current() const;
    QWidget* mainArea() const { return m_mainArea; }
    MainShell* shell() const { return m_shell; }
    SignInScreen* signInScreen() const { return m_signIn; }
    // Built the first time the backend cannot be reached.
    InternetRequiredScreen* internetScreen() const { return m_internet; }
    UpdateRequiredScreen* updateScreen() const { return m_update; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCurrent();
    void dropSignIn();

    AppController& m_controller;
    StartupSequence* m_sequence;
    QStackedLayout* m_stack;
    QWidget* m_waiting;
    InternetRequiredScreen* m_internet = nullptr;
    UpdateRequiredScreen* m_update = nullptr;
    QWidget* m_mainArea;
    MainShell* m_shell = nullptr;
    // Whose shell it is: the user id, or "visiteur".
    QString m_shellOwner;
    SignInScreen* m_signIn = nullptr;
};
