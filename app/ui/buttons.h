#pragma once

#include "icons.h"

#include <QColor>
#include <QPushButton>
#include <optional>

// The program's button looks. Texts are given as they are shown (upper case
// for actions); the icon, when given, takes the button's text colour.
namespace buttons {

// Filled in a colour (accent by default): the main action of a screen.
QPushButton* filled(const QString& text, std::optional<Icon> icon = std::nullopt, QColor colour = QColor());
// Gives a button made by filled() another colour and icon (a main button
// that turns from START into STOP).
void setFilled(QPushButton* button, std::optional<Icon> icon, QColor colour = QColor());
// Outlined in a colour: secondary or destructive actions.
QPushButton* outlined(const QString& text, const QColor& colour, std::optional<Icon> icon = std::nullopt);
// Flat text button, in the secondary text colour unless told otherwise.
QPushButton* flat(const QString& text, std::optional<Icon> icon = std::nullopt, QColor colour = QColor());

} // namespace buttons
