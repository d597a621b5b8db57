#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// What one pixel column of a plot holds of a channel: the extremes of the
// samples that fall in it, the first and the last, and their indexes, so the
// painter joins two columns only where no null lies between them. A column
// with no sample has firstIndex −1.
struct ColumnExtent {
    float min = 0;
    float max = 0;
    float first = 0;
    float last = 0;
    std::int32_t firstIndex = -1;
    std::int32_t lastIndex = -1;
    bool empty() const { return firstIndex < 0; }
};

// The samples of `values` (NaN for null) at times `t` between t0 and t1,
// folded into `columns` pixel columns: out[1 … columns] are the columns, out[0]
// the last sample before t0 and out[columns + 1] the first after t1, so lines
// run on to the plot's edges. The cost follows the samples in view, and
// `out` is reused from frame to frame.
void decimateColumns(const std::vector<double>& t, const std::vector<double>& values, double t0, double t1,
                     int columns, std::vector<ColumnExtent>& out);

// The index of the sample nearest to `at` (the earlier one on a tie), or
// nothing when `at` lies outside the samples' times.
std::optional<std::size_t> nearestSample(const std::vector<double>& t, double at);

// The channel's value at the sample nearest to `at`; nothing where that
// sample is null, or outside the drive.
std::optional<double> valueAt(const std::vector<double>& t, const std::vector<double>& values, double at);

struct RangeStats {
    double min = 0;
    double max = 0;
    double mean = 0;
    std::size_t count = 0; // samples with a value in the range
};

// Minimum, maximum and mean of the values at times within [t0, t1], nulls
// left out.
RangeStats rangeStats(const std::vector<double>& t, const std::vector<double>& values, double t0, double t1);
