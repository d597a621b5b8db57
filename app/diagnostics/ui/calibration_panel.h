#pragma once

#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "ui/card.h"

#include <QList>
#include <optional>

class AccountSession;
class Badge;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TunedVehicles;
class VehicleConnection;

// The calibration identities the car reported at connection, module by module,
// compared with the shop's records of the car.
class CalibrationPanel : public Card {
    Q_OBJECT
public:
    CalibrationPanel(const VehicleConnection& connection, const TunedVehicles& tuned,
                     const AccountSession& account, QWidget* parent = nullptr);

    void refresh();

private:
    void rebuild(const QList<ModuleCalibration>& modules, const QString& noteText);

    const VehicleConnection& m_connection;
    const TunedVehicles& m_tuned;
    // Whether the staff is signed in: only they learn how a car differs.
    const AccountSession& m_account;
    Badge* m_badge;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    std::optional<QList<ModuleCalibration>> m_shown;
    AppLang m_shownLanguage = AppLang::fr;
    QString m_shownNote;
};
