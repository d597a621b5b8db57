/*
 * Condenses a full log into a small JSON report: statistics per channel, a thinned copy of the
 * series, and selected fields of the log. buildReportSummary() reads the log through helpers that
 * replace missing or wrongly typed parts with null or an empty array, so an incomplete log still
 * gives a report with the same top-level keys. roundAsText() does the rounding here and is also
 * used by the recorder for its samples.
 */
#include "report_summary.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

ordered_json memberOrNull(const ordered_json& log, const char* key) {
    const auto it = log.find(key);
    return it == log.end() ? ordered_json(nullptr) : *it;
}

// A static array, so that arrayMember() can return a reference that stays valid after the call.
const ordered_json& emptyArray() {
    static const ordered_json empty = ordered_json::array();
    return empty;
}

// When the member is found, the reference points into the given object, which must outlive its
// use.
const ordered_json& arrayMember(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return emptyArray();
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : emptyArray();
}

// Divides rounding up, so the thinned series does not exceed the limit. If the limit were 100, 250
// samples would give a step of 3 and 84 points; rounding down to 2 would give 125.
std::size_t stepFor(std::size_t samples) {
    return samples <= std::size_t(kSummaryPoints) ? 1 : (samples + kSummaryPoints - 1) / kSummaryPoints;
}

ordered_json roundedOrNull(const ordered_json& value) {
    return value.is_number() ? ordered_json(roundAsText(value.get<double>(), 3)) : ordered_json(nullptr);
}

} // namespace

ordered_json buildReportSummary(const ordered_json& log) {
    const ordered_json& t = arrayMember(log, "t");
    // Taken from the time list and applied to every channel as well, so equal indexes in the
    // thinned lists still belong together.
    const std::size_t step = stepFor(t.size());
    const auto dataIt = log.is_object() ? log.find("data") : log.end();
    const bool hasData = log.is_object() && dataIt != log.end() && dataIt->is_object();

    ordered_json stats = ordered_json::object();
    ordered_json seriesData = ordered_json::object();
    for (const ordered_json& channel : arrayMember(log, "channels")) {
        if (!channel.is_object() || !channel.contains("id") || !channel["id"].is_string())
            continue;
        const std::string& id = channel["id"].get_ref<const std::string&>();
        // A listed channel without an array of values is left out of both the statistics and the
        // series.
        if (!hasData || !dataIt->contains(id) || !(*dataIt)[id].is_array())
            continue;
        const ordered_json& values = (*dataIt)[id];
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        double sum = 0;
        std::size_t count = 0;
        // The statistics use all samples, not the thinned ones. Entries that are not numbers are
        // skipped and not counted: 2, null, 4 averages to 3.
        for (const ordered_json& value : values) {
            if (!value.is_number())
                continue;
            const double v = value.get<double>();
            min = std::min(min, v);
            max = std::max(max, v);
            sum += v;
            ++count;
        }
        // Without a single number, min and max would still be infinite and the average would
        // divide by zero.
        if (count == 0)
            continue;
        const auto text = [&channel](const char* key) {
            return channel.contains(key) && channel[key].is_string() ? channel[key] : ordered_json("");
        };
        stats[id] = ordered_json{{"label", text("label")},
                                 {"unit", text("unit")},
                                 {"min", roundAsText(min, 3)},
                                 {"max", roundAsText(max, 3)},
                                 {"avg", roundAsText(sum / double(count), 3)}};
        // Unlike in the statistics, gaps stay here as null; dropping them would shift later values
        // against the times.
        ordered_json decimated = ordered_json::array();
        for (std::size_t i = 0; i < values.size(); i += step)
            decimated.push_back(roundedOrNull(values[i]));
        seriesData[id] = std::move(decimated);
    }
    ordered_json seriesT = ordered_json::array();
    for (std::size_t i = 0; i < t.size(); i += step)
        seriesT.push_back(roundedOrNull(t[i]));

    const ordered_json profile = log.is_object() ? memberOrNull(log, "profile") : ordered_json(nullptr);
    const ordered_json vehicle = log.is_object() ? memberOrNull(log, "vehicle") : ordered_json(nullptr);
    const auto field = [&log](const char* key) {
        return log.is_object() ? memberOrNull(log, key) : ordered_json(nullptr);
    };
    return ordered_json{
        {"createdAt", field("createdAt")},
        {"durationS", field("durationS")},
        {"profile",
         profile.is_object() && profile.contains("name") ? profile["name"] : ordered_json(nullptr)},
        {"vin", vehicle.is_object() && vehicle.contains("vin") ? vehicle["vin"] : ordered_json(nullptr)},
        {"dtcStart", field("dtcStart")},
        {"dtcEnd", field("dtcEnd")},
        {"freezeFrame", field("freezeFrame")},
        {"misfireEnd", field("misfireEnd")},
        {"events", field("events")},
        {"stats", std::move(stats)},
        {"series", ordered_json{{"t", std::move(seriesT)}, {"data", std::move(seriesData)}}}};
}

double roundAsText(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    char text[400]; // the longest double in fixed notation, with room for the decimals
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // If the digits do not fit the buffer, the value is returned unrounded.
    if (written.ec != std::errc())
        return value;
    double back = value;
    std::from_chars(text, written.ptr, back);
    return back;
}
