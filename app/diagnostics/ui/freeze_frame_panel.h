#pragma once

#include "core/texts.h"
#include "diagnostics/freeze_frame.h"
#include "ui/card.h"

#include <QList>
#include <optional>

class Badge;
class CodeReadings;
class QGridLayout;
class QLabel;
class QScrollArea;

// The engine conditions stored with the code that turned the lamp on.
class FreezeFramePanel : public Card {
    Q_OBJECT
public:
    explicit FreezeFramePanel(const CodeReadings& readings, QWidget* parent = nullptr);

    void refresh();
    // A frame is shown (else the panel only says there is none).
    bool showsFrame() const;
    // Columns of the value grid at the panel's current width.
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild(const FreezeFrame& frame);
    void arrange();

    const CodeReadings& m_readings;
    Badge* m_badge;
    QLabel* m_empty;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_values;
    QGridLayout* m_grid;
    QList<QWidget*> m_cells;
    QLabel* m_fuelHeading = nullptr;
    QList<QWidget*> m_fuelCells;
    int m_columns = 0;
    std::optional<FreezeFrame> m_shown;
    AppLang m_shownLanguage = AppLang::fr;
};
