#include "opening_read.h"

#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/detached.h"
#include "diagnostics/code_summary.h"
#include "shell/app_controller.h"

#include <QTimer>
#include <QWidget>

void readCodesOnOpening(AppController& controller, QWidget* view) {
    QTimer::singleShot(0, view, [&controller] {
        if (!controller.codes().lastScan() && isLinkActive(controller.connection().status()))
            runDetached(controller.codes().read());
    });
}
