#pragma once

#include "vehicle_objects.h"

#include <QFont>
#include <QWidget>
#include <optional>

class QPushButton;
class ShellActions;
class TunedBadge;

// The VIN area of the top bar: the VIN (masked by default, for videos and
// screenshots) with its mask toggle, and a copy button once a VIN is known;
// below them, the decoded car's title, which opens its details, and the badge
// of a car the shop tuned.
class VinBar : public QWidget {
    Q_OBJECT
public:
    VinBar(const VehicleObjects& objects, ShellActions& shell, QWidget* parent = nullptr);

    void refresh();
    // The most the car's title may take, in pixels: a longer one is elided,
    // whole in its tooltip, so that the tuned badge beside it is never cut.
    void setTitleBudget(int pixels);

private:
    void copyVin();
    void openDetails();

    VehicleObjects m_objects;
    ShellActions& m_shell;
    QPushButton* m_vinButton;
    QPushButton* m_copyButton;
    QPushButton* m_detailsButton;
    TunedBadge* m_badge;
    std::optional<bool> m_shownInFull;
    int m_titleBudget = 240;
    // The last title elided, and how.
    QString m_elidedFrom;
    int m_elidedBudget = -1;
    QFont m_elidedFont;
    QString m_elidedTitle;
};
