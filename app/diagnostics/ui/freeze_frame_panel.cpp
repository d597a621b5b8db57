#include "freeze_frame_panel.h"

#include "code_widgets.h"
#include "connection/code_readings.h"
#include "diagnostics/panel_rows.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QWidget* valueCell(const FreezeFrameCell& texts) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("freezeFrameCell"));
    cell->setAttribute(Qt::WA_StyledBackground);
    cell->setStyleSheet(
        QStringLiteral("#freezeFrameCell{background:rgba(255,255,255,6);border-radius:8px;}"));
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(10, 7, 10, 8);
    column->setSpacing(2);
    QFont labelFont = theme::titleFont(7, QFont::Bold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    auto* label = codeui::label(QStringLiteral("freezeFrameLabel"), labelFont, theme::muted);
    label->setText(texts.label);
    auto* value = codeui::label(QStringLiteral("freezeFrameValue"), theme::figureFont(11),
                                texts.outOfRange ? theme::warning : theme::text);
    value->setText(texts.value);
    column->addWidget(label);
    column->addWidget(value);
    return cell;
}

} // namespace

FreezeFramePanel::FreezeFramePanel(const CodeReadings& readings, QWidget* parent)
    : Card(parent), m_readings(readings), m_badge(new Badge(QString(), theme::alert)),
      m_empty(codeui::label(QStringLiteral("freezeFrameEmpty"), theme::bodyFont(12), theme::muted, true)),
      m_values(new QWidget), m_grid(new QGridLayout(m_values)) {
    QFont headingFont = theme::titleFont(7, QFont::Bold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_fuelHeading = codeui::label(QStringLiteral("freezeFrameFuelTitle"), headingFont, theme::accentLight);
    setObjectName(QStringLiteral("freezeFramePanel"));
    m_badge->setObjectName(QStringLiteral("freezeFrameCode"));
    addTitleAccessory(m_badge);
    m_empty->setAlignment(Qt::AlignCenter);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    m_grid->setAlignment(Qt::AlignTop);
    body()->addWidget(m_empty, 1);
    // With the mixture below the engine conditions a short panel scrolls
    // rather than squeezing its cells.
    QVBoxLayout* column = nullptr;
    m_scroll = codeui::scrollColumn(QStringLiteral("freezeFrameScroll"), column);
    column->addWidget(m_values);
    column->addStretch(1);
    body()->addWidget(m_scroll, 1);
    refresh();
}

void FreezeFramePanel::refresh() {
    setTitle(::tr(QStringLiteral("Arrêt sur image"), QStringLiteral("Freeze frame")));
    const std::optional<FreezeFrame>& frame = m_readings.freezeFrame();
    m_badge->setVisible(frame.has_value());
    if (frame)
        m_badge->setText(frame->code);
    const bool values = frame && !frame->values.isEmpty();
    m_empty->setVisible(!values);
    m_values->setVisible(values);
    m_scroll->setVisible(values);
    if (!values) {
        m_empty->setText(::tr(QStringLiteral("Pas d'arrêt sur image (aucun code mémorisé)."),
                              QStringLiteral("No freeze frame (no stored code).")));
        return;
    }
    if (m_shown != frame || m_shownLanguage != currentLanguage())
        rebuild(*frame);
}

void FreezeFramePanel::rebuild(const FreezeFrame& frame) {
    qDeleteAll(m_cells);
    m_cells.clear();
    qDeleteAll(m_fuelCells);
    m_fuelCells.clear();
    for (const FreezeFrameCell& texts : freezeFrameCells(frame))
        m_cells << valueCell(texts);
    for (const FreezeFrameCell& texts : freezeFrameFuelCells(frame))
        m_fuelCells << valueCell(texts);
    m_fuelHeading->setText(::tr(QStringLiteral("MÉLANGE"), QStringLiteral("MIXTURE")));
    m_fuelHeading->setVisible(!m_fuelCells.isEmpty());
    m_shown = frame;
    m_shownLanguage = currentLanguage();
    m_columns = 0;
    arrange();
}

void FreezeFramePanel::arrange() {
    const int columns = freezeFrameColumns(width());
    if (columns == m_columns)
        return;
    for (int column = 0; column < 4; ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
    for (QWidget* cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    for (QWidget* cell : std::as_const(m_fuelCells))
        m_grid->removeWidget(cell);
    m_grid->removeWidget(m_fuelHeading);
    for (int i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], i / columns, i % columns);
    // The mixture below the engine conditions, under its own heading.
    int row = int((m_cells.size() + columns - 1) / columns);
    if (!m_fuelCells.isEmpty())
        m_grid->addWidget(m_fuelHeading, row++, 0, 1, columns);
    for (int i = 0; i < m_fuelCells.size(); ++i)
        m_grid->addWidget(m_fuelCells[i], row + i / columns, i % columns);
    m_columns = columns;
}

void FreezeFramePanel::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    arrange();
}

bool FreezeFramePanel::showsFrame() const {
    return m_values->isVisibleTo(this);
}
