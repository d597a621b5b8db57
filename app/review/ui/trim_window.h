#pragma once

#include "review/fuel_trim.h"

#include <QDialog>
#include <QWidget>
#include <vector>

class DriveReview;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// Points on two axes, one colour per series, painted small: the fuel trims
// against the ethanol content, the commanded lambda against the
// stoichiometric ratio.
class ScatterPlot : public QWidget {
public:
    struct Series {
        QString name;
        QColor colour;
        std::vector<QPointF> points;
    };
    explicit ScatterPlot(QWidget* parent = nullptr);
    void setData(QString xTitle, QString yTitle, std::vector<Series> series);
    QSize sizeHint() const override { return {360, 240}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_xTitle;
    QString m_yTitle;
    std::vector<Series> m_series;
};

// The E85 fuel analysis of the drive under review (or of its visible
// stretch): the table of mean total trim by engine speed and load with its
// breakpoints, filters and lean / rich colours, copied as tab-separated text,
// and the two scatters. It shows the DriveReview it is given.
class TrimWindow : public QDialog {
    Q_OBJECT
public:
    explicit TrimWindow(DriveReview& review, QWidget* parent = nullptr);

    // The table as shown, after the last change of a setting.
    const TrimTable& table() const { return m_table; }
    QTableWidget* tableWidget() const { return m_cells; }
    // Puts the table on the clipboard as tab-separated text.
    void copyTable();
    void refresh();

private:
    TrimFilters filters() const;
    TrimTableBank bank() const;
    void fillAxes();

    DriveReview& m_review;
    QComboBox* m_x;
    QComboBox* m_y;
    QLineEdit* m_xBreaks;
    QLineEdit* m_yBreaks;
    QComboBox* m_bank;
    QSpinBox* m_minHits;
    QCheckBox* m_rateOn;
    QDoubleSpinBox* m_rate;
    QCheckBox* m_cutOn;
    QDoubleSpinBox* m_cutMargin;
    QDoubleSpinBox* m_threshold;
    QCheckBox* m_visibleOnly;
    QLabel* m_problem;
    QTableWidget* m_cells;
    ScatterPlot* m_trimScatter;
    ScatterPlot* m_lambdaScatter;
    TrimTable m_table;
    bool m_filling = false;
};
