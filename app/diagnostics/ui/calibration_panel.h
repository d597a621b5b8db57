#pragma once

#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "ui/card.h"

#include <QList>
#include <optional>

class AppController;
class Badge;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The calibration identities the car reported at connection, module by module,
// for comparison with the shop's records.
class CalibrationPanel : public Card {
    Q_OBJECT
public:
    explicit CalibrationPanel(AppController& controller, QWidget* parent = nullptr);

    void refresh();

private:
    void rebuild(const QList<ModuleCalibration>& modules, const QString& noteText);

    AppController& m_controller;
    Badge* m_badge;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    std::optional<QList<ModuleCalibration>> m_shown;
    AppLang m_shownLanguage = AppLang::fr;
    QString m_shownNote;
};
