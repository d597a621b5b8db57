#pragma once

#include "diagnostics/poll_loop.h"
#include "recording/log_profile.h"

#include <QList>
#include <QStringList>
#include <optional>

// The recording side as the poll loop and the demo see it: the profile being
// recorded, if any. The recorder says when a recording starts (with its
// profile) and when it ends; until then nothing is narrowed and no custom
// channel is read.
class ProfileRecording : public RecordingSource {
public:
    void start(const LogProfile& profile);
    void stop();
    const std::optional<LogProfile>& profile() const { return m_profile; }

    bool isRecording() const override { return m_profile.has_value(); }
    QStringList channelIds() const override;
    // Every custom channel of the profile, its formula evaluated on each reply.
    QList<CustomChannel> customChannels() const override { return m_channels; }

private:
    std::optional<LogProfile> m_profile;
    QList<CustomChannel> m_channels;
};
