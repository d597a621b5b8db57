#include "saved_logs_pane.h"

#include "delete_log_dialog.h"
#include "recording/delivery.h"
#include "recording/log_store.h"
#include "recording/recording_texts.h"
#include "recording_ui.h"
#include "send_log.h"
#include "ui/buttons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QWidget* logCard(LogStore& logs, Delivery& delivery, const BackendClient& backend, ShellActions& shell,
                 const LogInfo& log) {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("logCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#logCard{background:%1;border:1px solid %2;border-radius:10px;}")
                            .arg(theme::faded(Qt::white, 0.03).name(QColor::HexArgb),
                                 theme::faded(Qt::white, 0.08).name(QColor::HexArgb)));
    card->setProperty("logPath", log.path);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(10);
    auto* lock = new IconView(log.encrypted ? Icon::lock : Icon::lockOpen, 22,
                              log.encrypted ? theme::good : theme::warning);
    lock->setObjectName(QStringLiteral("logLock"));
    row->addWidget(lock, 0, Qt::AlignTop);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* profile =
        recordingui::label(QStringLiteral("logProfile"), theme::bodyFont(13, QFont::Bold), theme::text, true);
    profile->setText(log.profile);
    auto* date =
        recordingui::label(QStringLiteral("logDate"), theme::figureFont(10, QFont::DemiBold), theme::muted);
    date->setText(logDateText(log.date));
    head->addWidget(profile, 1);
    head->addWidget(date, 0, Qt::AlignTop);
    words->addLayout(head);
    auto* detail = recordingui::label(QStringLiteral("logDetail"), theme::bodyFont(11.5), theme::muted);
    detail->setText(logDetailLine(log));
    // The review sits on the detail line: the action row has no room left in a narrow window.
    auto* detailRow = new QHBoxLayout;
    detailRow->setSpacing(6);
    detailRow->addWidget(detail, 1);
    words->addLayout(detailRow);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    auto* send = buttons::filled(QString(), Icon::send);
    send->setObjectName(QStringLiteral("logSendButton"));
    send->setProperty("logPath", log.path);
    auto* view =
        buttons::outlined(::tr(QStringLiteral("VOIR"), QStringLiteral("VIEW")), theme::muted, Icon::eye);
    view->setObjectName(QStringLiteral("logViewButton"));
    view->setToolTip(::tr(QStringLiteral("Revoir ce trajet : courbes, marqueurs, codes"),
                          QStringLiteral("Review this drive: plots, markers, codes")));
    auto* report = buttons::outlined(pdfReportButtonText(), theme::accent);
    report->setObjectName(QStringLiteral("logReportButton"));
    report->setProperty("logPath", log.path);
    auto* remove = buttons::flat(QString(), Icon::trash, theme::muted);
    remove->setObjectName(QStringLiteral("logDeleteButton"));
    remove->setToolTip(::tr(QStringLiteral("Supprimer"), QStringLiteral("Delete")));
    actions->addWidget(send, 1);
    actions->addWidget(report);
    actions->addWidget(remove);
    detailRow->addWidget(view, 0, Qt::AlignVCenter);
    words->addSpacing(4);
    words->addLayout(actions);
    row->addLayout(words, 1);

    QObject::connect(send, &QPushButton::clicked, card, [&delivery, &backend, &shell, log, card] {
        sendLog(delivery, backend, shell, log, card);
    });
    QObject::connect(view, &QPushButton::clicked, card,
                     [&shell, path = log.path] { shell.openDriveReview(path); });
    QObject::connect(report, &QPushButton::clicked, card,
                     [&shell, path = log.path] { shell.saveLogReport(path); });
    QObject::connect(remove, &QPushButton::clicked, card,
                     [&logs, log, card] { deleteWithConfirmation(logs, log, card->window()); });
    return card;
}

} // namespace

SavedLogsPane::SavedLogsPane(LogStore& logs, Delivery& delivery, const BackendClient& backend,
                             ShellActions& shell, QWidget* parent)
    : Card(parent), m_logs(logs), m_delivery(delivery), m_backend(backend), m_shell(shell),
      m_count(recordingui::label(QStringLiteral("savedLogsCount"), theme::figureFont(12), theme::muted)),
      m_keyBanner(recordingui::label(QStringLiteral("keyBanner"), theme::bodyFont(11.5, QFont::DemiBold),
                                     theme::warning, true)),
      m_empty(recordingui::label(QStringLiteral("noLogsText"), theme::bodyFont(12), theme::dimText, true)),
      m_openLog(buttons::outlined(QString(), theme::muted, Icon::folder)) {
    setObjectName(QStringLiteral("savedLogsPane"));
    addTitleAccessory(recordingui::titleSlot(m_count));
    m_keyBanner->setStyleSheet(m_keyBanner->styleSheet() +
                               QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:10px;"
                                              "padding:8px 10px;}")
                                   .arg(theme::faded(theme::warning, 0.10).name(QColor::HexArgb),
                                        theme::faded(theme::warning, 0.45).name(QColor::HexArgb)));
    body()->addWidget(m_keyBanner);
    body()->addWidget(m_empty);
    body()->addWidget(codeui::scrollColumn(QStringLiteral("savedLogList"), m_list), 1);
    m_list->setSpacing(8);
    // Any log, one received by e-mail too, opens for review.
    m_openLog->setObjectName(QStringLiteral("openLogButton"));
    body()->addWidget(m_openLog);
    connect(m_openLog, &QPushButton::clicked, this, [this] { m_shell.chooseLogToReview(); });
}

void SavedLogsPane::refresh() {
    const QList<LogInfo>& logs = m_logs.logs();
    setTitle(::tr(QStringLiteral("Logs enregistrés"), QStringLiteral("Saved logs")));
    m_count->setText(QString::number(logs.size()));
    m_keyBanner->setVisible(!m_logs.key().has_value());
    m_keyBanner->setText(
        ::tr(QStringLiteral("Clé QEM non installée : les logs ne sont pas chiffrés. Générer la clé "
                            "avec QEM Log Viewer puis recompiler l'appli."),
             QStringLiteral("QEM key not installed: logs are not encrypted. Generate the key with "
                            "QEM Log Viewer, then rebuild the app.")));
    m_empty->setVisible(logs.isEmpty());
    m_empty->setText(::tr(QStringLiteral("Aucun log pour le moment."), QStringLiteral("No logs yet.")));
    m_openLog->setText(::tr(QStringLiteral("OUVRIR UN LOG…"), QStringLiteral("OPEN A LOG…")));
    if (!m_built || logs != m_shown || m_shownLanguage != currentLanguage())
        rebuild(logs);
    refreshSendButtons();
}

void SavedLogsPane::refreshSendButtons() {
    const Delivery& delivery = m_delivery;
    for (QPushButton* send : findChildren<QPushButton*>(QStringLiteral("logSendButton"))) {
        const bool sending = delivery.isDelivering(send->property("logPath").toString());
        send->setEnabled(!sending);
        send->setText(sending ? ::tr(QStringLiteral("ENVOI…"), QStringLiteral("SENDING…"))
                              : ::tr(QStringLiteral("ENVOYER À QEM"), QStringLiteral("SEND TO QEM")));
    }
}

void SavedLogsPane::rebuild(const QList<LogInfo>& logs) {
    codeui::clear(m_list);
    for (const LogInfo& log : logs)
        m_list->addWidget(logCard(m_logs, m_delivery, m_backend, m_shell, log));
    m_list->addStretch(1);
    m_shown = logs;
    m_built = true;
    m_shownLanguage = currentLanguage();
}
