#include "unsaved_drives_banner.h"

#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "recording/recorder.h"
#include "recording/recording_texts.h"
#include "recording_ui.h"
#include "ui/buttons.h"
#include "ui/overlay.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

UnsavedDrivesBanner::UnsavedDrivesBanner(Recorder& recorder, ShellActions& shell, QWidget* parent)
    : QFrame(parent), m_recorder(recorder), m_shell(shell),
      m_title(recordingui::label(QStringLiteral("unsavedDrivesTitle"), theme::bodyFont(12.5, QFont::DemiBold),
                                 theme::warning, true)),
      m_reason(recordingui::label(QStringLiteral("unsavedDrivesReason"), theme::bodyFont(11.5), theme::muted,
                                  true)),
      m_retry(buttons::outlined(QString(), theme::warning, Icon::refresh)),
      m_elsewhere(buttons::outlined(QString(), theme::warning, Icon::folder)) {
    setObjectName(QStringLiteral("unsavedDrivesBanner"));
    setStyleSheet(
        QStringLiteral("QFrame#unsavedDrivesBanner{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(theme::faded(theme::warning, 0.10).name(QColor::HexArgb),
                 theme::faded(theme::warning, 0.45).name(QColor::HexArgb)));
    m_retry->setObjectName(QStringLiteral("unsavedDrivesRetry"));
    m_elsewhere->setObjectName(QStringLiteral("unsavedDrivesElsewhere"));
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_reason);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_retry, 1);
    row->addWidget(m_elsewhere, 1);
    column->addLayout(row);

    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(save(std::nullopt)); });
    connect(m_elsewhere, &QPushButton::clicked, this, &UnsavedDrivesBanner::chooseFolder);
    hide();
}

void UnsavedDrivesBanner::refresh() {
    const Recorder& recorder = m_recorder;
    const qsizetype count = recorder.unsavedCount();
    setVisible(count > 0);
    if (count == 0)
        return;
    m_title->setText(count == 1 ? ::tr(QStringLiteral("1 enregistrement n'est pas sauvegardé"),
                                       QStringLiteral("1 recording is not saved"))
                                : ::tr(QStringLiteral("%1 enregistrements ne sont pas sauvegardés"),
                                       QStringLiteral("%1 recordings are not saved"))
                                      .arg(count));
    m_reason->setText(recorder.saveFailure().value_or(QString()));
    m_retry->setText(::tr(QStringLiteral("RÉESSAYER"), QStringLiteral("TRY AGAIN")));
    m_elsewhere->setText(::tr(QStringLiteral("AUTRE DOSSIER…"), QStringLiteral("OTHER FOLDER…")));
    // One write at a time; a recording on its way to the disk counts too.
    const bool idle = !recorder.isBusy();
    m_retry->setEnabled(idle);
    m_elsewhere->setEnabled(idle);
}

void UnsavedDrivesBanner::chooseFolder() {
    // Not the static helper: its own event loop would run the whole window
    // inside this click.
    auto* dialog = new QFileDialog(
        window(), ::tr(QStringLiteral("Enregistrer les logs dans…"), QStringLiteral("Save the logs into…")),
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    dialog->setObjectName(QStringLiteral("unsavedDrivesFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { runDetached(save(QDir::cleanPath(folder))); });
    dialog->open();
}

QCoro::Task<> UnsavedDrivesBanner::save(std::optional<QString> folder) {
    QPointer<UnsavedDrivesBanner> self(this);
    ShellActions* shell = &m_shell;
    try {
        const QList<LogInfo> saved = co_await m_recorder.saveUnsaved(folder);
        if (!self || saved.isEmpty())
            co_return;
        shell->showNotice(folder ? unsavedDrivesSavedNotice(saved.size(), QDir::toNativeSeparators(*folder))
                                 : logSavedNotice(saved.last()));
    } catch (const AppError& e) {
        if (self)
            shell->showNotice(recordingFailedText(e.message()));
    }
}

Overlay* askBeforeLosingDrives(const Recorder& recorder, QWidget* host, std::function<void()> quit) {
    auto* dialog = new Overlay(host, 520);
    dialog->setObjectName(QStringLiteral("loseDrivesDialog"));
    const QString title =
        ::tr(QStringLiteral("Quitter sans sauvegarder ?"), QStringLiteral("Quit without saving?"));
    dialog->setWindowTitle(title);

    QVBoxLayout* layout = dialog->panelLayout();
    layout->setSpacing(12);
    auto* heading = recordingui::label(QStringLiteral("loseDrivesTitle"), theme::titleFont(12), theme::text);
    heading->setText(title);
    layout->addWidget(heading);
    const qsizetype count = recorder.unsavedCount();
    auto* body = recordingui::label(QStringLiteral("loseDrivesBody"), theme::bodyFont(12.5, QFont::DemiBold),
                                    theme::text, true);
    body->setText(
        count == 1 ? ::tr(QStringLiteral("1 enregistrement n'a pas pu être sauvegardé : il sera perdu si "
                                         "vous quittez."),
                          QStringLiteral("1 recording could not be saved: it will be lost if you quit."))
                   : ::tr(QStringLiteral("%1 enregistrements n'ont pas pu être sauvegardés : ils seront "
                                         "perdus si vous quittez."),
                          QStringLiteral("%1 recordings could not be saved: they will be lost if you quit."))
                         .arg(count));
    layout->addWidget(body);
    auto* reason =
        recordingui::label(QStringLiteral("loseDrivesReason"), theme::bodyFont(11.5), theme::muted, true);
    reason->setText(recorder.saveFailure().value_or(QString()));
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(reason);

    auto* stay = buttons::flat(::tr(QStringLiteral("RESTER"), QStringLiteral("STAY")));
    stay->setObjectName(QStringLiteral("stayButton"));
    auto* confirm = buttons::filled(
        ::tr(QStringLiteral("QUITTER SANS SAUVEGARDER"), QStringLiteral("QUIT WITHOUT SAVING")), Icon::close,
        theme::alert);
    confirm->setObjectName(QStringLiteral("quitAnywayButton"));
    dialog->addAnswers(stay, confirm);
    dialog->fitPanel();
    // Staying is what Enter, Escape and a click beside it do: losing drives
    // takes a deliberate click.
    dialog->setDefaultButton(stay);

    QObject::connect(dialog, &Overlay::accepted, dialog, std::move(quit));
    dialog->open();
    return dialog;
}
