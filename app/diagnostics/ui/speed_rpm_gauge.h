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
#include <array>
#include <chrono>
#include <optional>

// The combined speedometer and tachometer: a 240° rpm scale with its red zone,
// a gradient arc and a needle for the engine speed, and the vehicle speed in
// the middle. The rim blinks red from 5800 rpm.
class SpeedRpmGauge : public QWidget {
    Q_OBJECT
public:
    explicit SpeedRpmGauge(std::chrono::milliseconds animation = std::chrono::milliseconds(120),
                           QWidget* parent = nullptr);

    // Missing values read "--" and "—". Also chooses the texts again in the
    // current language.
    void setValues(std::optional<double> speed, std::optional<double> rpm);
    const std::optional<double>& rpm() const { return m_rpm; }
    // The animated engine speed the needle shows now.
    double shownRpm() const { return m_shownRpm; }
    bool isAnimating() const { return m_frames.isActive(); }
    // From 5800 rpm: red text, red needle and a blinking rim.
    bool isRedlining() const { return m_rpm && m_shownRpm >= 5800; }
    bool isBlinking() const { return isRedlining(); }

    // "VITESSE", the speed, "KM/H" and the engine speed ("5 800 tr/min").
    QStringList centreTexts() const { return {m_caption, m_speedText, m_unitText, m_rpmText}; }
    QColor rpmTextColour() const;
    // How many times a text was laid out: only texts that change are.
    int textLayouts() const { return m_textLayouts; }
    // The red arc and rim layers are let go this long after the needle leaves
    // the red zone, so that gear changes at full throttle do not rebuild them.
    void setRedLayersKept(std::chrono::milliseconds kept) { m_releaseRed.setInterval(kept); }
    // How many times the red layers were built.
    int redLayerBuilds() const { return m_redLayerBuilds; }

    QSize sizeHint() const override { return {340, 320}; }
    QSize minimumSizeHint() const override { return {140, 130}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void advance();
    void blinkSlot();
    void showRpm(double shown);
    void setTexts(const QString& caption, const QString& speed, const QString& rpm);
    void layoutTexts(const std::array<bool, 4>& changed);
    QRectF textBox(std::size_t index) const;
    // What a move of the needle between two angles repaints.
    QRect movedArea(qreal fromAngle, qreal toAngle) const;
    bool ensureLayers();
    void buildLayers(qreal dpr);
    void buildValueLayer(std::size_t index);
    void buildRimGlow();
    // Below the red zone the red layers are not kept.
    void releaseRedLayers();
    void updateBlinking();

    std::chrono::milliseconds m_duration;
    gauge::Tween m_tween{gauge::Easing::linear};
    QTimer m_frames;
    QTimer m_blink;
    QTimer m_releaseRed;
    int m_redLayerBuilds = 0;
    bool m_rimLit = false;
    std::optional<double> m_speed;
    std::optional<double> m_rpm;
    double m_shownRpm = 0;

    QString m_caption;
    QString m_speedText;
    QString m_unitText;
    QString m_rpmText;
    std::array<QStaticText, 4> m_static;
    std::array<QFont, 4> m_fonts;
    std::array<QPointF, 4> m_positions;
    int m_textLayouts = 0;

    QPoint m_origin;
    int m_side = 0;
    gauge::DialGeometry m_geometry;
    qreal m_layersDpr = 0;
    // Scale, red zone, ticks, labels and quiet rim.
    SparseLayer m_face;
    // The whole gradient arc over its glow (accent, alert), filled up to the
    // value at each frame.
    std::array<SparseLayer, 2> m_valueLayer;
    // The rim lit red while redlining.
    SparseLayer m_rimGlow;
    // The needle's blurred shadow pointing along the x axis (accent, alert).
    std::array<QPixmap, 2> m_needleGlow;
    // The band the arc shows through, for the shown value.
    QPainterPath m_valueBand;
    bool m_arcVisible = false;
    qreal m_needleAngle = 0;
};
