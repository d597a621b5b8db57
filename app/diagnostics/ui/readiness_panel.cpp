#include "readiness_panel.h"

#include "code_widgets.h"
#include "connection/code_readings.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* stateLabel(const QString& name, std::optional<MonitorState> state) {
    const MonitorState shown = state.value_or(MonitorState::notSupported);
    auto* label = codeui::label(name, theme::titleFont(7.5, QFont::Bold), monitorStateColour(shown));
    label->setText(state ? monitorStateText(*state).toUpper() : QStringLiteral("—"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QWidget* header() {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(10);
    QFont font = theme::titleFont(7, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    auto* monitor = codeui::label(QStringLiteral("readinessHeader"), font, theme::muted);
    monitor->setText(::tr(QStringLiteral("MONITEUR"), QStringLiteral("MONITOR")));
    auto* since = codeui::label(QStringLiteral("readinessHeader"), font, theme::muted);
    since->setText(::tr(QStringLiteral("DEPUIS L'EFFACEMENT"), QStringLiteral("SINCE CLEARED")));
    since->setAlignment(Qt::AlignRight);
    auto* cycle = codeui::label(QStringLiteral("readinessHeader"), font, theme::muted);
    cycle->setText(::tr(QStringLiteral("CE TRAJET"), QStringLiteral("THIS DRIVE")));
    cycle->setAlignment(Qt::AlignRight);
    row->addWidget(monitor, 5);
    row->addWidget(since, 4);
    row->addWidget(cycle, 3);
    return widget;
}

QWidget* rowWidget(const ReadinessRow& texts) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("readinessRow"));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(10);
    const bool supported = texts.sinceClear != MonitorState::notSupported;
    auto* name = codeui::label(QStringLiteral("readinessMonitor"), theme::bodyFont(10.5),
                               supported ? theme::text : theme::dimText);
    name->setText(monitorName(texts.monitor));
    row->addWidget(name, 5);
    row->addWidget(stateLabel(QStringLiteral("readinessSinceClear"), texts.sinceClear), 4);
    row->addWidget(stateLabel(QStringLiteral("readinessThisCycle"), texts.thisCycle), 3);
    return widget;
}

} // namespace

QColor monitorStateColour(MonitorState state) {
    switch (state) {
    case MonitorState::complete:
        return theme::good;
    case MonitorState::incomplete:
        return theme::warning;
    case MonitorState::notSupported:
        break;
    }
    return theme::dimText;
}

ReadinessPanel::ReadinessPanel(const CodeReadings& codes, QWidget* parent)
    : Card(parent), m_codes(codes), m_badge(new Badge(QString(), theme::good)),
      m_headline(codeui::label(QStringLiteral("readinessHeadline"), theme::titleFont(11), theme::text, true)),
      m_advice(codeui::label(QStringLiteral("readinessAdvice"), theme::bodyFont(10.5), theme::muted, true)),
      m_modules(
          codeui::label(QStringLiteral("readinessModules"), theme::bodyFont(9.5), theme::dimText, true)),
      m_scroll(codeui::scrollColumn(QStringLiteral("readinessList"), m_column)) {
    setObjectName(QStringLiteral("readinessPanel"));
    m_badge->setObjectName(QStringLiteral("readinessBadge"));
    addTitleAccessory(m_badge);
    body()->addWidget(m_headline);
    body()->addWidget(m_advice);
    body()->addWidget(m_scroll, 1);
    body()->addWidget(m_modules);
    connect(&codes, &CodeReadings::changed, this, &ReadinessPanel::refresh);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &ReadinessPanel::refresh);
    refresh();
}

void ReadinessPanel::refresh() {
    setTitle(::tr(QStringLiteral("Moniteurs antipollution"), QStringLiteral("Emissions monitors")));
    const std::optional<TroubleCodeScan>& scan = m_codes.lastScan();
    const QList<ModuleReadiness> modules = scan ? scan->readiness : QList<ModuleReadiness>();
    const ReadinessSummary summary = summarizeReadiness(modules);
    m_badge->setVisible(summary.known);
    m_badge->setText(summary.ready() ? ::tr(QStringLiteral("PRÊT"), QStringLiteral("READY"))
                                     : ::tr(QStringLiteral("PAS PRÊT"), QStringLiteral("NOT READY")));
    m_badge->setColour(summary.ready() ? theme::good : theme::warning);
    if (!scan) {
        m_headline->setText(
            m_codes.isBusy()
                ? ::tr(QStringLiteral("Lecture des moniteurs…"), QStringLiteral("Reading the monitors…"))
                : ::tr(QStringLiteral("Lisez les codes pour voir les moniteurs."),
                       QStringLiteral("Read the codes to see the monitors.")));
        codeui::setColour(m_headline, theme::muted);
    } else {
        m_headline->setText(readinessHeadline(summary));
        codeui::setColour(m_headline, !summary.known    ? theme::muted
                                      : summary.ready() ? theme::good
                                                        : theme::warning);
    }
    m_advice->setVisible(scan.has_value());
    m_advice->setText(readinessAdvice(summary));
    QStringList names;
    for (const ModuleReadiness& module : modules)
        names << module.module;
    m_modules->setVisible(!names.isEmpty());
    m_modules->setText(::tr(QStringLiteral("Calculateurs : %1"), QStringLiteral("Modules: %1"))
                           .arg(names.join(QStringLiteral(" · "))));
    const QList<ReadinessRow> rows = readinessRows(modules);
    m_scroll->setVisible(!rows.isEmpty());
    if (m_shown != rows || m_shownLanguage != currentLanguage())
        rebuild(rows);
}

void ReadinessPanel::rebuild(const QList<ReadinessRow>& rows) {
    codeui::clear(m_column);
    m_column->setSpacing(3);
    if (!rows.isEmpty())
        m_column->addWidget(header());
    for (const ReadinessRow& row : rows)
        m_column->addWidget(rowWidget(row));
    m_column->addStretch(1);
    m_shown = rows;
    m_shownLanguage = currentLanguage();
}
