#pragma once

#include <chrono>

// The serial link's pauses and time-outs; tests pass shorter ones. Apart from
// the link itself, so that what configures a link need not see a port.
struct SerialLinkTimings {
    std::chrono::milliseconds readerTick{15};
    std::chrono::milliseconds sendTimeout{2000};
    std::chrono::milliseconds probeWake{300};
    std::chrono::milliseconds probeTimeout{1000};
    std::chrono::milliseconds baudPause{200};
    // After a command timed out, the adapter counts as idle once it has said
    // nothing for `resyncQuiet`; draining its late output lasts at most
    // `resyncLimit`.
    std::chrono::milliseconds resyncQuiet{300};
    std::chrono::milliseconds resyncLimit{2000};
    // A link that went away (a Bluetooth module rebooting with its adapter)
    // is opened again every `reopenRetry` for at most `reopenPatience`.
    std::chrono::milliseconds reopenRetry{500};
    std::chrono::milliseconds reopenPatience{10000};
};
