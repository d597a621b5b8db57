#include "rec_button.h"

#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "diagnostics/code_summary.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/recording_texts.h"
#include "ui/icons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QPointer>

using namespace std::chrono_literals;

RecButton::RecButton(Recorder& recorder, const ProfileStore& profiles, const VehicleConnection& connection,
                     ShellActions& shell, QWidget* parent)
    : QPushButton(parent), m_recorder(recorder), m_profiles(profiles), m_connection(connection),
      m_shell(shell) {
    setObjectName(QStringLiteral("recButton"));
    setCursor(Qt::PointingHandCursor);
    QFont font = theme::figureFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    setFont(font);
    setIcon(icons::icon(Icon::record, theme::alert, 14));
    setIconSize({12, 12});
    connect(this, &QPushButton::clicked, this, [this] { runDetached(toggle()); });
    refresh();
}

void RecButton::refresh() {
    const bool recording = m_recorder.isRecording();
    setText(recording ? QStringLiteral("REC  ") + minutesSeconds(m_recorder.elapsed())
                      : QStringLiteral("REC"));
    setToolTip(recording ? ::tr(QStringLiteral("Arrêter l'enregistrement"), QStringLiteral("Stop recording"))
                         : ::tr(QStringLiteral("Enregistrer un log « %1 » (chiffré, pour QEM)"),
                                QStringLiteral("Record a “%1” log (encrypted, for QEM)"))
                               .arg(m_profiles.selectedProfile().name));
    setEnabled(recording || isLinkActive(m_connection.status()));
    if (m_styledRecording == recording)
        return;
    m_styledRecording = recording;
    const QColor fill = recording ? theme::faded(theme::alert, 0.18) : theme::faded(Qt::white, 0.03);
    const QColor edge = recording ? theme::faded(theme::alert, 0.6) : theme::faded(Qt::white, 0.12);
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:9px;"
                                 "padding:6px 12px;}QPushButton:hover{background:%4;}"
                                 "QPushButton:disabled{color:%5;}")
                      .arg(fill.name(QColor::HexArgb), recording ? theme::alert.name() : theme::text.name(),
                           edge.name(QColor::HexArgb), theme::faded(theme::alert, 0.24).name(QColor::HexArgb),
                           theme::dim.name()));
}

QCoro::Task<> RecButton::toggle() {
    QPointer<RecButton> self(this);
    ShellActions* shell = &m_shell;
    const bool stopping = m_recorder.isRecording();
    try {
        const std::optional<LogInfo> saved = co_await m_recorder.toggleRecording();
        if (!self || !stopping || !saved)
            co_return;
        shell->showNotice(::tr(QStringLiteral("Log enregistré. Onglet LOGS pour l'envoyer à QEM."),
                               QStringLiteral("Log saved. Go to the LOGS tab to send it to QEM.")),
                          6s, NoticeAction{QStringLiteral("LOGS"), [shell] {
                                               shell->showLogsTab();
                                           }});
    } catch (const AppError& e) {
        if (self)
            shell->showNotice(recordingFailedText(e.message()));
    }
}
