#include "inbox_screen.h"

#include "cloud/shop_inbox.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QColor statusColour(const QString& status) {
    if (status == u"nouveau")
        return theme::accent;
    if (status == u"répondu")
        return theme::good;
    return theme::muted;
}

QLocale userLocale() {
    return currentLanguage() == AppLang::en ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                            : QLocale(QLocale::French, QLocale::France);
}

// Opening runs detached from the screen: the screen may go while it waits.
QCoro::Task<> openReport(QPointer<ShopInbox> inbox, ShellActions* shell, qint64 id) {
    try {
        QCoro::Task<QString> opening = inbox->openReport(id);
        co_await std::move(opening);
    } catch (const AppError& e) {
        if (inbox)
            shell->showNotice(e.message(), std::chrono::seconds(6));
    }
}

QCoro::Task<> setAnswered(QPointer<ShopInbox> inbox, ShellActions* shell, qint64 id) {
    try {
        QCoro::Task<> setting = inbox->setStatus(id, QStringLiteral("répondu"));
        co_await std::move(setting);
    } catch (const AppError& e) {
        if (inbox)
            shell->showNotice(e.message(), std::chrono::seconds(6));
    }
}

} // namespace

InboxScreen::InboxScreen(ShopInbox& inbox, ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_inbox(inbox), m_shell(shell), m_title(new QLabel), m_state(new QLabel),
      m_refresh(buttons::outlined(QString(), theme::accent, Icon::refresh)), m_list(new QTreeWidget),
      m_details(new QLabel), m_open(buttons::filled(QString(), Icon::play)),
      m_answered(buttons::outlined(QString(), theme::good)),
      m_pdf(buttons::outlined(QString(), theme::accent)), m_cancel(buttons::flat(QString())),
      m_progress(new QProgressBar), m_more(buttons::outlined(QString(), theme::muted)) {
    setObjectName(QStringLiteral("inboxScreen"));
    m_title->setObjectName(QStringLiteral("inboxTitle"));
    m_state->setObjectName(QStringLiteral("inboxState"));
    m_refresh->setObjectName(QStringLiteral("inboxRefresh"));
    m_list->setObjectName(QStringLiteral("inboxList"));
    m_details->setObjectName(QStringLiteral("inboxDetails"));
    m_open->setObjectName(QStringLiteral("inboxOpen"));
    m_answered->setObjectName(QStringLiteral("inboxAnswered"));
    m_cancel->setObjectName(QStringLiteral("inboxCancel"));
    m_pdf->setObjectName(QStringLiteral("inboxPdf"));
    m_progress->setObjectName(QStringLiteral("inboxProgress"));
    m_more->setObjectName(QStringLiteral("inboxMore"));

    m_title->setFont(theme::titleFont(13));
    m_title->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    m_state->setFont(theme::bodyFont(11));
    m_state->setWordWrap(true);
    m_details->setFont(theme::bodyFont(11));
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(false);
    m_list->setColumnCount(6);
    m_list->setFont(theme::bodyFont(11));
    m_list->header()->setFont(theme::titleFont(8, QFont::Bold));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_list->setStyleSheet(
        QStringLiteral(
            "QTreeWidget{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:4px;}"
            "QTreeWidget::item{padding:6px 4px;}"
            "QTreeWidget::item:selected{background:%4;}"
            "QHeaderView::section{background:%1;color:%5;border:none;padding:6px 4px;}")
            .arg(theme::panel.name(), theme::text.name(),
                 theme::faded(theme::muted, 0.25).name(QColor::HexArgb),
                 theme::faded(theme::accent, 0.25).name(QColor::HexArgb), theme::muted.name()));
    m_progress->setTextVisible(true);
    m_progress->setFixedWidth(220);

    auto* header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addSpacing(12);
    header->addWidget(m_state, 1);
    header->addWidget(m_refresh);

    auto* actions = new QHBoxLayout;
    actions->addWidget(m_open);
    actions->addWidget(m_answered);
    actions->addWidget(m_pdf);
    actions->addWidget(m_progress);
    actions->addWidget(m_cancel);
    actions->addStretch(1);
    actions->addWidget(m_more);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_details);
    layout->addLayout(actions);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &InboxScreen::refreshSelection);
    connect(m_list, &QTreeWidget::itemActivated, this, &InboxScreen::openSelected);
    connect(m_refresh, &QPushButton::clicked, this, [this] { runDetached(m_inbox.refresh()); });
    connect(m_more, &QPushButton::clicked, this, [this] { runDetached(m_inbox.loadMore()); });
    connect(m_open, &QPushButton::clicked, this, &InboxScreen::openSelected);
    connect(m_answered, &QPushButton::clicked, this, &InboxScreen::markAnswered);
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        if (const qint64 id = selectedId())
            emit reportRequested(id);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_inbox.cancelDownload(selectedId()); });
    refresh();
}

qint64 InboxScreen::selectedId() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(0, Qt::UserRole).toLongLong();
}

void InboxScreen::openSelected() {
    if (const qint64 id = selectedId())
        runDetached(openReport(&m_inbox, &m_shell, id));
}

void InboxScreen::markAnswered() {
    if (const qint64 id = selectedId())
        runDetached(setAnswered(&m_inbox, &m_shell, id));
}

void InboxScreen::refresh() {
    // Hidden (another tab, or not staff), the screen catches up when shown.
    if (!isVisible())
        return;
    const QLocale locale = userLocale();
    m_title->setText(::tr(QStringLiteral("RÉCEPTION"), QStringLiteral("INBOX")));
    m_refresh->setText(::tr(QStringLiteral("ACTUALISER"), QStringLiteral("REFRESH")));
    m_open->setText(::tr(QStringLiteral("OUVRIR LE LOG"), QStringLiteral("OPEN THE LOG")));
    m_answered->setText(::tr(QStringLiteral("RÉPONDU"), QStringLiteral("ANSWERED")));
    m_cancel->setText(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    m_pdf->setText(::tr(QStringLiteral("RAPPORT PDF"), QStringLiteral("PDF REPORT")));
    m_more->setText(::tr(QStringLiteral("PLUS ANCIENS"), QStringLiteral("OLDER")));
    m_list->setHeaderLabels({::tr(QStringLiteral("DATE"), QStringLiteral("DATE")),
                             ::tr(QStringLiteral("CLIENT"), QStringLiteral("CUSTOMER")),
                             ::tr(QStringLiteral("VÉHICULE"), QStringLiteral("VEHICLE")),
                             ::tr(QStringLiteral("MESSAGE"), QStringLiteral("MESSAGE")),
                             ::tr(QStringLiteral("RÉSUMÉ"), QStringLiteral("SUMMARY")),
                             ::tr(QStringLiteral("STATUT"), QStringLiteral("STATUS"))});

    QString state;
    QColor stateColour = theme::muted;
    if (m_inbox.isRefreshing())
        state = ::tr(QStringLiteral("Actualisation…"), QStringLiteral("Refreshing…"));
    else if (m_inbox.problem()) {
        state = *m_inbox.problem();
        stateColour = theme::warning;
    } else if (m_inbox.refreshedAt().isValid())
        state =
            ::tr(QStringLiteral("%1 nouveau(x) · actualisé à %2"), QStringLiteral("%1 new · refreshed at %2"))
                .arg(m_inbox.newCount())
                .arg(locale.toString(m_inbox.refreshedAt().time(), QLocale::ShortFormat));
    m_state->setText(state);
    // A style sheet polishes the label again: only for another colour.
    if (stateColour != m_stateColour) {
        m_stateColour = stateColour;
        m_state->setStyleSheet(QStringLiteral("color:%1;").arg(stateColour.name()));
    }

    // Rows are updated in place (a selection or a scroll position survives a
    // progress step); only another set of reports builds them again.
    const QList<InboxReport>& reports = m_inbox.reports();
    bool sameRows = m_list->topLevelItemCount() == reports.size();
    for (int row = 0; sameRows && row < reports.size(); ++row)
        sameRows = m_list->topLevelItem(row)->data(0, Qt::UserRole).toLongLong() == reports[row].id;
    if (!sameRows) {
        const qint64 selected = selectedId();
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const InboxReport& report : reports) {
            auto* item = new QTreeWidgetItem(m_list);
            item->setData(0, Qt::UserRole, report.id);
            if (report.id == selected)
                item->setSelected(true);
        }
    }
    for (int row = 0; row < reports.size(); ++row) {
        const InboxReport& report = reports[row];
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        item->setText(0, locale.toString(report.createdAt.toLocalTime(), QLocale::ShortFormat));
        item->setText(1, report.customerName.isEmpty() ? report.customerEmail : report.customerName);
        item->setToolTip(1, report.customerEmail);
        item->setText(2, report.vehicleTitle.isEmpty()
                             ? report.vin
                             : report.vehicleTitle + QStringLiteral(" · ") + report.vin);
        item->setText(3, report.message.simplified());
        item->setToolTip(3, report.message);
        item->setText(4, inboxDigestText(inboxDigest(report.summary)));
        QString status = inboxStatusText(report.status).toUpper();
        if (m_inbox.isDownloaded(report.id))
            status += QStringLiteral(" ✓");
        item->setText(5, status);
        item->setForeground(5, statusColour(report.status));
        const QFont font = theme::bodyFont(11, report.status == u"nouveau" ? QFont::Bold : QFont::Medium);
        for (int column = 0; column < 5; ++column)
            item->setFont(column, font);
    }
    m_more->setVisible(m_inbox.hasMore());
    m_refresh->setEnabled(!m_inbox.isRefreshing());
    refreshSelection();
}

void InboxScreen::refreshSelection() {
    const QLocale locale = userLocale();
    const qint64 selected = selectedId();
    const std::optional<InboxReport> current = selected ? m_inbox.report(selected) : std::nullopt;
    if (current) {
        m_details->setText(
            ::tr(QStringLiteral("%1 <%2> · VIN %3\n« %4 »"), QStringLiteral("%1 <%2> · VIN %3\n“%4”"))
                .arg(current->customerName, current->customerEmail, current->vin, current->message));
    } else {
        m_details->setText(
            m_inbox.reports().isEmpty()
                ? ::tr(QStringLiteral("Aucun rapport reçu."), QStringLiteral("No report received."))
                : ::tr(QStringLiteral("Choisissez un rapport pour ouvrir son log."),
                       QStringLiteral("Choose a report to open its log.")));
    }
    const bool downloading = current && m_inbox.isDownloading(current->id);
    m_open->setEnabled(current && !downloading);
    m_answered->setEnabled(current && current->status != u"répondu");
    m_pdf->setEnabled(current.has_value());
    m_progress->setVisible(downloading);
    m_cancel->setVisible(downloading);
    if (downloading) {
        const auto [received, total] = m_inbox.downloadProgress(current->id);
        m_progress->setRange(0, total > 0 ? 1000 : 0);
        m_progress->setValue(total > 0 ? int(received * 1000 / total) : 0);
        m_progress->setFormat(locale.formattedDataSize(received));
    }
}

void InboxScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_inbox.setShown(true);
    refresh();
}

void InboxScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_inbox.setShown(false);
}
