#include "simple_code_card.h"

#include "clear_codes_dialog.h"
#include "code_widgets.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/change_notifier.h"
#include "core/detached.h"
#include "diagnostics/code_summary.h"
#include "opening_read.h"
#include "readiness_answer.h"
#include "ui/buttons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QColor stateColour(CodeState state) {
    switch (state) {
    case CodeState::unread:
        return theme::dim;
    case CodeState::storedFault:
        return theme::alert;
    case CodeState::otherFault:
        return theme::warning;
    case CodeState::clean:
        return theme::good;
    }
    return theme::dim;
}

Icon stateIcon(CodeState state) {
    switch (state) {
    case CodeState::unread:
        return Icon::help;
    case CodeState::storedFault:
    case CodeState::otherFault:
        return Icon::warning;
    case CodeState::clean:
        return Icon::verified;
    }
    return Icon::help;
}

QColor kindColour(CodeSectionKind kind) {
    switch (kind) {
    case CodeSectionKind::stored:
        return theme::alert;
    case CodeSectionKind::pending:
        return theme::warning;
    case CodeSectionKind::permanent:
        break;
    }
    return theme::accentLight;
}

QWidget* codeRow(const DriverCode& entry) {
    const TroubleCode& code = entry.code;
    const QColor colour = kindColour(entry.kind);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("simpleCodeRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    const QColor fill = theme::faded(colour, 0.10);
    const QColor edge = theme::faded(colour, 0.35);
    row->setStyleSheet(
        QStringLiteral("#simpleCodeRow{background:rgba(%1,%2,%3,%4);border:1px solid rgba(%1,%2,%3,%5);"
                       "border-radius:10px;}")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(fill.alpha())
            .arg(edge.alpha()));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(14, 8, 14, 9);
    column->setSpacing(1);
    auto* text = new CodeChip(code.code, colour, false);
    auto* kind =
        codeui::label(QStringLiteral("simpleCodeKind"), theme::bodyFont(10.5, QFont::DemiBold), colour);
    kind->setText(codeKindLabel(entry.kind).toUpper());
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(text, 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(kind, 1, Qt::AlignLeft | Qt::AlignVCenter);
    auto* description =
        codeui::label(QStringLiteral("simpleCodeDescription"), theme::bodyFont(11.5), theme::text, true);
    description->setText(code.description());
    column->addLayout(top);
    column->addWidget(description);
    return row;
}

} // namespace

SimpleCodeCard::SimpleCodeCard(CodeReadings& readings, const VehicleConnection& connection,
                               ChangeNotifier& changes, ShellActions& shell, QWidget* parent)
    : Card(parent), m_readings(readings), m_connection(connection), m_shell(shell),
      m_icon(new IconView(Icon::help, 44, theme::dim)),
      m_headline(codeui::label(QStringLiteral("codeHeadline"), theme::titleFont(14), theme::text, true)),
      m_lamp(codeui::label(QStringLiteral("lampLine"), theme::bodyFont(11.5), theme::muted)),
      m_scroll(codeui::scrollColumn(QStringLiteral("simpleCodeList"), m_list)),
      m_tip(codeui::label(QStringLiteral("codeTip"), theme::bodyFont(11.5), theme::accentLight, true)),
      m_permanentNote(
          codeui::label(QStringLiteral("permanentNote"), theme::bodyFont(11), theme::muted, true)),
      m_read(buttons::filled(QString(), Icon::search)),
      m_clear(buttons::outlined(QString(), theme::alert, Icon::sweep)) {
    setObjectName(QStringLiteral("simpleCodeCard"));
    m_icon->setObjectName(QStringLiteral("codeStateIcon"));

    auto* verdict = new QHBoxLayout;
    verdict->setSpacing(14);
    verdict->addWidget(m_icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(m_headline);
    words->addWidget(m_lamp);
    verdict->addLayout(words, 1);
    body()->addLayout(verdict);
    body()->addWidget(new ReadinessAnswer(readings));
    body()->addWidget(m_scroll, 1);
    // Takes the room of the list while there is none.
    body()->addStretch(0);
    body()->addWidget(m_permanentNote);
    body()->addWidget(m_tip);

    m_read->setObjectName(QStringLiteral("readMyCodesButton"));
    m_clear->setObjectName(QStringLiteral("clearMyCodesButton"));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    for (QPushButton* button : {m_read, m_clear}) {
        button->setMinimumHeight(48);
        actions->addWidget(button, 1);
    }
    body()->addLayout(actions);

    connect(m_read, &QPushButton::clicked, this, &SimpleCodeCard::readOrConnect);
    connect(m_clear, &QPushButton::clicked, this,
            [this] { clearWithConfirmation(m_readings, m_shell, this); });
    connect(&changes, &ChangeNotifier::changed, this, &SimpleCodeCard::refresh);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &SimpleCodeCard::refresh);
    refresh();
}

void SimpleCodeCard::readOrConnect() {
    if (isLinkActive(m_connection.status()))
        runDetached(m_readings.read());
    else
        m_shell.openConnectionDialog();
}

void SimpleCodeCard::refresh() {
    // A hidden card (the simple screen is not on show) catches up when it is shown again.
    if (!isVisible())
        return;
    const std::optional<TroubleCodeScan>& scan = m_readings.lastScan();
    const LinkStatus status = m_connection.status();
    const bool busy = m_readings.isBusy();
    const CodeState state = codeState(scan);
    const QColor colour = stateColour(state);
    const QList<DriverCode> codes = scan ? driverCodes(*scan) : QList<DriverCode>();
    const bool shown = !codes.isEmpty();

    setTitle(::tr(QStringLiteral("Mes codes défaut"), QStringLiteral("My trouble codes")));
    setTint(shown ? std::optional(colour) : std::nullopt);
    m_icon->set(stateIcon(state), colour);
    m_headline->setText(codeHeadline(busy, scan, status));
    codeui::setColour(m_headline, state == CodeState::unread ? theme::text : colour);
    m_lamp->setVisible(scan.has_value());
    if (scan)
        m_lamp->setText(lampLine(*scan));

    m_scroll->setVisible(shown);
    if (shown && (codes != m_listed || m_listedLanguage != currentLanguage()))
        rebuildList(codes);
    const QString permanent = scan ? permanentCodeNote(*scan) : QString();
    m_permanentNote->setVisible(!permanent.isEmpty());
    m_permanentNote->setText(permanent);
    m_tip->setVisible(shown);
    m_tip->setText(
        ::tr(QStringLiteral("Conseil : faites un « diag en roulant » et envoyez-le à QEM avant d'effacer."),
             QStringLiteral("Tip: record a “driving diagnosis” and send it to QEM before clearing.")));

    m_read->setText(::tr(QStringLiteral("LIRE MES CODES"), QStringLiteral("READ MY CODES")));
    m_read->setEnabled(!busy);
    m_clear->setText(::tr(QStringLiteral("EFFACER"), QStringLiteral("CLEAR")));
    m_clear->setEnabled(!busy && isLinkActive(status) && shown);
}

void SimpleCodeCard::rebuildList(const QList<DriverCode>& codes) {
    codeui::clear(m_list);
    for (const DriverCode& code : codes)
        m_list->addWidget(codeRow(code));
    m_list->addStretch(1);
    m_listed = codes;
    m_listedLanguage = currentLanguage();
}

void SimpleCodeCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    if (event->spontaneous())
        return;
    refresh();
    readCodesOnOpening(m_readings, m_connection, this);
}
