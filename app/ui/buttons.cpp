#include "buttons.h"

#include "theme.h"

namespace buttons {
namespace {

void decorate(QPushButton* button, std::optional<Icon> icon, const QColor& foreground, const QString& style) {
    button->setStyleSheet(style);
    if (icon)
        button->setIconSize({18, 18});
    button->setIcon(icon ? icons::icon(*icon, foreground, theme::faded(foreground, 0.4), 18) : QIcon());
}

QPushButton* make(const QString& text, std::optional<Icon> icon, const QColor& foreground,
                  const QString& style) {
    auto* button = new QPushButton(text);
    QFont font = theme::titleFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    decorate(button, icon, foreground, style);
    return button;
}

QString rgba(const QColor& colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// A translucent border drawn by a style sheet shows its joins as dashes:
// borders get the opaque colour they would have over the panel.
QColor over(const QColor& colour, qreal opacity, const QColor& below) {
    return QColor::fromRgbF(float(colour.redF() * opacity + below.redF() * (1 - opacity)),
                            float(colour.greenF() * opacity + below.greenF() * (1 - opacity)),
                            float(colour.blueF() * opacity + below.blueF() * (1 - opacity)));
}

QString filledStyle(const QColor& colour) {
    const QColor foreground = theme::background;
    return QStringLiteral(
               "QPushButton{background:%1;color:%2;border:none;border-radius:10px;padding:10px 18px;}"
               "QPushButton:hover{background:%3;}"
               "QPushButton:disabled{background:%4;color:%5;}")
        .arg(colour.name(), foreground.name(), colour.lighter(112).name(), rgba(theme::faded(colour, 0.25)),
             rgba(theme::faded(foreground, 0.6)));
}

} // namespace

QPushButton* filled(const QString& text, std::optional<Icon> icon, QColor colour) {
    return make(text, icon, theme::background, filledStyle(colour.isValid() ? colour : theme::accent));
}

void setFilled(QPushButton* button, std::optional<Icon> icon, QColor colour) {
    decorate(button, icon, theme::background, filledStyle(colour.isValid() ? colour : theme::accent));
}

QPushButton* outlined(const QString& text, const QColor& colour, std::optional<Icon> icon) {
    const QString style =
        QStringLiteral("QPushButton{background:transparent;color:%1;border:2px solid %1;border-radius:10px;"
                       "padding:8px 16px;}"
                       "QPushButton:hover{background:%2;}"
                       "QPushButton:disabled{color:%3;border-color:%3;}")
            .arg(colour.name(), rgba(theme::faded(colour, 0.12)), over(colour, 0.35, theme::panel).name());
    return make(text, icon, colour, style);
}

QPushButton* flat(const QString& text, std::optional<Icon> icon, QColor colour) {
    if (!colour.isValid())
        colour = theme::muted;
    const QString style =
        QStringLiteral(
            "QPushButton{background:transparent;color:%1;border:none;border-radius:8px;padding:8px 12px;}"
            "QPushButton:hover{background:%2;color:%3;}"
            "QPushButton:disabled{color:%4;}")
            .arg(colour.name(), rgba(theme::faded(Qt::white, 0.06)), theme::text.name(), theme::dim.name());
    return make(text, icon, colour, style);
}

} // namespace buttons
