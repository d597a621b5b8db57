#pragma once

#include "cloud/backend_timings.h"
#include "connection/demo_simulator.h"
#include "connection/live_link_timings.h"
#include "core/platform.h"
#include "link/adapter_discovery.h"
#include "shell/app_controller.h"
#include "vehicle/vehicle_info_store.h"

#include <chrono>

// Every component's timings, as the controller hands them on; tests pass shorter ones.
struct AppController::Timings {
    std::chrono::milliseconds tick{33};
    LiveLinkTimings link;
    DetectionTimings detection;
    DemoSimulatorTimings demo;
    BackendTimings backend;
    VehicleInfoStore::Timings vehicleInfo;
    // How long the connection report waits for the decoded vehicle.
    std::chrono::milliseconds reportVehicleWait{std::chrono::seconds(12)};
    // The mail program and file manager a delivery hands the log to.
    platform::MailTimings mail;
};
