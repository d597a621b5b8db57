#include "channel_info.h"

#include "core/texts.h"
#include "diagnostics/signal_table.h"

#include <array>

namespace {

constexpr std::array<const char*, 4> kFuelTrims{"stft1", "ltft1", "stft2", "ltft2"};
constexpr auto kMisfirePrefix = "misfire_";

} // namespace

QStringList recordedChannels(const LogProfile& profile) {
    QStringList ids = profile.channels;
    // A channel listed twice would be recorded twice under one key.
    ids.removeDuplicates();
    for (const char* trim : kFuelTrims)
        if (!ids.contains(QLatin1String(trim)))
            ids << QLatin1String(trim);
    return ids;
}

ChannelInfo channelInfo(const QString& id, const LogProfile& profile) {
    if (const std::optional<Sig> sig = sigFromName(id)) {
        const SignalDef& def = signalDef(*sig);
        return {id, def.label.text(), def.displayUnit(), def.min, def.max, def.decimals};
    }
    if (id.startsWith(QLatin1String(kMisfirePrefix))) {
        const QString cylinder = id.mid(int(qstrlen(kMisfirePrefix)));
        return {id,
                tr(QStringLiteral("Ratés cylindre %1"), QStringLiteral("Misfires cylinder %1")).arg(cylinder),
                tr(QStringLiteral("ratés"), QStringLiteral("misfires")),
                0,
                50,
                0};
    }
    for (const Channel& channel : profile.custom)
        if (channel.id == id)
            return {id, channel.label, channel.unit, channel.min, channel.max, channel.decimals};
    return {id, id, QString(), 0, 100, 1};
}

ordered_json toJson(const ChannelInfo& info) {
    return ordered_json{{"id", utf8(info.id)}, {"label", utf8(info.label)}, {"unit", utf8(info.unit)},
                        {"min", info.min},     {"max", info.max},           {"decimals", info.decimals}};
}
