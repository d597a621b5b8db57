#pragma once

#include "gauge_math.h"
#include "sparse_layer.h"

#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

// The ethanol content as a large ring: a 270° scale from 0 to 100 % with the
// E85 window marked, a gradient arc up to the value with a glowing knob, and
// the content and stoichiometric ratio written in the middle. A new value is
// reached with an ease-out over the animation time.
class EthanolRing : public QWidget {
    Q_OBJECT
public:
    explicit EthanolRing(std::chrono::milliseconds animation = std::chrono::milliseconds(900),
                         QWidget* parent = nullptr);

    // Nothing while the vehicle gives no ethanol content. Also chooses the
    // texts again in the current language.
    void setValue(std::optional<double> percent);
    const std::optional<double>& value() const { return m_value; }
    // The animated value the ring shows now.
    double shownValue() const { return m_shown; }
    bool isAnimating() const { return m_frames.isActive(); }

    // Caption, "E85" (or "E--"), and the stoichiometric line or the missing-PID hint.
    QStringList centreTexts() const { return {m_caption, m_valueText, m_lineText}; }
    // The stoichiometric line sits in a pill tinted with the ethanol colour.
    bool lineInPill() const { return m_value.has_value(); }
    // The colour the arc, knob and figure are drawn in now.
    QColor shownColour() const;
    // How many times a text was laid out: only texts that change are.
    int textLayouts() const { return m_textLayouts; }

    QSize sizeHint() const override { return {280, 280}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void advance();
    void showValue(double shown);
    QString valueText() const;
    void setTexts(const QString& caption, const QString& value, const QString& line);
    struct TextChanges {
        bool caption = false;
        bool value = false;
        bool line = false;
    };
    void layoutTexts(const TextChanges& changed);
    QRectF textArea(const TextChanges& changed) const;
    // What a move of the arc's end between two angles repaints.
    QRect movedArea(qreal fromAngle, qreal toAngle) const;
    // The figure and the stoichiometric pill.
    QRect centreArea() const;
    bool ensureLayers();
    // The scale, band, ticks and labels; the gradient arc over the whole scale.
    void paintFace(QPainter& painter) const;
    void paintArc(QPainter& painter) const;
    void buildTint(qreal dpr);
    void buildValueShape();
    qint64 durationMs() const { return qint64(m_duration.count()); }

    std::chrono::milliseconds m_duration;
    gauge::Tween m_tween{gauge::Easing::outCubic};
    QTimer m_frames;
    std::optional<double> m_value;
    double m_shown = 0;

    QString m_caption;
    QString m_valueText;
    QString m_lineText;
    QStaticText m_captionStatic;
    QStaticText m_valueStatic;
    QStaticText m_lineStatic;
    QFont m_captionFont;
    QFont m_valueFont;
    QFont m_lineFont;
    QFont m_lineBaseFont;
    QPointF m_captionPos;
    QPointF m_valuePos;
    QPointF m_linePos;
    QRectF m_pill;
    int m_textLayouts = 0;

    // The ring's square, in pixels of the widget, and its geometry inside it.
    QPoint m_origin;
    int m_side = 0;
    gauge::RingGeometry m_geometry;
    // What follows the ethanol colour, rebuilt only when that colour changes
    // noticeably: the face over the glow behind the ring, the whole gradient
    // arc over its glow (filled up to the value at each frame), and the knob's
    // glow.
    QPixmap m_tintedFace;
    SparseLayer m_valueLayer;
    QPixmap m_knobGlow;
    gauge::EthanolSteps m_tintSteps;
    QRgb m_tintKey = 0;
    bool m_tintHasValue = false;
    qreal m_tintDpr = 0;
    // The band the arc shows through, and the knob centre, for the shown value;
    // in the ring's square.
    QPainterPath m_valueBand;
    QPointF m_knob;
    bool m_arcVisible = false;
};
