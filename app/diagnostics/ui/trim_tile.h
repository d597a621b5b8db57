#pragma once

#include "diagnostics/fuel_trims.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QWidget>

class LiveState;

// The advanced dashboard's fuel trims: short- and long-term trim of each
// bank the car reports, each a bar from the centre (rich to the left, lean
// to the right), coloured beyond ±10 %. Reads the live state at each refresh
// and repaints only the rows that changed.
class TrimTile : public QWidget {
    Q_OBJECT
public:
    explicit TrimTile(const LiveState& live, QWidget* parent = nullptr);

    void refresh();
    const QList<TrimRow>& rows() const { return m_rows; }
    // Within ±10 % good, lean warning, rich blue.
    static QColor levelColour(TrimLevel level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a row's label and value, and its bar's track, are drawn; `drawn`
    // holds all of the row's pixels.
    struct RowGeometry {
        QRectF text;
        QRectF track;
        QRectF drawn;
    };
    QRectF contentArea() const;
    qreal titleHeight() const;
    RowGeometry rowGeometry(int i) const;

    const LiveState& m_live;
    QList<TrimRow> m_rows;
    QString m_title;
    QString m_unsupported;
    QFont m_titleFont;
    QFont m_labelFont;
    QFont m_valueFont;
};
