#pragma once

#include "core/json.h"
#include "recording/log_profile.h"

#include <QString>
#include <QStringList>

// How one recorded channel is shown: written into the log so the shop's viewer
// can label and scale it.
struct ChannelInfo {
    QString id;
    QString label;
    QString unit;
    double min = 0;
    double max = 100;
    int decimals = 1;
    bool operator==(const ChannelInfo&) const = default;
};

// The channels a recording of `profile` samples: its own, in order, then the
// four fuel trims it does not already list. The trims are always recorded:
// they are what the shop reads first.
QStringList recordedChannels(const LogProfile& profile);

// A built-in signal's description (in the current language), a misfire
// counter's, one of the profile's custom channels', or a plain default.
ChannelInfo channelInfo(const QString& id, const LogProfile& profile);

// {"id", "label", "unit", "min", "max", "decimals"}
ordered_json toJson(const ChannelInfo& info);
