#pragma once

#include "diagnostics/poll_loop.h"

#include <QList>
#include <QStringList>

namespace qem_test {

// The recording side as the live-data sources see it, set by the test.
class FakeRecording : public RecordingSource {
public:
    bool running = true;
    QStringList ids;
    QList<CustomChannel> channels;

    bool isRecording() const override { return running; }
    QStringList channelIds() const override { return ids; }
    QList<CustomChannel> customChannels() const override { return channels; }
};

} // namespace qem_test
