// Service-06 misfire records and their monitor support word, and the freeze
// frame's code and values (service 02).

#include "diagnostics/freeze_frame.h"
#include "diagnostics/misfires.h"
#include "fuzz_support.h"
#include "link/obd_reply.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the monitor asked for; the rest is its reply.
    const quint8 monitor = data[0];
    const QString reply = fuzz::reply(data + 1, size - 1);

    if (const auto count = parseMisfireReply(reply, monitor)) {
        FUZZ_CHECK(count->cylinder == monitor - 0xA1);
        FUZZ_CHECK(count->current >= 0 && count->current <= 0xFFFF);
        FUZZ_CHECK(!count->average || (*count->average >= 0 && *count->average <= 0xFFFF));
    }
    for (const quint8 id : misfireMonitorIds(obd::payload(reply, QStringLiteral("46A0"))))
        FUZZ_CHECK(id >= kFirstMisfireMonitor && id <= 0xAD);

    if (const auto code = freezeFrameCode(reply))
        FUZZ_CHECK(code->size() == 5);
    for (const Sig sig : kFreezeFrameSignals)
        if (const auto value = freezeFrameValue(sig, reply))
            FUZZ_CHECK(std::isfinite(*value));
    return 0;
}
