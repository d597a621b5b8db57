#include "stale_look.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace {
constexpr qreal kStaleOpacity = 0.4;
constexpr auto kStaleEffect = "staleLook";
} // namespace

void setStaleLook(QWidget* widget, bool stale) {
    if (stale == hasStaleLook(widget))
        return;
    if (!stale) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setObjectName(QLatin1String(kStaleEffect));
    effect->setOpacity(kStaleOpacity);
    widget->setGraphicsEffect(effect);
}

bool hasStaleLook(const QWidget* widget) {
    const QGraphicsEffect* effect = widget->graphicsEffect();
    return effect && effect->objectName() == QLatin1String(kStaleEffect);
}
