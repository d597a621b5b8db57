#pragma once

class AccountSession;
class AppState;
class CodeReadings;
class RecallsBulletins;
class Telemetry;
class TunedVehicles;
class VehicleConnection;
class VehicleInfoStore;

// What the vehicle screens show and act on, for the two that lead to all the
// others (the VIN bar and the details it opens); the dialogs they open take
// only their own part.
struct VehicleObjects {
    const VehicleConnection& connection;
    VehicleInfoStore& vehicleInfo;
    RecallsBulletins& recalls;
    TunedVehicles& tuned;
    // The staff may flag a car.
    const AccountSession& session;
    // The bulletins that mention the car's codes come first.
    const CodeReadings& codes;
    Telemetry& telemetry;
    // The VIN mask.
    AppState& app;
};
