#pragma once

#include "diagnostics/poll_loop.h"
#include "diagnostics/vehicle_identity.h"
#include "link/obd_session.h"
#include "link/serial_link_timings.h"

#include <QList>
#include <QString>
#include <optional>

// A live link's timings, one struct per layer it opens.
struct LiveLinkTimings {
    SerialLinkTimings serial;
    ObdSession::Timings session;
    PollLoop::Timings poll;
};

// What the opening of a link learnt about the adapter and the car.
struct LinkOpening {
    QString adapterName;
    QString protocol;
    QString adapterIdentifier;
    std::optional<QString> hardwareDescription;
    SignalDiscovery discovery;
    std::optional<QString> vin;
    QList<ModuleCalibration> calibrations;
};
