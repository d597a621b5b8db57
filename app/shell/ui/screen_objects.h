#pragma once

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "recording/delivery.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/ui/recording_objects.h"
#include "shell/app_controller.h"
#include "vehicle/recalls_service.h"
#include "vehicle/tuned_vehicles.h"
#include "vehicle/ui/vehicle_objects.h"
#include "vehicle/vehicle_info_store.h"

// The groups of objects the shell hands to the screens that take a group,
// filled from the controller that owns them.
inline RecordingObjects recordingObjects(AppController& controller) {
    return {controller.recorder(), controller.profiles(),   controller.logs(), controller.delivery(),
            controller.backend(),  controller.connection(), controller,        controller.changes()};
}

inline VehicleObjects vehicleObjects(AppController& controller) {
    return {controller.connection(), controller.vehicleInfo(), controller.recalls(),   controller.tuned(),
            controller.session(),    controller.codes(),       controller.telemetry(), controller};
}
