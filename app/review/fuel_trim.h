#pragma once

#include "core/json.h"
#include "review/drive.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The fuelling analysis a flex-fuel tune is checked with: total fuel trim
// (short + long term) per bank, against ethanol content and in a table by
// engine speed and load, with the transients a tuner leaves out filtered.

enum class TrimTableBank { bank1, bank2, both };

// Which samples count. A sample that any filter drops counts nowhere.
struct TrimFilters {
    // Cells with fewer samples show no mean.
    int minHits = 1;
    // Samples where the throttle moved faster than this since the sample
    // before it, in % per second; nothing set keeps every sample.
    std::optional<double> maxThrottleRate;
    // Samples within this many seconds (before or after) of a deceleration
    // fuel cut are dropped; 0 drops only the cut's own samples, nothing set
    // keeps them all.
    std::optional<double> fuelCutMarginS;
    // A deceleration fuel cut: the throttle closed (at most this %) at an
    // engine speed of at least cutMinRpm, or a commanded lambda of at least
    // cutLambda (the engine module asks for no fuel).
    double closedThrottle = 1.0;
    double cutMinRpm = 1400;
    double cutLambda = 1.5;
    // A cell's mean beyond ± this (in %) is lean (positive: the module adds
    // fuel) or rich.
    double threshold = 5.0;
    // Only samples in [t0, t1] (the visible range); nothing set: the whole drive.
    std::optional<double> t0;
    std::optional<double> t1;
};

// The total trim of a bank at each sample (NaN where either trim of it is
// null); `both`: the mean of the banks that have one.
std::vector<double> totalTrim(const Drive& drive, TrimTableBank bank);

// Per sample: whether the filters keep it (time range, throttle rate, fuel cut).
std::vector<bool> keptSamples(const Drive& drive, const TrimFilters& filters);

// The samples in a deceleration fuel cut as the filters define it.
std::vector<bool> fuelCutSamples(const Drive& drive, const TrimFilters& filters);

struct TrimCell {
    double sum = 0;
    int count = 0;
    double mean() const { return count > 0 ? sum / count : 0; }
};

enum class TrimState { none, ok, lean, rich };

struct TrimTable {
    QString xChannel;
    QString yChannel;
    std::vector<double> xBreaks; // rising
    std::vector<double> yBreaks;
    // cells[y][x]
    std::vector<std::vector<TrimCell>> cells;
    int minHits = 1;
    double threshold = 5.0;
    int samplesUsed = 0;

    // The mean shown in a cell: nothing below the minimum of hits.
    std::optional<double> shownMean(std::size_t y, std::size_t x) const;
    TrimState state(std::size_t y, std::size_t x) const;
};

// The breakpoint a value falls to: the nearest one (the lower on a tie),
// values beyond the ends going to the end ones, as a tuning tool's table reads.
std::size_t breakIndex(const std::vector<double>& breaks, double value);

// Default breakpoints of an axis channel: rpm, load, map, throttle; others
// ten steps over the channel's range.
std::vector<double> defaultBreaks(const Drive& drive, const QString& channel);

// The load axis a table uses by default: manifold pressure when the log has
// values of it, else the calculated load.
QString defaultLoadChannel(const Drive& drive);

// Throws AppError (in the user's language) when an axis channel is missing
// from the drive, the breakpoints are empty or not rising.
TrimTable trimTable(const Drive& drive, const QString& xChannel, const QString& yChannel,
                    const std::vector<double>& xBreaks, const std::vector<double>& yBreaks,
                    TrimTableBank bank, const TrimFilters& filters);

// {"x": {"channel", "breaks"}, "y": {...}, "bank", "minHits", "threshold",
//  "samples", "cells": [[{"mean" (null below minHits), "count", "state"}…]…]}
ordered_json trimTableJson(const TrimTable& table, TrimTableBank bank);

// Tab-separated, for a spreadsheet or a tuning tool: a header row of the x
// breakpoints, then one row per y breakpoint, cells below the minimum empty;
// decimal comma when `decimalComma`.
QString trimTableTsv(const TrimTable& table, bool decimalComma);

// Breakpoints typed by the user: numbers separated by commas, semicolons or
// spaces ("800, 1200, 2000"), decimals with a point (commas separate). Nothing when a word is not a number or
// the numbers do not rise.
std::optional<std::vector<double>> parseBreaks(const QString& text);

struct TrimPoint {
    double ethanol = 0;
    double trim = 0;
};

// Total trim of each bank against the ethanol content, kept samples only.
struct TrimScatter {
    std::vector<TrimPoint> bank1;
    std::vector<TrimPoint> bank2;
};
TrimScatter trimScatter(const Drive& drive, const TrimFilters& filters);

struct LambdaPoint {
    double t = 0;
    double ethanol = 0;
    double stoich = 0; // the stoichiometric ratio at that content
    double lambda = 0; // commanded
    double afr() const { return lambda * stoich; }
};

// Commanded lambda against the stoichiometric ratio at the logged ethanol
// content, where the sample has both (and the filters keep it).
std::vector<LambdaPoint> lambdaPoints(const Drive& drive, const TrimFilters& filters);

QString trimBankName(TrimTableBank bank);
