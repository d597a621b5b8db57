#include "diagnostic_code_card.h"

#include "clear_codes_dialog.h"
#include "code_widgets.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/detached.h"
#include "diagnostics/code_summary.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QColor sectionColour(CodeSectionKind kind) {
    switch (kind) {
    case CodeSectionKind::stored:
        return theme::alert;
    case CodeSectionKind::pending:
        return theme::warning;
    case CodeSectionKind::permanent:
        return theme::accentLight;
    }
    return theme::muted;
}

QWidget* sectionHeader(const CodeSection& section, const QColor& colour) {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("codeSection"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(10);
    QFont titleFont = theme::titleFont(8.5, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    auto* title = codeui::label(QStringLiteral("sectionTitle"), titleFont, colour);
    title->setText(section.title.toUpper());
    auto* explanation =
        codeui::label(QStringLiteral("sectionExplanation"), theme::bodyFont(10.5), theme::dimText, true);
    explanation->setText(section.explanation);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(explanation, 1, Qt::AlignVCenter);
    return header;
}

QWidget* codeRow(const TroubleCode& code, const QColor& colour) {
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("codeRow"));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new CodeChip(code.code, colour), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* description =
        codeui::label(QStringLiteral("codeDescription"), theme::bodyFont(11.5), theme::text, true);
    description->setText(code.description());
    auto* module = codeui::label(QStringLiteral("codeModule"), theme::bodyFont(10), theme::dimText);
    module->setText(moduleNameNow(code.module));
    texts->addWidget(description);
    texts->addWidget(module);
    row->addLayout(texts, 1);
    return rowWidget;
}

} // namespace

DiagnosticCodeCard::DiagnosticCodeCard(CodeReadings& readings, const VehicleConnection& connection,
                                       ShellActions& shell, QWidget* parent)
    : Card(parent), m_readings(readings), m_connection(connection), m_shell(shell),
      m_lampIcon(new IconView(Icon::warning, 16, theme::muted)),
      m_lampText(codeui::label(QStringLiteral("lampText"), theme::titleFont(8, QFont::Bold), theme::muted)),
      m_read(buttons::filled(QString(), Icon::search)),
      m_clear(buttons::outlined(QString(), theme::alert, Icon::sweep)), m_busy(new BusyIndicator(20)),
      m_readAt(codeui::label(QStringLiteral("readAt"), theme::bodyFont(11), theme::muted)),
      m_message(codeui::label(QStringLiteral("codesMessage"), theme::bodyFont(11), theme::alert, true)),
      m_pages(new QStackedWidget),
      m_empty(codeui::label(QStringLiteral("codesEmpty"), theme::bodyFont(12), theme::muted, true)),
      m_clean(new QWidget),
      m_cleanText(codeui::label(QStringLiteral("codesCleanText"), theme::titleFont(12), theme::good)) {
    setObjectName(QStringLiteral("codeCard"));

    auto* lamp = new QWidget;
    lamp->setObjectName(QStringLiteral("lamp"));
    auto* lampRow = new QHBoxLayout(lamp);
    lampRow->setContentsMargins(0, 0, 0, 0);
    lampRow->setSpacing(6);
    m_lampIcon->setObjectName(QStringLiteral("lampIcon"));
    lampRow->addWidget(m_lampIcon);
    lampRow->addWidget(m_lampText);
    addTitleAccessory(lamp);

    m_read->setObjectName(QStringLiteral("readCodesButton"));
    m_clear->setObjectName(QStringLiteral("clearCodesButton"));
    m_busy->setObjectName(QStringLiteral("codesBusy"));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(m_read);
    actions->addWidget(m_clear);
    actions->addSpacing(4);
    actions->addWidget(m_busy, 0, Qt::AlignVCenter);
    actions->addWidget(m_readAt, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    body()->addLayout(actions);
    body()->addWidget(m_message);

    m_empty->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_empty);

    m_clean->setObjectName(QStringLiteral("codesClean"));
    auto* cleanColumn = new QVBoxLayout(m_clean);
    cleanColumn->addStretch(1);
    cleanColumn->addWidget(new IconView(Icon::verified, 56, theme::good), 0, Qt::AlignHCenter);
    cleanColumn->addWidget(m_cleanText, 0, Qt::AlignHCenter);
    cleanColumn->addStretch(1);
    m_pages->addWidget(m_clean);

    auto* scroll = codeui::scrollColumn(QStringLiteral("codeList"), m_list);
    m_scroll = scroll;
    m_pages->addWidget(scroll);
    body()->addWidget(m_pages, 1);

    connect(m_read, &QPushButton::clicked, this, [this] { runDetached(m_readings.read()); });
    connect(m_clear, &QPushButton::clicked, this,
            [this] { clearWithConfirmation(m_readings, m_shell, this); });
    refresh();
}

void DiagnosticCodeCard::refresh() {
    const std::optional<TroubleCodeScan>& scan = m_readings.lastScan();
    const LinkStatus status = m_connection.status();
    const bool busy = m_readings.isBusy();

    setTitle(::tr(QStringLiteral("Codes défaut"), QStringLiteral("Trouble codes")));
    const QColor lampColour = scan && scan->mil ? theme::warning : theme::muted;
    m_lampIcon->set(Icon::warning, lampColour);
    m_lampText->setText(lampTitle(scan));
    codeui::setColour(m_lampText, lampColour);

    m_read->setText(::tr(QStringLiteral("LIRE LES CODES"), QStringLiteral("READ CODES")));
    m_read->setEnabled(canReadCodes(status, busy));
    m_clear->setText(::tr(QStringLiteral("EFFACER"), QStringLiteral("CLEAR")));
    m_clear->setEnabled(canClearCodes(status, busy, scan.has_value()));
    m_busy->setVisible(busy);
    m_readAt->setVisible(!busy && scan);
    if (scan)
        m_readAt->setText(readAtText(scan->at));

    const std::optional<QString>& message = m_readings.message();
    m_message->setVisible(message.has_value());
    if (message)
        m_message->setText(*message);

    refreshBody();
}

void DiagnosticCodeCard::refreshBody() {
    const std::optional<TroubleCodeScan>& scan = m_readings.lastScan();
    if (!scan) {
        m_empty->setText(isLinkActive(m_connection.status())
                             ? ::tr(QStringLiteral("Lecture des codes…"), QStringLiteral("Reading codes…"))
                             : ::tr(QStringLiteral("Connectez un véhicule pour lire les codes."),
                                    QStringLiteral("Connect a vehicle to read the codes.")));
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    if (codeState(scan) == CodeState::clean) {
        m_cleanText->setText(::tr(QStringLiteral("AUCUN CODE DÉFAUT"), QStringLiteral("NO TROUBLE CODES")));
        m_pages->setCurrentWidget(m_clean);
        return;
    }
    if (m_listed != scan || m_listedLanguage != currentLanguage())
        rebuildList(*scan);
    m_pages->setCurrentIndex(2);
}

void DiagnosticCodeCard::rebuildList(const TroubleCodeScan& scan) {
    codeui::clear(m_list);
    for (const CodeSection& section : codeSections(scan)) {
        const QColor colour = sectionColour(section.kind);
        m_list->addWidget(sectionHeader(section, colour));
        for (const TroubleCode& code : section.codes)
            m_list->addWidget(codeRow(code, colour));
    }
    m_list->addStretch(1);
    m_listed = scan;
    m_listedLanguage = currentLanguage();
}

std::optional<int> DiagnosticCodeCard::listShortfall() const {
    const auto* scroll = static_cast<const QScrollArea*>(m_scroll);
    if (m_pages->currentWidget() != m_scroll || !scroll->widget())
        return std::nullopt;
    return scroll->widget()->sizeHint().height() - scroll->viewport()->height();
}
