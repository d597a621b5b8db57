#pragma once

#include "diagnostics/ui/code_widgets.h"
#include "ui/icons.h"

#include <QColor>
#include <QString>
#include <optional>

class QLineEdit;
class QWidget;

// Small pieces the recording screens share.
namespace recordingui {

using codeui::label;
using codeui::setColour;

// A single-line text field in the program's dark look, with an optional
// leading icon.
QLineEdit* field(const QString& objectName, std::optional<Icon> icon = std::nullopt);
// Holds a card's title accessory at one height, so the titles of cards side by
// side line up whatever their accessory.
QWidget* titleSlot(QWidget* accessory);

} // namespace recordingui
