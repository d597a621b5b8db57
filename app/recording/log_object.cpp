#include "log_object.h"

#include <cmath>

namespace {

ordered_json numbers(const std::vector<double>& values) {
    ordered_json list = ordered_json::array();
    auto& items = list.get_ref<ordered_json::array_t&>();
    items.reserve(values.size());
    for (const double value : values) {
        if (std::isfinite(value))
            items.emplace_back(value);
        else
            items.emplace_back(nullptr);
    }
    return list;
}

} // namespace

ordered_json logObject(const DriveLog& drive) {
    ordered_json channels = ordered_json::array();
    ordered_json data = ordered_json::object();
    const RecordedSeries& series = *drive.series;
    for (qsizetype i = 0; i < drive.channels.size(); ++i) {
        const ChannelInfo& channel = drive.channels[i];
        channels.push_back(toJson(channel));
        data[utf8(channel.id)] = std::size_t(i) < series.columns.size()
                                     ? numbers(series.columns[std::size_t(i)])
                                     : ordered_json::array();
    }
    return ordered_json{{"format", kLogFormat},
                        {"app", kLogAppName},
                        {"createdAt", utf8(drive.createdAt)},
                        {"durationS", drive.durationS},
                        {"client", drive.client},
                        {"vehicle", drive.vehicle},
                        {"profile", drive.profile},
                        {"channels", std::move(channels)},
                        {"t", numbers(series.t)},
                        {"data", std::move(data)},
                        {"events", drive.events},
                        {"dtcStart", drive.dtcStart},
                        {"dtcEnd", drive.dtcEnd},
                        {"freezeFrame", drive.freezeFrame},
                        {"misfireEnd", drive.misfireEnd}};
}
