/*
 * Builds small synthetic logs as JSON and checks the summary computed from them. The summary has
 * two derived parts that follow different rules: the statistics read every sample, while the
 * series keep one sample in "step" so that they fit the point limit. The other members are copied
 * from the log or set to null. Malformed logs must still give a summary instead of an error.
 */
#include "json_compare.h"
#include "recording/report_summary.h"
#include "test_main.h"

namespace {

// A log of `samples` samples: "rpm" counts up, "eth" never had a value, "map"
// has a value only on even samples.
ordered_json logOf(int samples) {
    ordered_json t = ordered_json::array();
    ordered_json rpm = ordered_json::array();
    ordered_json eth = ordered_json::array();
    ordered_json map = ordered_json::array();
    for (int i = 0; i < samples; ++i) {
        // The time step has seven decimals and the "map" value five, so rounding to three decimals
        // shows up in the results.
        t.push_back(i * 0.1234567);
        rpm.push_back(800 + i);
        eth.push_back(nullptr);
        map.push_back(i % 2 ? ordered_json(nullptr) : ordered_json(30.12345));
    }
    // Four channels are declared but "data" has columns for three: "absent" has no column, whereas
    // "eth" has one filled with nulls. Both ways of lacking values are therefore covered.
    return ordered_json{
        {"format", 1},
        {"createdAt", "2026-03-05T14:07:09.123"},
        {"durationS", samples / 10.0},
        {"vehicle", {{"vin", "1QEME85DEMO000085"}}},
        {"profile", {{"id", "bilan"}, {"name", "Bilan"}, {"author", "QEM"}}},
        {"channels",
         ordered_json::array({ordered_json{{"id", "rpm"}, {"label", "Régime"}, {"unit", "tr/min"}},
                              ordered_json{{"id", "eth"}, {"label", "Éthanol"}, {"unit", "%"}},
                              ordered_json{{"id", "map"}, {"label", "MAP"}, {"unit", "kPa"}},
                              ordered_json{{"id", "absent"}, {"label", "Absente"}, {"unit", ""}}})},
        {"t", t},
        {"data", {{"rpm", rpm}, {"eth", eth}, {"map", map}}},
        {"events", ordered_json::array({ordered_json{{"t", 1.5}, {"text", "Signalé par le client"}}})},
        {"dtcStart", nullptr},
        {"dtcEnd", {{"mil", false}}},
        {"freezeFrame", nullptr},
        {"misfireEnd", nullptr}};
}

} // namespace

// The digest of a log sent with it: statistics over every sample, series cut
// down to at most 600 points.
class TestReportSummary : public QObject {
    Q_OBJECT
private slots:
    void seriesKeepAtMost600Points_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("points");
        QTest::newRow("600 kept whole") << 600 << 1 << 600;
        // The step is the sample count divided by 600, rounded up. With 601 samples it is 2, and
        // indexes 0, 2 and so on up to 600 make 301 points.
        QTest::newRow("601: every second") << 601 << 2 << 301;
        QTest::newRow("1200: every second") << 1200 << 2 << 600;
        // 1201 / 600 rounds up to 3; indexes 0 to 1200 in threes make 401 points.
        QTest::newRow("1201: every third") << 1201 << 3 << 401;
        QTest::newRow("one hour at 10 per second") << 36000 << 60 << 600;
        // An empty log keeps a step of 1, not the 0 that the division would give.
        QTest::newRow("none") << 0 << 1 << 0;
    }

    void seriesKeepAtMost600Points() {
        QFETCH(int, samples);
        QFETCH(int, step);
        QFETCH(int, points);
        const ordered_json summary = buildReportSummary(logOf(samples));
        const ordered_json& series = summary["series"];
        QCOMPARE(int(series["t"].size()), points);
        // Without samples there is no "rpm" series to index, so the test stops once the statistics
        // are known to be an empty object.
        if (samples == 0) {
            QEM_COMPARE_JSON(summary["stats"], ordered_json::object());
            return;
        }
        QCOMPARE(int(series["data"]["rpm"].size()), points);
        // Sample i holds 800 + i, so the second point reveals the step: with a step of 3 it must
        // be 803.
        QCOMPARE(series["data"]["rpm"][1].get<double>(), 800.0 + step);
        // With a step of 2 the time is 0.2469134, which is stored as 0.247.
        QCOMPARE(series["t"][1].get<double>(), std::round(step * 0.1234567 * 1000) / 1000);
        // Statistics use every sample, not only the ones kept.
        QCOMPARE(summary["stats"]["rpm"]["max"].get<double>(), 800.0 + samples - 1);
        // The first sample is the minimum; the maximum above is the last sample, which the
        // thinning may have skipped.
        QCOMPARE(summary["stats"]["rpm"]["min"].get<double>(), 800.0);
    }

    void channelsWithoutAnyValueAreLeftOut() {
        const ordered_json summary = buildReportSummary(logOf(10));
        // Of the four declared channels, "rpm" and "map" have values.
        QCOMPARE(summary["stats"].size(), std::size_t(2));
        QVERIFY(!summary["stats"].contains("eth"));
        QVERIFY(!summary["stats"].contains("absent"));
        QVERIFY(!summary["series"]["data"].contains("eth"));
        // Nulls stay in the series, aligned with "t"; values are rounded to 3 decimals.
        QCOMPARE(summary["series"]["data"]["map"].dump(),
                 std::string("[30.123,null,30.123,null,30.123,null,30.123,null,30.123,null]"));
        // The nulls do not count in the average: five values of 30.12345 give 30.123, where
        // counting ten samples would halve it.
        QCOMPARE(summary["stats"]["map"].dump(),
                 std::string(R"({"label":"MAP","unit":"kPa","min":30.123,"max":30.123,"avg":30.123})"));
    }

    void statisticsAreRoundedToThreeDecimals() {
        ordered_json log = logOf(3);
        // Three values replace the three generated ones, so the column keeps the length of "t".
        log["data"]["rpm"] = ordered_json::array({1, 2, 2});
        const ordered_json stats = buildReportSummary(log)["stats"]["rpm"];
        QCOMPARE(stats["min"].get<double>(), 1.0);
        QCOMPARE(stats["max"].get<double>(), 2.0);
        // 5 / 3 is 1.6667, rounded to 1.667.
        QCOMPARE(stats["avg"].get<double>(), 1.667);
    }

    void membersComeInTheirOrderCopiedFromTheLog() {
        const ordered_json summary = buildReportSummary(logOf(2));
        std::vector<std::string> keys;
        for (const auto& item : summary.items())
            keys.push_back(item.key());
        // ordered_json keeps insertion order, so this comparison fixes the order of the members as
        // well as their names.
        QCOMPARE(keys,
                 (std::vector<std::string>{"createdAt", "durationS", "profile", "vin", "dtcStart", "dtcEnd",
                                           "freezeFrame", "misfireEnd", "events", "stats", "series"}));
        QEM_COMPARE_JSON(summary["profile"], ordered_json("Bilan"));
        QEM_COMPARE_JSON(summary["vin"], ordered_json("1QEME85DEMO000085"));
        QCOMPARE(summary["dtcEnd"].dump(), std::string(R"({"mil":false})"));
        QEM_COMPARE_JSON(summary["events"][0]["text"], ordered_json("Signalé par le client"));
    }

    void aLogOfTheWrongShapeGivesAnEmptySummary() {
        // Each text is valid JSON, so it is the shape that is wrong: not an object, members of the
        // wrong type, or a string where a channel's samples belong.
        for (const char* text : {"[]", "5", R"({"t": 5, "channels": {"id": 1}, "data": []})",
                                 R"({"t": [1], "channels": [{"id": "rpm"}], "data": {"rpm": "x"}})"}) {
            const ordered_json summary = buildReportSummary(ordered_json::parse(text));
            QEM_COMPARE_JSON(summary["stats"], ordered_json::object());
            QEM_COMPARE_JSON(summary["profile"], ordered_json(nullptr));
        }
    }
};

QEM_TEST_MAIN(TestReportSummary)
#include "test_report_summary.moc"
