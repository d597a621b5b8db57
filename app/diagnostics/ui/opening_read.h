#pragma once

class CodeReadings;
class QWidget;
class VehicleConnection;

// The code screens read the codes by themselves when they open on a connected
// car that has not been read yet: just after `view`'s first frame, so the
// screen appears before the adapter gets busy.
void readCodesOnOpening(CodeReadings& readings, const VehicleConnection& connection, QWidget* view);
