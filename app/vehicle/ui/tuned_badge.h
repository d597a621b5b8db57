#pragma once

#include "vehicle/tuned_status.h"

#include <QWidget>
#include <optional>

class QLabel;

// The small rounded badge beside the vehicle button of the top bar: the car
// is one the shop tuned, or (for the staff) its calibration changed since.
class TunedBadge : public QWidget {
    Q_OBJECT
public:
    explicit TunedBadge(QWidget* parent = nullptr);

    // Shows what `status` says to this user, or hides.
    void refresh(const std::optional<TunedVehicleStatus>& status, bool staff);

private:
    QLabel* m_logo;
    QLabel* m_text;
    std::optional<bool> m_mismatch;
};
