#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class AccountSession;
class AppState;
class ChangeNotifier;
class Telemetry;
class BusyIndicator;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The screen shown when the backend is configured and nobody is signed in:
// sign in, create an account (with consent to data sharing), recover a
// forgotten password with an e-mailed code, or go on without an account
// ("Essayer en mode démo"). Every action runs through one wrapper that shows
// the busy state, then the failure in red or the information in green.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    SignInScreen(AccountSession& session, Telemetry& telemetry, AppState& app, ChangeNotifier& changes,
                 QWidget* parent = nullptr);
    ~SignInScreen() override;

    bool createMode() const { return m_createMode; }
    bool recovery() const { return m_recovery; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& info() const { return m_info; }

    // Sets create mode (the mode selector); ends the recovery state.
    void setCreateMode(bool on);
    // The main button, or Enter in the password field.
    void submit();
    // "Mot de passe oublié ?": sends a recovery code to the e-mail given.
    void forgotPassword();
    // Goes on without an account.
    void tryDemo();
    // Chooses every text and visibility again from the state.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Action { submit, recoverPassword };
    QCoro::Task<> run(Action action);
    QCoro::Task<> perform(Action action);
    QCoro::Task<> submitForm();
    QCoro::Task<> sendRecoveryCode();
    void setShowPassword(bool on);

    AccountSession& m_session;
    Telemetry& m_telemetry;
    AppState& m_app;
    ChangeNotifier& m_changes;
    bool m_createMode = false;
    bool m_recovery = false;
    bool m_busy = false;
    bool m_consent = false;
    bool m_showPassword = false;
    std::optional<QString> m_error;
    std::optional<QString> m_info;

    QPushButton* m_french;
    QPushButton* m_english;
    QPushButton* m_signInMode;
    QPushButton* m_createModeButton;
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_phoneLabel;
    QLineEdit* m_phone;
    QLabel* m_emailLabel;
    QLineEdit* m_email;
    QLabel* m_codeLabel;
    QLineEdit* m_code;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QPushButton* m_eye;
    QCheckBox* m_consentBox;
    QLabel* m_consentText;
    QWidget* m_consentRow = nullptr;
    QLabel* m_errorText;
    QLabel* m_infoText;
    QPushButton* m_mainButton;
    BusyIndicator* m_progress;
    QPushButton* m_forgot;
    QPushButton* m_demo;
};
