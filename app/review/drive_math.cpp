#include "drive_math.h"

#include <algorithm>
#include <cmath>

namespace {

// Folds values[from, to) (NaN skipped) into one column.
void fold(const std::vector<double>& values, std::size_t from, std::size_t to, ColumnExtent& column) {
    std::size_t i = from;
    while (i < to && std::isnan(values[i]))
        ++i;
    if (i == to)
        return;
    double lo = values[i];
    double hi = lo;
    std::size_t last = i;
    column.firstIndex = std::int32_t(i);
    column.first = float(values[i]);
    for (++i; i < to; ++i) {
        const double v = values[i];
        if (std::isnan(v))
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        last = i;
    }
    column.min = float(lo);
    column.max = float(hi);
    column.last = float(values[last]);
    column.lastIndex = std::int32_t(last);
}

} // namespace

void decimateColumns(const std::vector<double>& t, const std::vector<double>& values, double t0, double t1,
                     int columns, std::vector<ColumnExtent>& out) {
    out.assign(std::size_t(std::max(columns, 0)) + 2, ColumnExtent{});
    if (columns <= 0 || t.empty() || !(t1 > t0))
        return;
    const std::size_t n = std::min(t.size(), values.size());
    const auto begin = t.begin();
    const std::size_t from = std::size_t(std::lower_bound(begin, begin + n, t0) - begin);
    const std::size_t to = std::size_t(std::upper_bound(begin, begin + n, t1) - begin);
    // One sample on either side of the range, so lines reach the edges. Only
    // the sample right next to the range joins it; one further off is beyond a null.
    if (from > 0 && !std::isnan(values[from - 1]))
        fold(values, from - 1, from, out.front());
    if (to < n && !std::isnan(values[to]))
        fold(values, to, to + 1, out.back());
    // Column c covers the times below t0 + (c + 1) × width; the last takes t1 too.
    const double width = (t1 - t0) / columns;
    std::size_t i = from;
    for (int c = 0; c < columns && i < to; ++c) {
        std::size_t j = i;
        if (c == columns - 1) {
            j = to;
        } else {
            const double boundary = t0 + (c + 1) * width;
            while (j < to && t[j] < boundary)
                ++j;
        }
        if (j > i)
            fold(values, i, j, out[std::size_t(c) + 1]);
        i = j;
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
