#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

class QPainter;

// A one-minute trend line with the area under it filled and a dot on the last
// sample. The shape is built when the samples, colour or area change, so
// painting only strokes and fills ready polygons.
class SparklineShape {
public:
    // `minSpan` widens the vertical range of a quiet trend (0 for none).
    void setMinSpan(double minSpan);
    // True when anything changed.
    bool setSamples(const QList<double>& samples);
    bool setColour(const QColor& colour);
    bool setArea(const QRectF& area);

    bool isEmpty() const { return m_points.size() < 2; }
    // Everything the trend draws lies inside.
    const QRectF& area() const { return m_area; }
    // Where the samples are placed: the area less room for the last sample's dot.
    QRectF plotArea() const;
    // The samples placed in the plot area, relative to its top-left corner.
    const QPolygonF& points() const { return m_points; }
    const QColor& colour() const { return m_colour; }

    void paint(QPainter& painter) const;

private:
    void rebuild();

    QList<double> m_samples;
    QColor m_colour;
    QRectF m_area;
    double m_minSpan = 0;
    QPolygonF m_points;
    QPolygonF m_line;
    QPolygonF m_fill;
    QBrush m_fillBrush;
};

// The trend as a widget of its own (the fuel card's ethanol trend).
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(QWidget* parent = nullptr);

    void setMinSpan(double minSpan);
    void setSamples(const QList<double>& samples);
    void setColour(const QColor& colour);
    const SparklineShape& shape() const { return m_shape; }

    QSize sizeHint() const override { return {200, 56}; }
    QSize minimumSizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void buildCache();

    SparklineShape m_shape;
    // The trend drawn once per change of samples, colour or size: the card
    // around it repaints far more often than a new sample arrives.
    QPixmap m_cache;
    qreal m_cacheDpr = 0;
    bool m_stale = true;
};
