#include "root_view.h"

#include "core/texts.h"
#include "recording/recorder.h"
#include "recording/ui/unsaved_drives_banner.h"
#include "shell/app_controller.h"
#include "shell/ui/startup_gate.h"

#include <QCloseEvent>
#include <QDialog>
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

void RootView::endSession() {
    m_controller->saveDrivesNow();
    m_quitConfirmed = true;
}

void RootView::closeEvent(QCloseEvent* event) {
    if (m_quitConfirmed) {
        event->accept();
        return;
    }
    m_controller->saveDrivesNow();
    if (m_controller->recorder().unsavedCount() == 0) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_loseDrivesDialog) {
        m_loseDrivesDialog->raise();
        return;
    }
    m_loseDrivesDialog = askBeforeLosingDrives(*m_controller, this, [this] {
        m_quitConfirmed = true;
        window()->close();
    });
}
