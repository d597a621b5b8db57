#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QLayout;
class QLineEdit;
class QPixmap;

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
// The shop's small logo (assets/logo_qem.png), `height` logical pixels high.
QPixmap qemLogo(int height, qreal devicePixelRatio);
// A single-line text field in the program's dark look.
QLineEdit* field(const QString& objectName);

} // namespace vehicle_ui
