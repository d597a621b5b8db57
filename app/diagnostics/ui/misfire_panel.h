#pragma once

#include "diagnostics/misfire_count.h"
#include "ui/card.h"

#include <QColor>
#include <QList>
#include <QVariantAnimation>
#include <chrono>
#include <optional>

class LiveState;
class VehicleConnection;
class QGridLayout;
class QLabel;
class QStackedWidget;

// One cylinder's misfires: a bar growing from the bottom, the count in large
// figures and the 10-cycle average when the car gives it.
class MisfireCell : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGrowth{400};

    explicit MisfireCell(int cylinder, QWidget* parent = nullptr);

    struct Look {
        int count = 0;
        std::optional<int> average;
        double fraction = 0; // of the cell's height; 0 shows a stub
        QColor colour;
        bool worst = false;
        QString caption;     // "CYL 3"
        QString averageText; // "moy. 2", empty without an average
    };
    void setLook(const Look& look);

    int cylinder() const { return m_cylinder; }
    const Look& look() const { return m_look; }
    // The bar's height as drawn now, moving towards look().fraction.
    double shownFraction() const { return m_shown; }

    QSize sizeHint() const override { return {72, 110}; }
    QSize minimumSizeHint() const override { return {52, 76}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_cylinder;
    Look m_look;
    double m_shown = 0;
    QVariantAnimation m_growth;
};

// Per-cylinder misfire counters in two banks, polled while the panel is shown.
class MisfirePanel : public Card {
    Q_OBJECT
public:
    MisfirePanel(const LiveState& live, const VehicleConnection& connection, QWidget* parent = nullptr);

    void refresh();
    QList<MisfireCell*> cells() const { return m_cells; }

private:
    void rebuildGrid(int cylinders);

    const LiveState& m_live;
    const VehicleConnection& m_connection;
    QLabel* m_summary;
    QStackedWidget* m_pages;
    QLabel* m_empty;
    QWidget* m_counters;
    QGridLayout* m_grid;
    QLabel* m_bankLabels[2];
    QLabel* m_note;
    QList<MisfireCell*> m_cells;
};
