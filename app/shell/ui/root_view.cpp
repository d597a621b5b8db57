#include "root_view.h"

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
    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_mainArea);

    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this, &RootView::retranslate);
    if (m_controller->isInitialised())
        showMainArea();
    else
        connect(m_controller.get(), &AppController::initialised, this, &RootView::showMainArea);
}

RootView::~RootView() {
    // Screens hold a reference to the controller: they go before it does.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void RootView::showMainArea() {
    if (!m_shell) {
        auto* layout = new QVBoxLayout(m_mainArea);
        layout->setContentsMargins(0, 0, 0, 0);
        m_shell = new MainShell(*m_controller);
        layout->addWidget(m_shell);
    }
    m_stack->setCurrentWidget(m_mainArea);
}
