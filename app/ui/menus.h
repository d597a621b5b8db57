#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;

// The look of the top bar's drop-down menus.
QString menuStyle();

// "Français" and "English", checkable and exclusive, each written in its own
// language. Both the ⋮ menu and the account menu offer them.
struct LanguageActions {
    QAction* french = nullptr;
    QAction* english = nullptr;
};

// Creates the two entries (not yet added to the menu); choosing one calls
// choose with "fr" or "en".
LanguageActions makeLanguageActions(QMenu* menu, std::function<void(const QString&)> choose);

void checkLanguage(const LanguageActions& actions, bool english);
