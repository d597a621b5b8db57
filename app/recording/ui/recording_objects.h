#pragma once

class AppState;
class BackendClient;
class ChangeNotifier;
class Delivery;
class LogStore;
class ProfileStore;
class Recorder;
class VehicleConnection;

// What the recording screens show and act on, for the two that hold them all
// (the LOGS tab and the driving-diagnosis card); each pane inside them takes
// only its own part.
struct RecordingObjects {
    Recorder& recorder;
    ProfileStore& profiles;
    LogStore& logs;
    Delivery& delivery;
    const BackendClient& backend;
    const VehicleConnection& connection;
    // The contact details in the settings.
    AppState& app;
    ChangeNotifier& changes;
};
