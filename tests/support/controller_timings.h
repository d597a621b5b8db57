#pragma once

#include "shell/app_controller_timings.h"

#include <chrono>

namespace qem_test {

// Controller timings short enough that a silent port or a refused step fails
// within a fraction of a second; the simulator answers well inside them.
inline AppController::Timings shortControllerTimings() {
    using namespace std::chrono_literals;
    AppController::Timings t;
    t.link.serial.probeWake = 20ms;
    t.link.serial.baudPause = 5ms;
    t.link.serial.probeTimeout = 200ms;
    t.link.session.afterReset = 10ms;
    t.link.session.vehicleCheck = 2000ms;
    t.link.session.vehicleRetryPause = 10ms;
    t.link.session.udsRequest = 300ms;
    t.link.poll.errorPause = 20ms;
    t.detection.wakePause = 30ms;
    t.detection.answerWindow = 300ms;
    t.detection.readSlice = 50ms;
    t.demo.readCodes = 20ms;
    t.demo.clearCodes = 20ms;
    return t;
}

} // namespace qem_test
