#pragma once

#include "diagnostics/freeze_frame.h"
#include "diagnostics/vehicle_identity.h"

#include <QList>
#include <QString>

// The lines of the freeze-frame and calibration panels, apart from the widgets.

struct FreezeFrameCell {
    QString label; // the signal's short label, "RÉGIME"
    QString value; // with its decimals and unit, "2140 tr/min"
    // A fuel trim beyond ±10 %: the mixture was far off when the code was stored.
    bool outOfRange = false;
};

// One cell per value in reading order, except the fuel trims: they stay in the
// record for the shop but mean little to the driver on their own.
QList<FreezeFrameCell> freezeFrameCells(const FreezeFrame& frame);

// The mixture when the code was stored, beside the engine conditions: the
// ethanol content, the fuel system status of each bank, then the short- and
// long-term trims of each bank, each only when the frame has it.
QList<FreezeFrameCell> freezeFrameFuelCells(const FreezeFrame& frame);

// 4 columns on a panel wider than 520 pixels, otherwise 3.
int freezeFrameColumns(int panelWidth);

struct CalibrationLine {
    QString left;
    QString right;
};

// A standard entry: "[label · ]Cal ID …" and "CVN …" (or "CVN —"); a GM block:
// its label and its part number.
CalibrationLine calibrationLine(const CalibrationId& id);
CalibrationLine gmBlockLine(const CalibrationId& block);
