#include "fuel_trim.h"

#include "core/app_error.h"
#include "core/texts.h"
#include "diagnostics/live_data.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<double>* column(const Drive& drive, const char* id) {
    const auto index = drive.channelIndex(QLatin1String(id));
    return index ? &drive.channels[*index].values : nullptr;
}

double at(const std::vector<double>* values, std::size_t i) {
    return values && i < values->size() ? (*values)[i] : kNaN;
}

std::vector<double> bankTotal(const Drive& drive, const char* shortTerm, const char* longTerm) {
    const std::vector<double>* st = column(drive, shortTerm);
    const std::vector<double>* lt = column(drive, longTerm);
    std::vector<double> total(drive.t.size(), kNaN);
    for (std::size_t i = 0; i < total.size(); ++i)
        total[i] = at(st, i) + at(lt, i); // NaN when either is
    return total;
}

bool rising(const std::vector<double>& breaks) {
    if (breaks.empty())
        return false;
    for (std::size_t i = 0; i < breaks.size(); ++i)
        if (!std::isfinite(breaks[i]) || (i > 0 && breaks[i] <= breaks[i - 1]))
            return false;
    return true;
}

std::vector<double> steps(double from, double to, double step) {
    std::vector<double> out;
    for (double v = from; v <= to + step / 2; v += step)
        out.push_back(v);
    return out;
}

QString number(double value) {
    // Two decimals at most, no trailing zeros: trims read as a tuner types them.
    QString text = QString::number(value, 'f', 2);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

ordered_json stateName(TrimState state) {
    switch (state) {
    case TrimState::lean:
        return "lean";
    case TrimState::rich:
        return "rich";
    case TrimState::ok:
        return "ok";
    case TrimState::none:
        break;
    }
    return nullptr;
}

} // namespace

std::vector<double> totalTrim(const Drive& drive, TrimTableBank bank) {
    if (bank == TrimTableBank::bank1)
        return bankTotal(drive, "stft1", "ltft1");
    if (bank == TrimTableBank::bank2)
        return bankTotal(drive, "stft2", "ltft2");
    const std::vector<double> one = bankTotal(drive, "stft1", "ltft1");
    const std::vector<double> two = bankTotal(drive, "stft2", "ltft2");
    std::vector<double> both(one.size(), kNaN);
    for (std::size_t i = 0; i < both.size(); ++i) {
        const bool a = std::isfinite(one[i]);
        const bool b = std::isfinite(two[i]);
        both[i] = a && b ? (one[i] + two[i]) / 2 : a ? one[i] : b ? two[i] : kNaN;
    }
    return both;
}

std::vector<bool> fuelCutSamples(const Drive& drive, const TrimFilters& filters) {
    const std::vector<double>* throttle = column(drive, "throttle");
    const std::vector<double>* rpm = column(drive, "rpm");
    const std::vector<double>* lambda = column(drive, "lambda");
    std::vector<bool> cut(drive.t.size(), false);
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const double thr = at(throttle, i);
        const double speed = at(rpm, i);
        const double asked = at(lambda, i);
        cut[i] = (std::isfinite(thr) && std::isfinite(speed) && thr <= filters.closedThrottle &&
                  speed >= filters.cutMinRpm) ||
                 (std::isfinite(asked) && asked >= filters.cutLambda);
    }
    return cut;
}

std::vector<bool> keptSamples(const Drive& drive, const TrimFilters& filters) {
    const std::size_t n = drive.t.size();
    std::vector<bool> kept(n, true);
    for (std::size_t i = 0; i < n; ++i)
        if ((filters.t0 && drive.t[i] < *filters.t0) || (filters.t1 && drive.t[i] > *filters.t1))
            kept[i] = false;
    if (filters.maxThrottleRate) {
        if (const std::vector<double>* throttle = column(drive, "throttle")) {
            std::optional<std::size_t> previous;
            for (std::size_t i = 0; i < n; ++i) {
                const double value = (*throttle)[i];
                if (!std::isfinite(value))
                    continue;
                if (previous) {
                    const double dt = drive.t[i] - drive.t[*previous];
                    const double change = std::abs(value - (*throttle)[*previous]);
                    // Two samples at one time: any change is a jump.
                    if ((dt > 0 && change / dt > *filters.maxThrottleRate) || (dt <= 0 && change > 0))
                        kept[i] = false;
                }
                previous = i;
            }
        }
    }
    if (!filters.fuelCutMarginS)
        return kept;
    // Distance to the nearest cut, from both sides in two passes.
    const std::vector<bool> cut = fuelCutSamples(drive, filters);
    constexpr double far = std::numeric_limits<double>::infinity();
    double lastCut = -far;
    std::vector<double> sinceCut(n, far);
    for (std::size_t i = 0; i < n; ++i) {
        if (cut[i])
            lastCut = drive.t[i];
        sinceCut[i] = drive.t[i] - lastCut;
    }
    double nextCut = far;
    for (std::size_t i = n; i-- > 0;) {
        if (cut[i])
            nextCut = drive.t[i];
        if (std::min(sinceCut[i], nextCut - drive.t[i]) <= *filters.fuelCutMarginS)
            kept[i] = false;
    }
    return kept;
}

std::optional<double> TrimTable::shownMean(std::size_t y, std::size_t x) const {
    const TrimCell& cell = cells[y][x];
    if (cell.count == 0 || cell.count < minHits)
        return std::nullopt;
    return cell.mean();
}

TrimState TrimTable::state(std::size_t y, std::size_t x) const {
    const std::optional<double> mean = shownMean(y, x);
    if (!mean)
        return TrimState::none;
    if (*mean > threshold)
        return TrimState::lean;
    if (*mean < -threshold)
        return TrimState::rich;
    return TrimState::ok;
}

std::size_t breakIndex(const std::vector<double>& breaks, double value) {
    const auto upper = std::lower_bound(breaks.begin(), breaks.end(), value);
    if (upper == breaks.begin())
        return 0;
    if (upper == breaks.end())
        return breaks.size() - 1;
    const std::size_t hi = std::size_t(upper - breaks.begin());
    return value - breaks[hi - 1] <= breaks[hi] - value ? hi - 1 : hi;
}

std::vector<double> defaultBreaks(const Drive& drive, const QString& channel) {
    if (channel == QLatin1String("rpm"))
        return {800, 1200, 1600, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500, 7000};
    if (channel == QLatin1String("load") || channel == QLatin1String("throttle"))
        return steps(10, 100, 10);
    if (channel == QLatin1String("map"))
        return {20, 30, 40, 50, 60, 70, 80, 90, 100, 120, 140, 160, 180, 200};
    double lo = 0;
    double hi = 100;
    if (const auto index = drive.channelIndex(channel)) {
        lo = drive.channels[*index].min;
        hi = drive.channels[*index].max;
    }
    if (!(hi > lo))
        hi = lo + 10;
    return steps(lo, hi, (hi - lo) / 10);
}

QString defaultLoadChannel(const Drive& drive) {
    if (const std::vector<double>* map = column(drive, "map"))
        if (std::any_of(map->begin(), map->end(), [](double v) { return std::isfinite(v); }))
            return QStringLiteral("map");
    return QStringLiteral("load");
}

TrimTable trimTable(const Drive& drive, const QString& xChannel, const QString& yChannel,
                    const std::vector<double>& xBreaks, const std::vector<double>& yBreaks,
                    TrimTableBank bank, const TrimFilters& filters) {
    const auto xIndex = drive.channelIndex(xChannel);
    const auto yIndex = drive.channelIndex(yChannel);
    for (const auto& [index, name] : {std::pair{xIndex, xChannel}, std::pair{yIndex, yChannel}})
        if (!index)
            throw AppError(tr(QStringLiteral("Ce trajet n'a pas de voie « %1 »."),
                              QStringLiteral("This drive has no “%1” channel."))
                               .arg(name));
    if (!rising(xBreaks) || !rising(yBreaks))
        throw AppError(tr(QStringLiteral("Les points d'axe doivent être des nombres croissants."),
                          QStringLiteral("The axis breakpoints must be rising numbers.")));
    TrimTable table;
    table.xChannel = xChannel;
    table.yChannel = yChannel;
    table.xBreaks = xBreaks;
    table.yBreaks = yBreaks;
    table.minHits = std::max(1, filters.minHits);
    table.threshold = filters.threshold;
    table.cells.assign(yBreaks.size(), std::vector<TrimCell>(xBreaks.size()));
    const std::vector<double>& xs = drive.channels[*xIndex].values;
    const std::vector<double>& ys = drive.channels[*yIndex].values;
    const std::vector<double> trim = totalTrim(drive, bank);
    const std::vector<bool> kept = keptSamples(drive, filters);
    for (std::size_t i = 0; i < drive.t.size(); ++i) {
        if (!kept[i] || !std::isfinite(trim[i]) || !std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            continue;
        TrimCell& cell = table.cells[breakIndex(yBreaks, ys[i])][breakIndex(xBreaks, xs[i])];
        cell.sum += trim[i];
        ++cell.count;
        ++table.samplesUsed;
    }
    return table;
}

QString trimBankName(TrimTableBank bank) {
    return bank == TrimTableBank::bank1   ? QStringLiteral("1")
           : bank == TrimTableBank::bank2 ? QStringLiteral("2")
                                          : QStringLiteral("both");
}

ordered_json trimTableJson(const TrimTable& table, TrimTableBank bank) {
    const auto axis = [](const QString& channel, const std::vector<double>& breaks) {
        return ordered_json{{"channel", utf8(channel)}, {"breaks", breaks}};
    };
    ordered_json rows = ordered_json::array();
    for (std::size_t y = 0; y < table.cells.size(); ++y) {
        ordered_json row = ordered_json::array();
        for (std::size_t x = 0; x < table.cells[y].size(); ++x) {
            const std::optional<double> mean = table.shownMean(y, x);
            const TrimState state = table.state(y, x);
            row.push_back(ordered_json{{"mean", mean ? ordered_json(*mean) : ordered_json(nullptr)},
                                       {"count", table.cells[y][x].count},
                                       {"state", stateName(state)}});
        }
        rows.push_back(std::move(row));
    }
    return ordered_json{{"x", axis(table.xChannel, table.xBreaks)},
                        {"y", axis(table.yChannel, table.yBreaks)},
                        {"bank", utf8(trimBankName(bank))},
                        {"minHits", table.minHits},
                        {"threshold", table.threshold},
                        {"samples", table.samplesUsed},
                        {"cells", std::move(rows)}};
}

QString trimTableTsv(const TrimTable& table, bool decimalComma) {
    const auto cell = [decimalComma](double value) {
        QString text = number(value);
        return decimalComma ? text.replace(u'.', u',') : text;
    };
    QString out = table.yChannel + u'\\' + table.xChannel;
    // Channel ids come from the log: one that starts like a formula would run as one in a spreadsheet.
    if (!out.isEmpty() && QStringLiteral("=+-@").contains(out.front()))
        out.prepend(u'\'');
    for (double x : table.xBreaks)
        out += u'\t' + cell(x);
    out += u'\n';
    for (std::size_t y = 0; y < table.yBreaks.size(); ++y) {
        out += cell(table.yBreaks[y]);
        for (std::size_t x = 0; x < table.xBreaks.size(); ++x) {
            out += u'\t';
            if (const std::optional<double> mean = table.shownMean(y, x))
                out += cell(*mean);
        }
        out += u'\n';
    }
    return out;
}

std::optional<std::vector<double>> parseBreaks(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s;,]+"));
    std::vector<double> breaks;
    for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        breaks.push_back(value);
    }
    if (!rising(breaks))
        return std::nullopt;
    return breaks;
}

TrimScatter trimScatter(const Drive& drive, const TrimFilters& filters) {
    TrimScatter scatter;
    const std::vector<double>* eth = column(drive, "eth");
    if (!eth)
        return scatter;
    const std::vector<bool> kept = keptSamples(drive, filters);
    const std::vector<double> one = totalTrim(drive, TrimTableBank::bank1);
    const std::vector<double> two = totalTrim(drive, TrimTableBank::bank2);
    for (std::size_t i = 0; i < drive.t.size(); ++i) {
        if (!kept[i] || !std::isfinite((*eth)[i]))
            continue;
        if (std::isfinite(one[i]))
            scatter.bank1.push_back({(*eth)[i], one[i]});
        if (std::isfinite(two[i]))
            scatter.bank2.push_back({(*eth)[i], two[i]});
    }
    return scatter;
}

std::vector<LambdaPoint> lambdaPoints(const Drive& drive, const TrimFilters& filters) {
    std::vector<LambdaPoint> points;
    const std::vector<double>* eth = column(drive, "eth");
    const std::vector<double>* lambda = column(drive, "lambda");
    if (!eth || !lambda)
        return points;
    const std::vector<bool> kept = keptSamples(drive, filters);
    for (std::size_t i = 0; i < drive.t.size(); ++i)
        if (kept[i] && std::isfinite((*eth)[i]) && std::isfinite((*lambda)[i]))
            points.push_back({drive.t[i], (*eth)[i], stoichRatio((*eth)[i]), (*lambda)[i]});
    return points;
}
