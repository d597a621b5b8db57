#include "core/app_error.h"
#include "diagnostics/live_data.h"
#include "review/fuel_trim.h"
#include "review_fixtures.h"
#include "test_main.h"

#include <map>

using namespace qem_test;

namespace {

Drive trimReviewDrive() {
    const std::string json = logObject(trimDrive()).dump();
    return driveFromJson(QByteArray::fromStdString(json));
}

const std::vector<double> kRpmBreaks{1000, 2000, 3000};
const std::vector<double> kLoadBreaks{20, 50, 80};

// (y break, x break) → (count, mean or NaN where the cell shows none)
using Cells = std::map<std::pair<double, double>, std::pair<int, double>>;

struct Expected {
    Cells cells;
    int samples = 0;
};

} // namespace

Q_DECLARE_METATYPE(TrimTableBank)
Q_DECLARE_METATYPE(TrimFilters)
Q_DECLARE_METATYPE(Expected)

// The trim table against the small drive worked out by hand: each sample to
// its nearest breakpoint, short + long term per bank, the filters dropping
// the tip-in, the fuel cut and what surrounds it.
class TestFuelTrim : public QObject {
    Q_OBJECT

private slots:
    void theTableOfTheSmallDrive_data() {
        QTest::addColumn<TrimTableBank>("bank");
        QTest::addColumn<TrimFilters>("filters");
        QTest::addColumn<Expected>("expected");
        const TrimFilters none;
        // Bank 1 totals: 5 7 2 12 −7 −7 3 4 3 – 2 4 (sample 10 has no rpm).
        QTest::newRow("bank 1, every sample") << TrimTableBank::bank1 << none
                                              << Expected{{{{20, 1000}, {4, 4.75}},
                                                           {{50, 2000}, {3, 6}},
                                                           {{80, 3000}, {2, -7}},
                                                           {{20, 3000}, {1, 3}}},
                                                          10};
        QTest::newRow("bank 2, every sample") << TrimTableBank::bank2 << none
                                              << Expected{{{{20, 1000}, {2, 2}},
                                                           {{50, 2000}, {4, 3.75}},
                                                           {{80, 3000}, {2, -6}},
                                                           {{20, 3000}, {1, 2}}},
                                                          9};
        QTest::newRow("both banks, the mean of those there") << TrimTableBank::both << none
                                                             << Expected{{{{20, 1000}, {4, 4.125}},
                                                                          {{50, 2000}, {4, 4.125}},
                                                                          {{80, 3000}, {2, -6.5}},
                                                                          {{20, 3000}, {1, 2.5}}},
                                                                         11};
        TrimFilters rate;
        rate.maxThrottleRate = 20; // drops 1.5 s (56 %/s) and 3 s (82 %/s); 4.5 s is exactly 20
        QTest::newRow("throttle faster than 20 %/s")
            << TrimTableBank::bank1 << rate
            << Expected{{{{20, 1000}, {4, 4.75}}, {{50, 2000}, {2, 3}}, {{80, 3000}, {2, -7}}}, 8};
        TrimFilters cutOnly;
        cutOnly.fuelCutMarginS = 0;
        QTest::newRow("the fuel cut's own sample")
            << TrimTableBank::bank1 << cutOnly
            << Expected{{{{20, 1000}, {4, 4.75}}, {{50, 2000}, {3, 6}}, {{80, 3000}, {2, -7}}}, 9};
        TrimFilters margin;
        margin.fuelCutMarginS = 1.0; // 2 s to 4 s go
        QTest::newRow("within 1 s of the fuel cut")
            << TrimTableBank::bank1 << margin << Expected{{{{20, 1000}, {2, 6}}, {{50, 2000}, {3, 6}}}, 5};
        TrimFilters hits;
        hits.minHits = 3;
        QTest::newRow("three hits at least") << TrimTableBank::bank1 << hits
                                             << Expected{{{{20, 1000}, {4, 4.75}},
                                                          {{50, 2000}, {3, 6}},
                                                          {{80, 3000}, {2, qQNaN()}},
                                                          {{20, 3000}, {1, qQNaN()}}},
                                                         10};
        TrimFilters range;
        range.t0 = 1.0;
        range.t1 = 3.0;
        QTest::newRow("the visible range")
            << TrimTableBank::bank1 << range
            << Expected{{{{50, 2000}, {2, 7}}, {{80, 3000}, {2, -7}}, {{20, 3000}, {1, 3}}}, 5};
        TrimFilters all;
        all.maxThrottleRate = 20;
        all.fuelCutMarginS = 1.0;
        all.minHits = 2;
        QTest::newRow("filters together")
            << TrimTableBank::bank2 << all
            << Expected{{{{20, 1000}, {1, qQNaN()}}, {{50, 2000}, {3, 1.6666666666666667}}}, 4};
    }

    void theTableOfTheSmallDrive() {
        QFETCH(TrimTableBank, bank);
        QFETCH(TrimFilters, filters);
        QFETCH(Expected, expected);
        const Drive drive = trimReviewDrive();
        const TrimTable table = trimTable(drive, "rpm", "load", kRpmBreaks, kLoadBreaks, bank, filters);
        QCOMPARE(table.cells.size(), kLoadBreaks.size());
        QCOMPARE(table.samplesUsed, expected.samples);
        for (std::size_t y = 0; y < kLoadBreaks.size(); ++y) {
            QCOMPARE(table.cells[y].size(), kRpmBreaks.size());
            for (std::size_t x = 0; x < kRpmBreaks.size(); ++x) {
                const auto it = expected.cells.find({kLoadBreaks[y], kRpmBreaks[x]});
                const int count = it == expected.cells.end() ? 0 : it->second.first;
                const QString where =
                    QStringLiteral("load %1, rpm %2").arg(kLoadBreaks[y]).arg(kRpmBreaks[x]);
                QVERIFY2(table.cells[y][x].count == count,
                         qPrintable(where + QStringLiteral(": %1 samples").arg(table.cells[y][x].count)));
                const std::optional<double> mean = table.shownMean(y, x);
                if (it == expected.cells.end() || std::isnan(it->second.second)) {
                    QVERIFY2(!mean, qPrintable(where));
                } else {
                    QVERIFY2(mean, qPrintable(where));
                    QVERIFY2(std::abs(*mean - it->second.second) < 1e-9,
                             qPrintable(where + QStringLiteral(": mean %1").arg(*mean)));
                }
            }
        }
    }

    void cellsBeyondTheThresholdAreLeanOrRich() {
        TrimFilters filters;
        filters.threshold = 5;
        const TrimTable table = trimTable(trimReviewDrive(), "rpm", "load", kRpmBreaks, kLoadBreaks,
                                          TrimTableBank::bank1, filters);
        QCOMPARE(table.state(0, 0), TrimState::ok);   // 4.75
        QCOMPARE(table.state(1, 1), TrimState::lean); // +6: the module adds fuel
        QCOMPARE(table.state(2, 2), TrimState::rich); // −7
        QCOMPARE(table.state(0, 1), TrimState::none); // no sample
        filters.threshold = 6;                        // a mean exactly at the threshold is not beyond it
        const TrimTable wider = trimTable(trimReviewDrive(), "rpm", "load", kRpmBreaks, kLoadBreaks,
                                          TrimTableBank::bank1, filters);
        QCOMPARE(wider.state(1, 1), TrimState::ok);
        QCOMPARE(wider.state(2, 2), TrimState::rich);
    }

    void theFuelCutIsFound() {
        const Drive drive = trimReviewDrive();
        const std::vector<bool> cut = fuelCutSamples(drive, TrimFilters{});
        std::vector<bool> expected(12, false);
        expected[6] = true; // 1300 rpm at 3.5 s with the throttle shut is not a cut
        QCOMPARE(cut, expected);
        TrimFilters lower;
        lower.cutMinRpm = 1200;
        expected[7] = true;
        QCOMPARE(fuelCutSamples(drive, lower), expected);
    }

    void breakpoints_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("index");
        QTest::newRow("below the first") << 200.0 << 0;
        QTest::newRow("on a breakpoint") << 2000.0 << 1;
        QTest::newRow("nearer the upper") << 2600.0 << 2;
        QTest::newRow("a tie goes to the lower") << 1500.0 << 0;
        QTest::newRow("beyond the last") << 9000.0 << 2;
    }

    void breakpoints() {
        QFETCH(double, value);
        QFETCH(int, index);
        QCOMPARE(int(breakIndex(kRpmBreaks, value)), index);
    }

    void typedBreakpoints_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<double>>("breaks");
        QTest::addColumn<bool>("valid");
        QTest::newRow("commas") << "800,1200,2000" << std::vector<double>{800, 1200, 2000} << true;
        QTest::newRow("spaces and semicolons") << " 20; 50  80 " << std::vector<double>{20, 50, 80} << true;
        QTest::newRow("decimals") << "0.8, 1.0, 1.2" << std::vector<double>{0.8, 1.0, 1.2} << true;
        QTest::newRow("not rising") << "800 800 1200" << std::vector<double>{} << false;
        QTest::newRow("a word") << "800 mille" << std::vector<double>{} << false;
        QTest::newRow("empty") << "  " << std::vector<double>{} << false;
    }

    void typedBreakpoints() {
        QFETCH(QString, text);
        QFETCH(std::vector<double>, breaks);
        QFETCH(bool, valid);
        const std::optional<std::vector<double>> parsed = parseBreaks(text);
        QCOMPARE(bool(parsed), valid);
        if (valid)
            QCOMPARE(*parsed, breaks);
    }

    void wrongAxesAreRefused() {
        const Drive drive = trimReviewDrive();
        QVERIFY_THROWS_EXCEPTION(
            AppError, trimTable(drive, "rpm", "map", kRpmBreaks, kLoadBreaks, TrimTableBank::bank1, {}));
        QVERIFY_THROWS_EXCEPTION(
            AppError, trimTable(drive, "rpm", "load", {2000, 1000}, kLoadBreaks, TrimTableBank::bank1, {}));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 trimTable(drive, "rpm", "load", {}, kLoadBreaks, TrimTableBank::bank1, {}));
    }

    void theLoadAxisIsManifoldPressureWhenLogged() {
        Drive drive = trimReviewDrive();
        QCOMPARE(defaultLoadChannel(drive), QStringLiteral("load"));
        DriveChannel map;
        map.id = "map";
        map.values.assign(drive.t.size(), kNaN);
        drive.channels.push_back(map);
        QCOMPARE(defaultLoadChannel(drive), QStringLiteral("load")); // a column of nulls is no pressure
        drive.channels.back().values[3] = 95;
        QCOMPARE(defaultLoadChannel(drive), QStringLiteral("map"));
    }

    void theTableCopiesAsTabSeparatedText() {
        TrimFilters filters;
        filters.minHits = 2;
        const TrimTable table = trimTable(trimReviewDrive(), "rpm", "load", kRpmBreaks, kLoadBreaks,
                                          TrimTableBank::bank1, filters);
        QCOMPARE(trimTableTsv(table, true), QStringLiteral("load\\rpm\t1000\t2000\t3000\n"
                                                           "20\t4,75\t\t\n"
                                                           "50\t\t6\t\n"
                                                           "80\t\t\t-7\n"));
        QVERIFY(trimTableTsv(table, false).contains(QStringLiteral("20\t4.75\t\t\n")));
        // A channel id from the log that reads as a formula stays text.
        TrimTable hostile = table;
        hostile.yChannel = QStringLiteral("=HYPERLINK(\"x\")");
        QVERIFY(trimTableTsv(hostile, false).startsWith(QStringLiteral("'=HYPERLINK")));
    }

    void theTableAsJson() {
        TrimFilters filters;
        filters.minHits = 2;
        const TrimTable table = trimTable(trimReviewDrive(), "rpm", "load", kRpmBreaks, kLoadBreaks,
                                          TrimTableBank::bank1, filters);
        const ordered_json json = trimTableJson(table, TrimTableBank::bank1);
        QCOMPARE(json["x"]["channel"].get<std::string>(), "rpm");
        QCOMPARE(json["y"]["breaks"].size(), std::size_t(3));
        QCOMPARE(json["bank"].get<std::string>(), "1");
        QCOMPARE(json["cells"][0][0]["mean"].get<double>(), 4.75);
        QCOMPARE(json["cells"][0][0]["count"].get<int>(), 4);
        QVERIFY(json["cells"][0][2]["mean"].is_null()); // one sample, below two hits
        QCOMPARE(json["cells"][0][2]["count"].get<int>(), 1);
        QCOMPARE(json["cells"][1][1]["state"].get<std::string>(), "lean");
        QCOMPARE(json["cells"][2][2]["state"].get<std::string>(), "rich");
    }

    void trimAndLambdaAgainstEthanol() {
        const Drive drive = trimReviewDrive();
        TrimFilters filters;
        filters.fuelCutMarginS = 0;
        const TrimScatter scatter = trimScatter(drive, filters);
        // Bank 1 has both trims at 11 samples, the cut leaves 10; bank 2 at 10, then 9.
        QCOMPARE(scatter.bank1.size(), std::size_t(10));
        QCOMPARE(scatter.bank2.size(), std::size_t(9));
        QCOMPARE(scatter.bank1.front().ethanol, 85.0);
        QCOMPARE(scatter.bank1.front().trim, 5.0);
        QCOMPARE(scatter.bank1.back().ethanol, 82.0);
        QCOMPARE(scatter.bank1.back().trim, 4.0);
        const std::vector<LambdaPoint> lambda = lambdaPoints(drive, filters);
        QCOMPARE(lambda.size(), std::size_t(11));
        QCOMPARE(lambda[3].t, 1.5);
        QCOMPARE(lambda[3].lambda, 0.9);
        // E84: 9.87:1 by the mass fractions, 8.88:1 at lambda 0.9.
        QVERIFY2(std::abs(lambda[3].stoich - 9.869) < 0.001, qPrintable(QString::number(lambda[3].stoich)));
        QVERIFY2(std::abs(lambda[3].afr() - 8.882) < 0.001, qPrintable(QString::number(lambda[3].afr())));
        for (const LambdaPoint& point : lambda)
            QVERIFY(point.t != 3.0); // the cut
    }
};

QEM_TEST_MAIN(TestFuelTrim)
#include "test_fuel_trim.moc"
