/*
 * Supplies the style sheet for drop-down menus and the pair of language entries they share. The
 * caller adds the entries to its menu and uses checkLanguage() to show the current language.
 */
#include "menus.h"

#include "ui/theme.h"

#include <QActionGroup>
#include <QMenu>

QString menuStyle() {
    // Translucent colours are written as #AARRGGBB, which Qt style sheets accept; the plain name()
    // would drop their alpha.
    return QStringLiteral("QMenu{background:%1;border:1px solid %2;padding:6px 0;}"
                          "QMenu::item{color:%3;padding:8px 22px 8px 10px;margin:0 6px;border-radius:6px;}"
                          "QMenu::item:selected{background:%4;}"
                          "QMenu::item:disabled{color:%3;}"
                          "QMenu::separator{height:1px;background:%5;margin:6px 10px;}")
        .arg(theme::panel.name(), theme::faded(Qt::white, 0.12).name(QColor::HexArgb), theme::text.name(),
             theme::faded(theme::accent, 0.18).name(QColor::HexArgb),
             theme::faded(Qt::white, 0.08).name(QColor::HexArgb));
}

LanguageActions makeLanguageActions(QMenu* menu, std::function<void(const QString&)> choose) {
    LanguageActions actions{new QAction(QStringLiteral("Français"), menu),
                            new QAction(QStringLiteral("English"), menu)};
    // An action group is exclusive by default, so checking one language unchecks the other.
    auto* group = new QActionGroup(menu);
    for (QAction* language : {actions.french, actions.english}) {
        language->setCheckable(true);
        group->addAction(language);
    }
    // triggered follows a user's choice but not setChecked(), so checkLanguage() can update the
    // marks without calling choose again.
    QObject::connect(actions.french, &QAction::triggered, menu, [choose] { choose(QStringLiteral("fr")); });
    QObject::connect(actions.english, &QAction::triggered, menu, [choose] { choose(QStringLiteral("en")); });
    return actions;
}

void checkLanguage(const LanguageActions& actions, bool english) {
    actions.french->setChecked(!english);
    actions.english->setChecked(english);
}
