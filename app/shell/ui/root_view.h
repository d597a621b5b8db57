#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class AppController;
class MainShell;
class SignInScreen;
class QStackedLayout;

// The window's content. It creates the controller and owns it for the life of
// the window. It shows a waiting indicator until the controller has loaded its
// state and settled the saved session, then the sign-in screen when the
// backend is configured and nobody is signed in (outside visitor mode), else
// the main area with a shell for the account of the moment. It follows the program-wide language and has
// every screen choose its texts again when the language changes.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(const QStringList& arguments, QWidget* parent = nullptr);
    ~RootView() override;

    AppController& controller() { return *m_controller; }
    QWidget* mainArea() const { return m_mainArea; }
    MainShell* shell() const { return m_shell; }
    SignInScreen* signInScreen() const { return m_signIn; }

signals:
    // Screens re-evaluate their texts on this signal.
    void retranslate();

private:
    void showCurrent();

    std::unique_ptr<AppController> m_controller;
    QStackedLayout* m_stack;
    QWidget* m_waiting;
    QWidget* m_mainArea;
    MainShell* m_shell = nullptr;
    // Whose shell it is: the user id, or "visiteur".
    QString m_shellOwner;
    SignInScreen* m_signIn = nullptr;
};
