#include "drive_math.h"

#include <algorithm>
#include <cmath>

void decimateColumns(const std::vector<double>& t, const std::vector<double>& values, double t0, double t1,
                     int columns, std::vector<ColumnExtent>& out) {
    out.assign(std::size_t(std::max(columns, 0)) + 2, ColumnExtent{});
    if (columns <= 0 || t.empty() || !(t1 > t0))
        return;
    const std::size_t n = std::min(t.size(), values.size());
    const auto begin = t.begin();
    // One sample on either side of the range, so lines reach the edges.
    std::size_t from = std::size_t(std::lower_bound(begin, begin + n, t0) - begin);
    std::size_t to = std::size_t(std::upper_bound(begin, begin + n, t1) - begin);
    if (from > 0)
        --from;
    if (to < n)
        ++to;
    const double scale = columns / (t1 - t0);
    for (std::size_t i = from; i < to; ++i) {
        const double value = values[i];
        if (std::isnan(value))
            continue;
        const double at = t[i];
        int slot;
        if (at < t0)
            slot = 0;
        else if (at > t1)
            slot = columns + 1;
        else
            slot = 1 + std::min(columns - 1, int((at - t0) * scale));
        ColumnExtent& column = out[std::size_t(slot)];
        const float v = float(value);
        if (column.empty()) {
            column.min = column.max = column.first = v;
            column.firstIndex = std::int32_t(i);
        } else {
            column.min = std::min(column.min, v);
            column.max = std::max(column.max, v);
        }
        column.last = v;
        column.lastIndex = std::int32_t(i);
    }
}

std::optional<std::size_t> nearestSample(const std::vector<double>& t, double at) {
    if (t.empty() || !(at >= t.front()) || !(at <= t.back()))
        return std::nullopt;
    const std::size_t after = std::size_t(std::lower_bound(t.begin(), t.end(), at) - t.begin());
    if (after == 0)
        return 0;
    const std::size_t before = after - 1;
    return at - t[before] <= t[after] - at ? before : after;
}

std::optional<double> valueAt(const std::vector<double>& t, const std::vector<double>& values, double at) {
    const std::optional<std::size_t> index = nearestSample(t, at);
    if (!index || *index >= values.size() || std::isnan(values[*index]))
        return std::nullopt;
    return values[*index];
}

RangeStats rangeStats(const std::vector<double>& t, const std::vector<double>& values, double t0, double t1) {
    RangeStats stats;
    const std::size_t n = std::min(t.size(), values.size());
    const std::size_t from = std::size_t(std::lower_bound(t.begin(), t.begin() + n, t0) - t.begin());
    const std::size_t to = std::size_t(std::upper_bound(t.begin(), t.begin() + n, t1) - t.begin());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double value = values[i];
        if (std::isnan(value))
            continue;
        if (stats.count == 0) {
            stats.min = stats.max = value;
        } else {
            stats.min = std::min(stats.min, value);
            stats.max = std::max(stats.max, value);
        }
        sum += value;
        ++stats.count;
    }
    if (stats.count)
        stats.mean = sum / double(stats.count);
    return stats;
}
