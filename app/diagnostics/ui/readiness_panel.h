#pragma once

#include "core/texts.h"
#include "diagnostics/readiness.h"
#include "ui/card.h"

#include <QList>
#include <optional>

class Badge;
class CodeReadings;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The readiness monitors read with the codes: the plain answer on top, then
// each monitor of the car's ignition type since the clear and in this
// driving cycle (complete, incomplete, not supported), and the modules that
// reported them. Follows the readings' own change signal.
class ReadinessPanel : public Card {
    Q_OBJECT
public:
    explicit ReadinessPanel(const CodeReadings& codes, QWidget* parent = nullptr);

    void refresh();

private:
    void rebuild(const QList<ReadinessRow>& rows);

    const CodeReadings& m_codes;
    Badge* m_badge;
    QLabel* m_headline;
    QLabel* m_advice;
    QLabel* m_modules;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    std::optional<QList<ReadinessRow>> m_shown;
    AppLang m_shownLanguage = AppLang::fr;
};

// The colour a monitor state is shown in: good, warning, quiet grey.
QColor monitorStateColour(MonitorState state);
