#include "root_view.h"

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/ui/sign_in_screen.h"
#include "core/texts.h"
#include "shell/app_controller.h"
#include "shell/ui/main_shell.h"
#include "ui/busy_indicator.h"

#include <QStackedLayout>
#include <QVBoxLayout>

RootView::RootView(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), m_controller(std::make_unique<AppController>()), m_stack(new QStackedLayout(this)),
      m_waiting(new QWidget), m_mainArea(new QWidget) {
    setObjectName(QStringLiteral("rootView"));
    m_controller->setArguments(arguments);
    setAutoFillBackground(true);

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

    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this, &RootView::retranslate);
    connect(m_controller.get(), &AppController::changed, this, &RootView::showCurrent);
    connect(m_controller.get(), &AppController::sessionSettled, this, &RootView::showCurrent);
    showCurrent();
}

RootView::~RootView() {
    // Screens hold a reference to the controller: they go before it does.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void RootView::showCurrent() {
    if (!m_controller->isInitialised() || !m_controller->isSessionSettled()) {
        m_stack->setCurrentWidget(m_waiting);
        return;
    }
    const std::optional<AccountInfo>& account = m_controller->session().account();
    if (m_controller->backend().isConfigured() && !account && !m_controller->visitorMode()) {
        if (!m_signIn) {
            m_signIn = new SignInScreen(*m_controller);
            m_stack->addWidget(m_signIn);
        }
        m_stack->setCurrentWidget(m_signIn);
        return;
    }
    // Screens may be in the middle of their own code (a sign-in that just
    // succeeded): they go once it has returned.
    if (m_signIn) {
        m_stack->removeWidget(m_signIn);
        m_signIn->hide();
        m_signIn->deleteLater();
        m_signIn = nullptr;
    }
    const QString owner = account ? account->userId : QStringLiteral("visiteur");
    if (m_shell && owner != m_shellOwner) {
        m_mainArea->layout()->removeWidget(m_shell);
        m_shell->hide();
        m_shell->deleteLater();
        m_shell = nullptr;
    }
    if (!m_shell) {
        m_shell = new MainShell(*m_controller);
        m_shellOwner = owner;
        m_mainArea->layout()->addWidget(m_shell);
    }
    m_stack->setCurrentWidget(m_mainArea);
}
