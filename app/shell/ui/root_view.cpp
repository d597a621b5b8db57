#include "root_view.h"

#include "core/texts.h"
#include "recording/delivery.h"
#include "recording/recorder.h"
#include "recording/ui/unsaved_drives_banner.h"
#include "shell/app_controller.h"
#include "shell/ui/startup_gate.h"
#include "ui/overlay.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QVBoxLayout>

RootView::RootView(const QStringList& arguments, StartupSequence::Timings timings, QWidget* parent)
    : QWidget(parent), m_controller(std::make_unique<AppController>()) {
    setObjectName(QStringLiteral("rootView"));
    m_controller->setArguments(arguments);
    // The window hands mailto: addresses to the desktop's URL launcher.
    m_controller->delivery().setAddressOpener(&QDesktopServices::openUrl);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_gate = new StartupGate(*m_controller, timings);
    layout->addWidget(m_gate);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this, &RootView::retranslate);
}

RootView::~RootView() {
    // Screens hold references to the controller and its objects: they go before it does.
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
    m_controller->recorder().saveNow();
    m_quitConfirmed = true;
}

void RootView::closeEvent(QCloseEvent* event) {
    if (m_quitConfirmed) {
        event->accept();
        return;
    }
    m_controller->recorder().saveNow();
    if (m_controller->recorder().unsavedCount() == 0) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_loseDrivesDialog) {
        m_loseDrivesDialog->raise();
        return;
    }
    m_loseDrivesDialog = askBeforeLosingDrives(m_controller->recorder(), this, [this] {
        m_quitConfirmed = true;
        window()->close();
    });
}
