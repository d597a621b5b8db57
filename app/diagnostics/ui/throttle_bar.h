#pragma once

#include <QFont>
#include <QStaticText>
#include <QWidget>
#include <optional>

// The throttle position in the engine card's title row: caption, a short bar
// and the figure. Red above 90 %.
class ThrottleBar : public QWidget {
    Q_OBJECT
public:
    explicit ThrottleBar(QWidget* parent = nullptr);

    // Also chooses the caption again in the current language.
    void setValue(std::optional<double> percent);
    QString caption() const { return m_caption.text(); }
    QString valueText() const { return m_value.text(); }
    // Filled part of the bar, 0…1.
    double fill() const { return m_fill; }
    QColor barColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStaticText m_caption;
    QStaticText m_value;
    QFont m_captionFont;
    QFont m_valueFont;
    double m_fill = 0;
};
