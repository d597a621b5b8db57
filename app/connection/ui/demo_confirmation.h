#pragma once

#include <QString>

class Overlay;
class QWidget;
class Recorder;
class VehicleConnection;

// What the user is told when the demo would end a running recording, and the
// button that goes on anyway.
QString demoEndsRecordingText();
QString stopAndGoOnText();

// Starts the demo in place of whatever link exists. A running recording ends
// with that link (its drive is saved), so then it asks first, in a panel over
// the dimmed window that holds `from`: "confirmButton" starts the demo,
// "confirmCancelButton" (Escape, a click beside it) changes nothing. Returns
// the question, or null when the demo started at once.
Overlay* startDemoAskingFirst(VehicleConnection& connection, const Recorder& recorder, QWidget* from);
