#pragma once

#include "ui/icons.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;
class QRectF;
class QScrollArea;
class QVBoxLayout;

// Small pieces the code screens share. Every setter leaves the widget alone
// when nothing changed: the controller notifies up to 30 times a second.
namespace codeui {

// A label in a font and colour, with the program's text colours taken from
// its palette.
QLabel* label(const QString& objectName, const QFont& font, const QColor& colour, bool wrap = false);
// The colour of a label's text.
void setColour(QLabel* label, const QColor& colour);
QColor colourOf(const QLabel* label);

// A scroll area without frame or background whose content is a column.
QScrollArea* scrollColumn(const QString& objectName, QVBoxLayout*& column);
// Deletes every item of a layout, widgets and nested layouts included.
void clear(QVBoxLayout* layout);

// Width of `text` when every digit takes the width of the widest one, so codes
// and counts line up from one row to the next.
qreal tabularWidth(const QFont& font, const QString& text);
// Draws `text` that way, centred in `box`.
void drawTabular(QPainter& painter, const QRectF& box, const QString& text);

} // namespace codeui

// One of the program's line icons at a fixed size, in a colour.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(Icon icon, int size, const QColor& colour, QWidget* parent = nullptr);

    void set(Icon icon, const QColor& colour);
    Icon icon() const { return m_icon; }
    const QColor& colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    QColor m_colour;
};

// A trouble code in a rounded chip of its section's colour, or (not framed)
// as bare text in that colour.
class CodeChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 86;

    CodeChip(const QString& code, const QColor& colour, bool framed = true, QWidget* parent = nullptr);

    const QString& code() const { return m_code; }
    const QColor& colour() const { return m_colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_code;
    QColor m_colour;
    bool m_framed;
};
