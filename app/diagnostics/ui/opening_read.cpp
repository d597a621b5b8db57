#include "opening_read.h"

#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/detached.h"
#include "diagnostics/code_summary.h"

#include <QTimer>
#include <QWidget>

void readCodesOnOpening(CodeReadings& readings, const VehicleConnection& connection, QWidget* view) {
    QTimer::singleShot(0, view, [&readings, &connection] {
        if (!readings.lastScan() && isLinkActive(connection.status()))
            runDetached(readings.read());
    });
}
