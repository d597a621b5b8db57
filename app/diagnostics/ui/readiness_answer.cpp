#include "readiness_answer.h"

#include "code_widgets.h"
#include "connection/code_readings.h"
#include "core/texts.h"
#include "diagnostics/readiness.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ReadinessAnswer::ReadinessAnswer(const CodeReadings& codes, QWidget* parent)
    : QWidget(parent), m_codes(codes), m_icon(new IconView(Icon::verified, 22, theme::good)),
      m_answer(codeui::label(QStringLiteral("inspectionAnswer"), theme::titleFont(10.5), theme::good, true)),
      m_advice(codeui::label(QStringLiteral("inspectionAdvice"), theme::bodyFont(10.5), theme::muted, true)) {
    setObjectName(QStringLiteral("readinessAnswer"));
    m_icon->setObjectName(QStringLiteral("inspectionIcon"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    words->addWidget(m_answer);
    words->addWidget(m_advice);
    row->addLayout(words, 1);
    connect(&codes, &CodeReadings::changed, this, &ReadinessAnswer::refresh);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &ReadinessAnswer::refresh);
    refresh();
}

void ReadinessAnswer::refresh() {
    const std::optional<TroubleCodeScan>& scan = m_codes.lastScan();
    const ReadinessSummary summary = summarizeReadiness(scan ? scan->readiness : QList<ModuleReadiness>());
    // Before a reading, or from a car that gave no monitors, there is nothing to answer.
    setVisible(summary.known);
    if (!summary.known)
        return;
    const QColor colour = summary.ready() ? theme::good : theme::warning;
    m_icon->set(summary.ready() ? Icon::verified : Icon::warning, colour);
    m_answer->setText(readinessHeadline(summary));
    codeui::setColour(m_answer, colour);
    m_advice->setText(readinessAdvice(summary));
}
