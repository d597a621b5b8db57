#include "startup_gate.h"

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "cloud/ui/gate_screens.h"
#include "cloud/ui/sign_in_screen.h"
#include "shell/app_controller.h"
#include "shell/ui/main_shell.h"
#include "ui/busy_indicator.h"

#include <QStackedLayout>
#include <QVBoxLayout>

StartupGate::StartupGate(AppController& controller, StartupSequence::Timings timings, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_sequence(new StartupSequence(controller, timings, this)),
      m_stack(new QStackedLayout(this)), m_waiting(new QWidget), m_mainArea(new QWidget) {
    setObjectName(QStringLiteral("startupGate"));
    m_waiting->setObjectName(QStringLiteral("waitingView"));
    auto* waitingLayout = new QVBoxLayout(m_waiting);
    auto* indicator = new BusyIndicator(48);
    indicator->setObjectName(QStringLiteral("busyIndicator"));
    waitingLayout->addWidget(indicator, 0, Qt::AlignCenter);

    m_mainArea->setObjectName(QStringLiteral("mainArea"));
    auto* mainLayout = new QVBoxLayout(m_mainArea);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_mainArea);

    connect(m_sequence, &StartupSequence::changed, this, &StartupGate::showCurrent);
    connect(&m_controller.changes(), &ChangeNotifier::changed, this, &StartupGate::showCurrent);
    showCurrent();
}

StartupGate::~StartupGate() {
    // Screens hold a reference to the controller, which may go right after.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void StartupGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_sequence->start();
}

QWidget* StartupGate::current() const {
    return m_stack->currentWidget();
}

void StartupGate::dropSignIn() {
    // Screens may be in the middle of their own code (a sign-in that just
    // succeeded): they go once it has returned.
    if (!m_signIn)
        return;
    m_stack->removeWidget(m_signIn);
    m_signIn->hide();
    m_signIn->deleteLater();
    m_signIn = nullptr;
}

void StartupGate::showCurrent() {
    // Most starts never need the Internet screen: it is built the first time.
    if (m_sequence->offline() && !m_internet) {
        m_internet = new InternetRequiredScreen;
        connect(m_internet, &InternetRequiredScreen::retryRequested, m_sequence, &StartupSequence::retryNow);
        connect(m_internet, &InternetRequiredScreen::continueOfflineRequested, m_sequence,
                &StartupSequence::continueOffline);
        m_stack->addWidget(m_internet);
    }
    if (m_internet) {
        m_internet->setChecking(m_sequence->checking());
        m_internet->setOfflineAvailable(m_sequence->canWorkOffline());
    }
    if (m_sequence->offline() && !m_sequence->workingOffline()) {
        m_stack->setCurrentWidget(m_internet);
        return;
    }
    if (const auto& obsolete = m_sequence->obsolete()) {
        if (!m_update) {
            m_update = new UpdateRequiredScreen(*obsolete);
            m_stack->addWidget(m_update);
        }
        m_stack->setCurrentWidget(m_update);
        return;
    }
    if (m_sequence->loading()) {
        m_stack->setCurrentWidget(m_waiting);
        return;
    }
    const std::optional<AccountInfo>& account = m_controller.session().account();
    if (m_controller.backend().isConfigured() && !account && !m_controller.visitorMode()) {
        if (!m_signIn) {
            m_signIn = new SignInScreen(m_controller.session(), m_controller.telemetry(), m_controller,
                                        m_controller.changes());
            m_stack->addWidget(m_signIn);
        }
        m_stack->setCurrentWidget(m_signIn);
        return;
    }
    dropSignIn();
    const QString owner = account ? account->userId : QStringLiteral("visiteur");
    if (m_shell && owner != m_shellOwner) {
        m_mainArea->layout()->removeWidget(m_shell);
        m_shell->hide();
        m_shell->deleteLater();
        m_shell = nullptr;
    }
    if (!m_shell) {
        m_shell = new MainShell(m_controller);
        m_shellOwner = owner;
        m_mainArea->layout()->addWidget(m_shell);
    }
    m_stack->setCurrentWidget(m_mainArea);
}
