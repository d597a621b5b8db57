#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QLayout;

// What the vehicle screens share.
namespace vehicle_ui {

QLabel* label(const QString& objectName, const QString& text, const QFont& font, const QColor& colour);
// Deletes every widget and sub-layout of `layout`, for a content drawn again.
void clearLayout(QLayout* layout);
// Shows the widgets just added to the layout of a visible widget at once, so
// that sizes computed now count them (Qt shows them only later).
void showItems(QLayout* layout);
// A failure text as the screens show it: without a leading "Exception: ".
QString withoutExceptionPrefix(QString text);

} // namespace vehicle_ui
