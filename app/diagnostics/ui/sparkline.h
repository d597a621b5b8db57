#pragma once

#include "gauge_math.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

class QPainter;

// A one-minute trend line with the area under it filled and a dot on the last
// sample. The shape is built when the samples, colour or area change, so
// painting only strokes and fills ready polygons.
//
// Scrolling, the samples keep their place on a time axis (the newest at the
// right edge, a minute across) and the line and fill are kept as an image: a
// new sample moves the image by whole pixels and draws only the ends that
// changed. The whole trend is drawn again only when its vertical range, size,
// colour or pixel ratio changes, or when the samples are not the previous ones
// moved on.
class SparklineShape {
public:
    void setScrolling(bool on);
    void setPixelRatio(qreal dpr);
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

    // Scrolling: the image of the line and fill as kept, where it goes, and
    // the same image drawn whole now (what the kept one must equal).
    const QImage& image() const { return m_image; }
    QPointF imageOrigin() const { return m_imageOrigin; }
    QImage wholeImage() const;
    // Scrolling: how many times the whole trend was drawn, and how many times
    // only its changed ends.
    int wholeDraws() const { return m_wholeDraws; }
    int endDraws() const { return m_endDraws; }

private:
    void rebuild();
    void placePoints();
    // Scrolling: the x of the sample of absolute index `k` in the plot area.
    double xOf(qint64 k) const;
    qint64 devicePosition(qint64 k) const;
    bool extend(qsizetype dropped, qint64 oldLast);
    void keepEnd();
    // The line through these plot points, and the area under it.
    void shapeOf(const QPolygonF& points, QPolygonF& line, QPolygonF& fill) const;
    // Fills and strokes; `unit` is the size of a logical pixel in the painter's coordinates.
    void strokeShape(QPainter& painter, const QPolygonF& line, const QPolygonF& fill, const QBrush& brush,
                     qreal dpr, qreal unit) const;
    // Scrolling: the trend through these points of the image, in device pixels.
    void drawDevicePoints(QPainter& painter, const QPolygonF& points) const;
    // The whole trend on a new transparent image of `size` device pixels.
    QImage drawnWhole(const QSize& size) const;
    void drawImage();
    // Clears the image's device columns [x0, x1) and draws the trend there.
    void drawColumns(int x0, int x1);

    QList<double> m_samples;
    QColor m_colour;
    QRectF m_area;
    double m_minSpan = 0;
    QPolygonF m_points;
    QPolygonF m_line;
    QPolygonF m_fill;
    QBrush m_fillBrush;

    bool m_scrolling = false;
    qreal m_dpr = 1;
    // The absolute index of the first sample: samples keep their pixel column
    // as the trend moves on.
    qint64 m_firstIndex = 0;
    gauge::Range m_range;
    // The samples in the image's device pixels.
    QPolygonF m_devicePoints;
    QImage m_image;
    QPointF m_imageOrigin;
    int m_wholeDraws = 0;
    int m_endDraws = 0;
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

private:
    void refresh();

    SparklineShape m_shape;
};
