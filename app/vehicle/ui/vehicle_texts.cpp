#include "vehicle_texts.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>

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

QPixmap qemLogo(int height, qreal devicePixelRatio) {
    return icons::logo(Logo::qem, height, devicePixelRatio);
}

QLineEdit* field(const QString& objectName) {
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setFont(theme::bodyFont(11.5));
    edit->setMinimumHeight(34);
    edit->setStyleSheet(
        QStringLiteral(
            "QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:3px 8px;}"
            "QLineEdit:focus{border-color:%4;}"
            "QLineEdit:disabled{color:%5;}")
            .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
                 theme::faded(Qt::white, 0.12).name(QColor::HexArgb), theme::accent.name(),
                 theme::muted.name()));
    return edit;
}

} // namespace vehicle_ui
