#pragma once

#include "ui/overlay.h"
#include "vehicle/vehicle_info.h"
#include "vehicle_objects.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ShellActions;

// The decoded record of the connected car: its title, its variables, the
// service's note, and the way to its recalls and bulletins; the banner of a
// car the shop tuned and, for the staff, the way to flag it. It loads when it
// opens; a failure offers to try again.
class VehicleDetailsDialog : public Overlay {
    Q_OBJECT
public:
    VehicleDetailsDialog(const VehicleObjects& objects, ShellActions& shell, QWidget* host);

    // Loads the record again (the Retry button).
    void load();

private:
    QCoro::Task<> loadRecord(quint64 generation);
    void render();
    void openRecalls();
    void openFlag();
    // The tuned-car banner and the flag button, from the status of the moment.
    void renderTuned();

    VehicleObjects m_objects;
    ShellActions& m_shell;
    std::optional<VehicleInfo> m_info;
    std::optional<QString> m_error;
    // Each load has its number: a slow earlier one never overwrites a later one.
    quint64 m_generation = 0;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QPushButton* m_recallsButton;
    QWidget* m_banner;
    QLabel* m_bannerLogo;
    QLabel* m_bannerText;
    QPushButton* m_flagButton;
};
