#include "root_view.h"

#include "core/texts.h"
#include "shell/app_controller.h"
#include "shell/ui/startup_gate.h"

#include <QVBoxLayout>

RootView::RootView(const QStringList& arguments, StartupSequence::Timings timings, QWidget* parent)
    : QWidget(parent), m_controller(std::make_unique<AppController>()) {
    setObjectName(QStringLiteral("rootView"));
    m_controller->setArguments(arguments);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_gate = new StartupGate(*m_controller, timings);
    layout->addWidget(m_gate);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this, &RootView::retranslate);
}

RootView::~RootView() {
    // Screens hold a reference to the controller: they go before it does.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QWidget* RootView::mainArea() const {
    return m_gate->mainArea();
}

MainShell* RootView::shell() const {
    return m_gate->shell();
}

SignInScreen* RootView::signInScreen() const {
    return m_gate->signInScreen();
}
