#pragma once

#include "ui/overlay.h"

#include <QCoroTask>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class TunedVehicles;
class VehicleConnection;

// The staff's form that records the connected car as tuned by the shop (or
// updates its record): the vehicle's label, the tune, shop or remote, the
// customer and a note; the calibration read now becomes the reference.
// SAVE closes it once the backend has recorded the car, or shows why not.
class FlagVehicleDialog : public Overlay {
    Q_OBJECT
public:
    // `vehicleTitle`: the decoded car's title, the label's default; may be empty.
    FlagVehicleDialog(TunedVehicles& tuned, const VehicleConnection& connection, const QString& vehicleTitle,
                      QWidget* host);

    bool isSaving() const { return m_saving; }

private:
    void startSave();
    QCoro::Task<> save();
    void setSaving(bool saving);
    void showError(const QString& text);

    TunedVehicles& m_tuned;
    const VehicleConnection& m_connection;
    QLineEdit* m_label;
    QLineEdit* m_tune;
    QLineEdit* m_owner;
    QLineEdit* m_note;
    QButtonGroup* m_mode;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QString m_saveText;
    bool m_saving = false;
};
