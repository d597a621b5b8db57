#pragma once

#include <QColor>
#include <QRegion>
#include <QWidget>
#include <optional>

class ElidedLabel;
class QHBoxLayout;
class QPainter;
class QVBoxLayout;

// A rounded dark panel with an upper-case title marked in accent, an optional
// element at the right of the title, an optional tint of its glow and border,
// and a body that the owner fills.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Placed at the right end of the title row; the card takes ownership.
    void addTitleAccessory(QWidget* widget);
    void setTint(std::optional<QColor> tint);
    const std::optional<QColor>& tint() const { return m_tint; }
    // For a card that sits straight on a plain background: its corners are
    // painted in that colour and the card becomes opaque, so nothing under it
    // is painted again when it or its contents repaint.
    void setBackdrop(const QColor& backdrop);
    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_title;
    QHBoxLayout* m_titleRow;
    QVBoxLayout* m_body;
    std::optional<QColor> m_tint;
    QColor m_backdrop;
};

// The panel look of cards and tiles, painted onto `painter` at (0, 0): a
// rounded dark box with a faint border, lit from the top-left corner by `tint`
// when given. A valid `backdrop` fills the corners.
void paintPanel(QPainter& painter, QSize size, std::optional<QColor> tint, qreal radius = 14,
                const QColor& backdrop = QColor());
// Only `area` of that panel, clipped to it: a widget that repaints one part of
// itself (a tile's trend) paints no more than that part.
void paintPanelArea(QPainter& painter, QSize size, std::optional<QColor> tint, qreal radius,
                    const QColor& backdrop, const QRegion& area);

// A small rounded upper-case label drawn in one colour.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(const QString& text = {}, const QColor& colour = QColor(), QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColour(const QColor& colour);
    const QColor& colour() const { return m_colour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};
