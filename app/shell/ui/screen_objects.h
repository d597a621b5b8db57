#pragma once

#include "cloud/backend_client.h"
#include "connection/vehicle_connection.h"
#include "recording/delivery.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/ui/recording_objects.h"
#include "shell/app_controller.h"

// The groups of objects the shell hands to the screens that take a group,
// filled from the controller that owns them.
inline RecordingObjects recordingObjects(AppController& controller) {
    return {controller.recorder(), controller.profiles(),   controller.logs(), controller.delivery(),
            controller.backend(),  controller.connection(), controller,        controller.changes()};
}
