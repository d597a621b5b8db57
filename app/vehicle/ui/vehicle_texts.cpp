#include "vehicle_texts.h"

#include <QLabel>
#include <QLayout>

namespace vehicle_ui {

QLabel* label(const QString& objectName, const QString& text, const QFont& font, const QColor& colour) {
    auto* result = new QLabel(text);
    result->setObjectName(objectName);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name()));
    return result;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QString withoutExceptionPrefix(QString text) {
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

void showItems(QLayout* layout) {
    for (int index = 0; index < layout->count(); ++index)
        if (QWidget* widget = layout->itemAt(index)->widget())
            widget->show();
}

} // namespace vehicle_ui
