#pragma once

#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "ui/card.h"

#include <QList>
#include <optional>

class Badge;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class VehicleConnection;

// The calibration identities the car reported at connection, module by module,
// for comparison with the shop's records.
class CalibrationPanel : public Card {
    Q_OBJECT
public:
    explicit CalibrationPanel(const VehicleConnection& connection, QWidget* parent = nullptr);

    void refresh();

private:
    void rebuild(const QList<ModuleCalibration>& modules);

    const VehicleConnection& m_connection;
    Badge* m_badge;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    std::optional<QList<ModuleCalibration>> m_shown;
    AppLang m_shownLanguage = AppLang::fr;
};
