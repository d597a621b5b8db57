#include "logs_screen.h"

#include "core/app_state.h"
#include "core/change_notifier.h"
#include "profiles_pane.h"
#include "recording_pane.h"
#include "saved_logs_pane.h"

#include <QHBoxLayout>

LogsScreen::LogsScreen(const RecordingObjects& objects, ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_app(objects.app),
      m_profiles(new ProfilesPane(objects.profiles, objects.recorder, shell)),
      m_recording(
          new RecordingPane(objects.recorder, objects.profiles, objects.connection, objects.app, shell)),
      m_saved(new SavedLogsPane(objects.logs, objects.delivery, objects.backend, shell)) {
    setObjectName(QStringLiteral("logsScreen"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const std::pair<QWidget*, int> panes[] = {{m_profiles, 4}, {m_recording, 5}, {m_saved, 4}};
    for (const auto& [pane, stretch] : panes) {
        // Ignoring the panes' own size hints is what makes the stretch factors hold.
        QSizePolicy policy = pane->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        pane->setSizePolicy(policy);
        layout->addWidget(pane, stretch);
    }
    connect(&objects.changes, &ChangeNotifier::changed, this, &LogsScreen::refresh);
    refresh();
}

void LogsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void LogsScreen::refresh() {
    // A hidden screen catches up when it is shown again; it starts filled in.
    if (!isVisible() && m_app.isInitialised() && property("filled").toBool())
        return;
    setProperty("filled", true);
    m_profiles->refresh();
    m_recording->refresh();
    m_saved->refresh();
}
