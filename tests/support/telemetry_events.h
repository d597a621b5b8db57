#pragma once

#include "cloud/telemetry.h"
#include "shell/app_controller.h"

#include <vector>

namespace qem_test {

// The data of the queued events of one name, in queue order (null for an
// event without data).
inline std::vector<ordered_json> eventsNamed(AppController& controller, const char* name) {
    std::vector<ordered_json> found;
    for (const auto& record : controller.telemetry().queuedEvents())
        if (record["event"] == name)
            found.push_back(record.value("data", ordered_json()));
    return found;
}

} // namespace qem_test
