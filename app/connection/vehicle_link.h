#pragma once

#include "diagnostics/freeze_frame.h"
#include "diagnostics/poll_stats.h"
#include "diagnostics/trouble_codes.h"

#include <QCoroTask>
#include <memory>
#include <optional>

// What the controller asks of the vehicle, whether a real car behind an
// adapter or the demo simulator: it never needs to know which.
class VehicleLink {
public:
    virtual ~VehicleLink() = default;

    virtual QCoro::Task<TroubleCodeScan> readCodes() = 0;
    virtual QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame() = 0;
    // True when the vehicle confirmed the clearing.
    virtual QCoro::Task<bool> clearCodes() = 0;
    // Ends polling and releases the adapter once every request under way has
    // finished; safe to call twice.
    virtual QCoro::Task<> stop() = 0;
    // Stops writing into shared state at once (the live values may be about to go).
    virtual void detach() {}
    // How fast a real car is read; nothing for the demo or before polling starts.
    virtual std::optional<PollStats> pollStats() const { return std::nullopt; }
};

// Lets a link that is no longer wanted finish in the background: it stops
// touching shared state now and is deleted once stopped.
void retire(std::unique_ptr<VehicleLink> link);
