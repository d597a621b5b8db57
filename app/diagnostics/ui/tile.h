#pragma once

#include "diagnostics/live_data.h"
#include "diagnostics/signal_table.h"
#include "gauge_math.h"
#include "sparkline.h"

#include <QBrush>
#include <QFont>
#include <QPixmap>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

// One live signal on the advanced dashboard: icon, caption and level badge,
// the value coloured by its level, an optional note, the one-minute trend and
// a bar across the signal's range. The whole tile turns red on an alert.
class Tile : public QWidget {
    Q_OBJECT
public:
    explicit Tile(Sig sig, std::chrono::milliseconds barAnimation = std::chrono::milliseconds(300),
                  QWidget* parent = nullptr);

    Sig sig() const { return m_sig; }
    // `note` is written under the value (the lambda tile's target AFR); empty for
    // none. Also chooses the texts again in the current language.
    void setState(std::optional<double> value, bool supported, const QList<double>& history,
                  const QString& note = {});

    Level level() const { return m_level; }
    QString label() const { return m_label.text(); }
    QString valueText() const { return m_value.text(); }
    QString unitText() const { return m_unit.text(); }
    // Empty without a warning or alert.
    QString badgeText() const { return m_badge.text(); }
    QString noteText() const { return m_note.text(); }
    // Empty while the vehicle supports the signal.
    QString notSupportedText() const { return m_notSupported.text(); }
    QColor valueColour() const;
    QColor trendColour() const;
    bool isTinted() const { return m_level == Level::alert; }
    bool hasSparkline() const { return m_supported && !m_trend.isEmpty(); }
    const SparklineShape& trend() const { return m_trend; }
    // The bar's target (0…1) and what it shows now.
    double barTarget() const { return m_bar.target(); }
    double shownBar() const { return m_shownBar; }
    // How many times a text was laid out: only texts that change are.
    int textLayouts() const { return m_textLayouts; }

    QSize sizeHint() const override { return {240, 170}; }
    QSize minimumSizeHint() const override { return {120, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Caption, badge, value, unit, note, "not supported".
    enum TextIndex { labelIndex, badgeIndex, valueIndex, unitIndex, noteIndex, notSupportedIndex };
    using TextSet = std::array<bool, 6>;
    using TextBoxes = std::array<QRectF, 6>;

    bool setText(QStaticText& text, const QString& value);
    // Lays out the texts in `changed` and places everything again; true when
    // the trend moved (all of the tile then repaints).
    bool relayout(const TextSet& changed);
    TextBoxes textBoxes() const;
    void advanceBar();
    void setShownBar(double shown);

    Sig m_sig;
    std::chrono::milliseconds m_barDuration;
    bool m_supported = true;
    Level m_level = Level::none;
    gauge::Tween m_bar{gauge::Easing::outCubic};
    double m_shownBar = 0;
    QTimer m_frames;

    QStaticText m_label;
    QStaticText m_badge;
    QStaticText m_value;
    QStaticText m_unit;
    QStaticText m_note;
    QStaticText m_notSupported;
    QFont m_labelFont;
    QFont m_badgeFont;
    QFont m_valueFont;
    QFont m_unitFont;
    QFont m_smallFont;

    QPointF m_iconPos;
    QPointF m_labelPos;
    QRectF m_badgeBox;
    QPointF m_badgePos;
    QPointF m_valuePos;
    QPointF m_unitPos;
    QPointF m_notePos;
    QPointF m_notSupportedPos;
    QRectF m_barTrack;
    QBrush m_barBrush;
    SparklineShape m_trend;
    int m_textLayouts = 0;

    QPixmap m_icon;
};
