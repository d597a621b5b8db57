#pragma once

#include "review/drive_math.h"

#include <QPixmap>
#include <QWidget>
#include <vector>

class DriveReview;
class DriveOverlay;
struct Drive;

// The drive's plot areas stacked on one time axis, the markers and the codes
// read at the start and at the end above them, and the cursor through all of
// them. Each line is folded per pixel column, so a frame costs what the
// screen holds, not what the drive holds. The plots are kept as a picture
// while only the cursor moves. Wheel: zoom around the cursor; drag: pan;
// right-drag (or Shift-drag): zoom to a box; double click: the whole drive;
// Ctrl-drag: slide the compared drive (drawn dashed) along the time axis.
class DrivePlot : public QWidget {
    Q_OBJECT
public:
    explicit DrivePlot(DriveReview& review, QWidget* parent = nullptr);

    // Where the time axis runs, in widget coordinates.
    QRectF plotRect() const;
    double timeAt(double x) const;
    double xAt(double t) const;
    // The rectangle of each plot area, top to bottom.
    std::vector<QRectF> areaRects() const;
    // A channel's colour, by its place in the drive.
    static QColor channelColour(std::size_t index);
    // Draws the whole plot into `painter` over `size` (the widget's own
    // painting, and the PNG export at any size).
    void paintPlot(QPainter& painter, const QSize& size, qreal dpr);

    QSize sizeHint() const override { return {900, 520}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Scale {
        double lo = 0;
        double hi = 1;
    };
    void adoptDrive();
    QRectF plotRectFor(const QSize& size) const;
    std::vector<QRectF> areaRectsFor(const QSize& size) const;
    void paintLayer(QPainter& painter, const QSize& size);
    void paintArea(QPainter& painter, const QRectF& area, const std::vector<std::size_t>& channels);
    void paintChannel(QPainter& painter, const QRectF& area, std::size_t channel);
    // One drive's line of a channel, its times shifted by `offset` (the compared drive's, dashed).
    void paintLine(QPainter& painter, const QRectF& area, std::size_t index, const Drive& drive,
                   std::size_t channelIndex, double offset);
    void paintTimeAxis(QPainter& painter, const QRectF& plot, const QSize& size);
    void paintEventsBand(QPainter& painter, const QRectF& plot);
    void paintOverlay(QPainter& painter, const QSize& size);
    void paintLegends(QPainter& painter, const QSize& size);
    void changed();

    DriveReview& m_review;
    const Drive* m_drive = nullptr;
    std::vector<Scale> m_scales;
    // Reused from frame to frame: no allocation while panning.
    std::vector<ColumnExtent> m_columns;
    std::vector<QPoint> m_points;
    // The plots without cursor, legends or box, for the range and size they show.
    QPixmap m_layer;
    double m_layerStart = -1;
    double m_layerEnd = -1;
    std::vector<std::vector<std::size_t>> m_layerAreas;
    QSize m_layerSize;
    qreal m_layerDpr = 0;
    // Mouse gestures.
    enum class Gesture { none, pan, box, offset };
    Gesture m_gesture = Gesture::none;
    double m_pressX = 0;
    double m_pressStart = 0;
    double m_boxEndX = 0;
    double m_pressOffset = 0;
    const DriveOverlay* m_layerOverlay = nullptr;
    double m_layerOffset = 0;
};
