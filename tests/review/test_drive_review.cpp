#include "await.h"
#include "core/texts.h"
#include "recording/log_envelope.h"
#include "recording/report_summary.h"
#include "review/csv_export.h"
#include "review/drive_loader.h"
#include "review/drive_math.h"
#include "review/drive_review.h"
#include "review/open_log_request.h"
#include "review/review_texts.h"
#include "review_fixtures.h"
#include "test_files.h"
#include "test_main.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace qem_test;

namespace {

bool sameSample(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The cells of a CSV text, read the way a spreadsheet splits them (quoted
// cells may hold the separator and doubled quotes).
QList<QStringList> csvCells(const QByteArray& csv, QChar separator) {
    QList<QStringList> rows;
    QString text = QString::fromUtf8(csv);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList cells;
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == separator && !quoted) {
                cells << cell;
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells << cell;
        rows << cells;
    }
    return rows;
}

QByteArray gzipOf(const QByteArray& json) {
    return gzipCompress(json);
}

} // namespace

class TestDriveReview : public QObject {
    Q_OBJECT

    TestKeyPair m_keys;
    TestKeyPair m_otherKeys;

private slots:
    void initTestCase() {
        applyLanguage(QStringLiteral("fr"));
        m_keys = makeKeyPair(2048, QStringLiteral("qem"));
        m_otherKeys = makeKeyPair(2048, QStringLiteral("autre"));
    }

    // Every way a log reaches the review, and what the user is told.
    void openingALog_data() {
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QString>("key");    // right, wrong, none, missing
        QTest::addColumn<QString>("damage"); // none, cut, flipped, digestGone
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("digest");
        QTest::addColumn<QString>("problem");
        QTest::newRow("plain log") << false << "none"
                                   << "none" << true << false << "";
        QTest::newRow("plain log, key given") << false << "right"
                                              << "none" << true << false << "";
        QTest::newRow("sealed, right key") << true << "right"
                                           << "none" << true << false << "";
        QTest::newRow("sealed, no key: the digest")
            << true << "none"
            << "none" << false << true << "le trajet complet demande la clé privée";
        QTest::newRow("sealed, no key, no digest")
            << true << "none"
            << "digestGone" << false << false << "aucun bilan ne l'accompagne";
        QTest::newRow("sealed, wrong key: told, digest shown")
            << true << "wrong"
            << "none" << false << true << "Cette clé privée n'ouvre pas ce log";
        QTest::newRow("sealed, key file gone") << true << "missing"
                                               << "none" << false << true << "Clé privée illisible";
        QTest::newRow("sealed, cut short") << true << "right"
                                           << "cut" << false << true << "altéré ou est incomplet";
        QTest::newRow("sealed, a byte altered") << true << "right"
                                                << "flipped" << false << true << "altéré ou est incomplet";
        QTest::newRow("sealed, cut in its header")
            << true << "right"
            << "header" << false << false << "n'est pas un log QEM complet";
        QTest::newRow("plain, cut short") << false << "none"
                                          << "cut" << false << false << "ne se décompressent pas";
        QTest::newRow("plain, a byte altered") << false << "none"
                                               << "flipped" << false << false << "ne se décompressent pas";
    }
    void openingALog() {
        QFETCH(bool, sealed);
        QFETCH(QString, key);
        QFETCH(QString, damage);
        QFETCH(bool, whole);
        QFETCH(bool, digest);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const LogInfo info =
            writeReviewLog(dir.path(), sealed ? std::optional<LogKey>(m_keys.key) : std::nullopt);
        QByteArray bytes = readFile(info.path);
        if (damage == QLatin1String("cut"))
            bytes.chop(bytes.size() / 3);
        else if (damage == QLatin1String("header"))
            bytes.truncate(40);
        else if (damage == QLatin1String("flipped"))
            bytes[bytes.size() - 40] = char(bytes[bytes.size() - 40] ^ 0x01);
        else if (damage == QLatin1String("digestGone"))
            QFile::remove(info.path + QLatin1String(kSummarySuffix));
        writeFile(info.path, bytes);
        const QString keyPath = key == QLatin1String("right")     ? m_keys.privatePath
                                : key == QLatin1String("wrong")   ? m_otherKeys.privatePath
                                : key == QLatin1String("missing") ? dir.filePath(QStringLiteral("gone.pem"))
                                                                  : QString();

        const LoadedDrive loaded = loadDriveFile(info.path, keyPath);
        QCOMPARE(loaded.wholeDrive(), whole);
        QCOMPARE(loaded.sealed, sealed && damage != QLatin1String("header"));
        QCOMPARE(bool(loaded.drive) && loaded.drive->digestOnly, digest);
        if (problem.isEmpty())
            QVERIFY2(loaded.problem.isEmpty(), qPrintable(loaded.problem));
        else
            QVERIFY2(loaded.problem.contains(problem), qPrintable(loaded.problem));
        if (whole) {
            QCOMPARE(loaded.drive->t.size(), 10u);
            QCOMPARE(loaded.drive->channels.at(0).values.at(2), 2500.0);
        }
        if (digest) {
            // The digest still holds the drive, at its resolution.
            QCOMPARE(loaded.drive->t.size(), 10u);
            QCOMPARE(loaded.drive->markers.size(), 2u);
            QVERIFY(std::isnan(loaded.drive->channels.at(0).values.at(3)));
        }
    }

    // The log as the drive holds it: samples, nulls, description and what
    // surrounds the drive.
    void aLogReadsIntoColumns() {
        QTemporaryDir dir;
        const DriveLog source = reviewDrive();
        const LoadedDrive loaded =
            loadDriveFile(writeReviewLog(dir.path(), m_keys.key).path, m_keys.privatePath);
        QVERIFY(loaded.wholeDrive());
        const Drive& drive = *loaded.drive;
        QCOMPARE(drive.t, source.series->t);
        QCOMPARE(drive.channels.size(), source.channels.size());
        for (size_t c = 0; c < drive.channels.size(); ++c) {
            const DriveChannel& channel = drive.channels[c];
            const ChannelInfo& info = source.channels[qsizetype(c)];
            QCOMPARE(channel.id, info.id);
            QCOMPARE(channel.label, info.label);
            QCOMPARE(channel.unit, info.unit);
            QCOMPARE(channel.min, info.min);
            QCOMPARE(channel.max, info.max);
            QCOMPARE(channel.decimals, info.decimals);
            for (size_t i = 0; i < drive.t.size(); ++i)
                QVERIFY2(sameSample(channel.values[i], source.series->columns[c][i]),
                         qPrintable(QStringLiteral("%1 at %2").arg(channel.id).arg(i)));
        }
        QCOMPARE(drive.markers.size(), 2u);
        QCOMPARE(drive.markers[1].t, 3.4);
        QCOMPARE(drive.markers[1].text, QStringLiteral("Signalé par le client"));
        QVERIFY(drive.dtcStart.at("stored").at(0).at("code") == "P0171");
        QVERIFY(drive.freezeFrame.at("values").at("rpm") == 2400);
        QVERIFY(drive.misfireEnd.at("1").at("current") == 3);
        QCOMPARE(drive.vin(), std::optional<QString>(QStringLiteral("1QEME85DEMO000085")));
        QCOMPARE(drive.vehicleTitle(), QStringLiteral("2019 PEUGEOT 308"));
        QVERIFY(drive.client.at("name") == "Léa Martin");
        QCOMPARE(drive.profileName, QStringLiteral("E85"));
        QCOMPARE(drive.durationS, 4.6);
    }

    // The one-pass reader gives what a full JSON tree gives, on a longer
    // drive with nulls at random.
    void streamingReadMatchesTheTree() {
        DriveLog source = reviewDrive();
        auto series = std::make_shared<RecordedSeries>();
        QRandomGenerator random(36);
        series->columns.resize(size_t(source.channels.size()));
        for (int i = 0; i < 5000; ++i) {
            series->t.push_back(i * 0.1);
            for (auto& column : series->columns)
                column.push_back(random.bounded(10) == 0 ? kNaN : random.generateDouble() * 1000 - 200);
        }
        source.series = series;
        const ordered_json log = logObject(source);
        const QByteArray json = jsonBytes(log);
        const Drive drive = driveFromPayload(gzipOf(json), qsizetype(1) << 30);
        const Drive fromText = driveFromJson(json);
        QCOMPARE(drive.t.size(), 5000u);
        for (size_t c = 0; c < drive.channels.size(); ++c) {
            const ordered_json& column = log["data"][utf8(drive.channels[c].id)];
            for (size_t i = 0; i < drive.t.size(); ++i) {
                const double expected = column[i].is_null() ? kNaN : column[i].get<double>();
                QVERIFY(sameSample(drive.channels[c].values[i], expected));
                QVERIFY(sameSample(fromText.channels[c].values[i], expected));
            }
        }
        // The columns hold no spare room: memory follows the samples.
        QCOMPARE(drive.channels[0].values.capacity(), drive.t.size());
    }

    void contentThatIsNotALogIsRefused_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("not JSON") << QByteArray("QEM?") << true;
        QTest::newRow("an array") << QByteArray("[1,2,3]") << true;
        QTest::newRow("no channels") << QByteArray(R"({"t":[0,1],"data":{}})") << true;
        QTest::newRow("an object among the samples")
            << QByteArray(R"({"channels":[],"t":[0,{"x":1}],"data":{}})") << true;
        QTest::newRow("deep nesting") << QByteArray(R"({"channels":[],"x":)") + QByteArray(200, '[') << true;
        QTest::newRow("text after the object") << QByteArray(R"({"channels":[]} tail)") << true;
        QTest::newRow("not gzip") << QByteArray(R"({"channels":[]})") << false;
    }
    void contentThatIsNotALogIsRefused() {
        QFETCH(QByteArray, json);
        QFETCH(bool, gzip);
        QVERIFY_THROWS_EXCEPTION(LogOpenError, driveFromPayload(gzip ? gzipOf(json) : json, 1 << 20));
    }

    void aPayloadOverItsLimitIsRefused() {
        const QByteArray json = jsonBytes(logObject(reviewDrive()));
        QVERIFY_THROWS_EXCEPTION(LogOpenError, driveFromPayload(gzipOf(json), json.size() / 2));
        QCOMPARE(driveFromPayload(gzipOf(json), json.size() + 1).t.size(), 10u);
    }

    // Columns missing from "data", or shorter than the times, are nulls; a
    // clock set back keeps the times in order.
    void unevenColumnsAreFilledWithNulls() {
        const QByteArray json = R"({"channels":[{"id":"a"},{"id":"b","label":"B","unit":"V"}],
            "t":[0,1,0.5,2],"data":{"a":[1,2]}})";
        const Drive drive = driveFromJson(json);
        QCOMPARE(drive.t, (std::vector<double>{0, 1, 1, 2}));
        QCOMPARE(drive.channels[0].label, QStringLiteral("a"));
        QCOMPARE(drive.channels[0].values[1], 2.0);
        QVERIFY(std::isnan(drive.channels[0].values[3]));
        QCOMPARE(drive.channels[1].values.size(), 4u);
        QVERIFY(std::isnan(drive.channels[1].values[0]));
    }

    void theDigestReadsAsADrive() {
        DriveLog source = reviewDrive();
        auto series = std::make_shared<RecordedSeries>();
        series->columns.resize(size_t(source.channels.size()));
        for (int i = 0; i < 1200; ++i) {
            series->t.push_back(i * 0.1);
            for (size_t c = 0; c < series->columns.size(); ++c)
                series->columns[c].push_back(c == 4 ? kNaN : double(i % 100) + double(c));
        }
        source.series = series;
        const Drive drive = driveFromDigest(buildReportSummary(logObject(source)));
        QVERIFY(drive.digestOnly);
        QCOMPARE(drive.t.size(), 600u);
        // A channel without values has no statistics, so the digest leaves it out.
        QCOMPARE(drive.channels.size(), 4u);
        QCOMPARE(drive.channels[1].values[1], 3.0);
        // A built-in signal keeps its own scale; another takes the drive's extremes.
        QCOMPARE(drive.channels[0].min, 0.0);
        QCOMPARE(drive.channels[0].max, 7000.0);
        QCOMPARE(drive.channels[3].id, QStringLiteral("ect"));
        QCOMPARE(drive.channels[3].min, 40.0);
        QCOMPARE(drive.vin(), std::optional<QString>(QStringLiteral("1QEME85DEMO000085")));
        QCOMPARE(drive.markers.size(), 2u);
        QVERIFY(drive.dtcStart.at("stored").at(0).at("code") == "P0171");
        QVERIFY_THROWS_EXCEPTION(LogOpenError, driveFromDigest(ordered_json{{"stats", 1}}));
    }

    // The value under the cursor is the nearest sample's; a null is a gap.
    void cursorValues_data() {
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("rpm"); // NaN: no value
        QTest::addColumn<double>("lambda");
        QTest::newRow("first sample") << 0.0 << 800.0 << 1.02;
        QTest::newRow("nearer the earlier") << 0.7 << 1200.0 << 0.98;
        QTest::newRow("tie goes to the earlier") << 0.75 << 1200.0 << 0.98;
        QTest::newRow("nearer the later") << 0.8 << 2500.0 << 0.85;
        QTest::newRow("on a null rpm") << 1.5 << kNaN << 0.86;
        QTest::newRow("next to a null rpm") << 2.1 << kNaN << 0.88;
        QTest::newRow("after the gap") << 2.4 << 3100.0 << 0.91;
        QTest::newRow("null lambda") << 3.5 << 1500.0 << kNaN;
        QTest::newRow("last sample") << 4.5 << 850.0 << 1.0;
        QTest::newRow("after the drive") << 4.6 << kNaN << kNaN;
        QTest::newRow("before the drive") << -0.1 << kNaN << kNaN;
    }
    void cursorValues() {
        QFETCH(double, at);
        QFETCH(double, rpm);
        QFETCH(double, lambda);
        const Drive drive = driveFromJson(jsonBytes(logObject(reviewDrive())));
        const auto value = [&](size_t channel) {
            return valueAt(drive.t, drive.channels[channel].values, at).value_or(kNaN);
        };
        QVERIFY2(sameSample(value(0), rpm), qPrintable(QString::number(value(0))));
        QVERIFY2(sameSample(value(2), lambda), qPrintable(QString::number(value(2))));
    }

    // Each pixel column holds the extremes of its samples; the painter can
    // tell a null between two columns from two neighbouring samples.
    void decimationFoldsSamplesIntoColumns() {
        std::vector<double> t;
        std::vector<double> v;
        for (int i = 0; i < 1000; ++i) {
            t.push_back(i);
            v.push_back(i == 500 ? kNaN : double((i * 37) % 101));
        }
        std::vector<ColumnExtent> out;
        decimateColumns(t, v, 100, 900, 80, out);
        QCOMPARE(out.size(), 82u);
        QCOMPARE(out[0].firstIndex, 99); // the last sample before the range
        QCOMPARE(out[0].lastIndex, 99);
        decimateColumns(t, v, 100.5, 900, 80, out);
        QCOMPARE(out[0].firstIndex, 100);
        QCOMPARE(out[81].firstIndex, 901);
        for (int c = 1; c <= 80; ++c) {
            const ColumnExtent& column = out[size_t(c)];
            QVERIFY(!column.empty());
            double lo = 1e9;
            double hi = -1e9;
            for (int i = column.firstIndex; i <= column.lastIndex; ++i)
                if (!std::isnan(v[size_t(i)])) {
                    lo = std::min(lo, v[size_t(i)]);
                    hi = std::max(hi, v[size_t(i)]);
                }
            QCOMPARE(double(column.min), lo);
            QCOMPARE(double(column.max), hi);
            QCOMPARE(double(column.first), v[size_t(column.firstIndex)]);
            QCOMPARE(double(column.last), v[size_t(column.lastIndex)]);
            // Consecutive columns cover consecutive samples, except across the null.
            const ColumnExtent& before = out[size_t(c - 1)];
            const bool joined = before.lastIndex + 1 == column.firstIndex;
            QCOMPARE(joined, column.firstIndex != 501);
        }
        // Zoomed in past one sample a column, most columns are empty and the
        // samples still join up.
        decimateColumns(t, v, 10, 12, 100, out);
        int filled = 0;
        for (const ColumnExtent& column : out)
            filled += column.empty() ? 0 : 1;
        QCOMPARE(filled, 5); // 9 before, 10, 11, 12 and 13 after
        decimateColumns(t, v, 10, 10, 100, out);
        QVERIFY(std::all_of(out.begin(), out.end(), [](const ColumnExtent& c) { return c.empty(); }));
    }

    void statisticsOfTheVisibleRange_data() {
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("mean");
        QTest::addColumn<int>("count");
        QTest::newRow("whole drive") << 0.0 << 4.5 << 800.0 << 3100.0
                                     << (800 + 1200 + 2500 + 3100 + 2900 + 1500 + 900 + 850) / 8.0 << 8;
        QTest::newRow("around the gap") << 1.0 << 2.5 << 2500.0 << 3100.0 << 2800.0 << 2;
        QTest::newRow("only the gap") << 1.4 << 2.1 << 0.0 << 0.0 << 0.0 << 0;
    }
    void statisticsOfTheVisibleRange() {
        QFETCH(double, t0);
        QFETCH(double, t1);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, mean);
        QFETCH(int, count);
        const Drive drive = driveFromJson(jsonBytes(logObject(reviewDrive())));
        const RangeStats stats = rangeStats(drive.t, drive.channels[0].values, t0, t1);
        QCOMPARE(int(stats.count), count);
        QCOMPARE(stats.min, min);
        QCOMPARE(stats.max, max);
        QCOMPARE(stats.mean, mean);
    }

    // Zooming around the cursor and panning leave the cursor's time alone;
    // the stretch stays within the drive and never narrower than its floor.
    void zoomAndPanKeepTheCursorTime() {
        Drive drive;
        for (int i = 0; i <= 36000; ++i)
            drive.t.push_back(i * 0.1);
        drive.durationS = 3600;
        DriveView view(drive);
        QCOMPARE(view.start(), 0.0);
        QCOMPARE(view.end(), 3600.0);
        view.setCursor(900);
        view.zoom(0.5, 900);
        QCOMPARE(*view.cursor(), 900.0);
        QCOMPARE(view.start(), 450.0);
        QCOMPARE(view.end(), 2250.0);
        view.zoom(0.01, 900);
        QCOMPARE(view.end() - view.start(), 18.0);
        QVERIFY(view.start() < 900 && view.end() > 900);
        QCOMPARE((900 - view.start()) / (view.end() - view.start()), 0.25); // same place on the axis
        view.pan(5);
        QCOMPARE(*view.cursor(), 900.0);
        QCOMPARE(view.start(), 900 - 4.5 + 5);
        view.zoom(1e-6, 900);
        QCOMPARE(view.end() - view.start(), DriveView::kMinSpan);
        view.pan(-1e6);
        QCOMPARE(view.start(), 0.0);
        QCOMPARE(view.end(), DriveView::kMinSpan);
        view.setRange(3000, 2000);
        QCOMPARE(view.start(), 2000.0);
        QCOMPARE(view.end(), 3000.0);
        view.zoom(100, 2500);
        QVERIFY(view.showsWholeDrive());
        view.setRange(100, 100.2);
        QCOMPARE(view.end() - view.start(), DriveView::kMinSpan);
        view.showWholeDrive();
        QVERIFY(view.showsWholeDrive());
        view.setCursor(5000);
        QCOMPARE(*view.cursor(), 3600.0);
    }

    void channelsStandInTheirAreas() {
        const Drive drive = driveFromJson(jsonBytes(logObject(reviewDrive())));
        DriveView view(drive);
        // rpm and speed; lambda; coolant. The manufacturer channel has no value: hidden.
        QCOMPARE(view.areas(), (std::vector<std::vector<size_t>>{{0, 1}, {2}, {3}}));
        QVERIFY(!view.isShown(4));
        view.moveToArea(4, 0);
        QCOMPARE(view.areas().front(), (std::vector<size_t>{0, 1, 4}));
        view.moveToArea(1, 3); // a new area at the bottom
        QCOMPARE(view.areas(), (std::vector<std::vector<size_t>>{{0, 4}, {2}, {3}, {1}}));
        QCOMPARE(view.areaOf(1), std::optional<size_t>(3));
        view.setShown(2, false);
        QCOMPARE(view.areas(), (std::vector<std::vector<size_t>>{{0, 4}, {3}, {1}}));
        QCOMPARE(view.shownChannels(), (std::vector<size_t>{0, 4, 3, 1}));
        QCOMPARE(defaultArea(QStringLiteral("stft2")), 1);
        QCOMPARE(defaultArea(QStringLiteral("oil")), 2);
        QCOMPARE(defaultArea(QStringLiteral("misfire_1")), 3);
    }

    // What a spreadsheet reads back is the log's samples, in both formats.
    void csvRoundTrip_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("decimal");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("timeHeading");
        QTest::newRow("French: semicolons, decimal commas") << "fr" << int(CsvDecimal::comma) << ";"
                                                            << "Temps (s)";
        QTest::newRow("English: commas, decimal points") << "en" << int(CsvDecimal::point) << ","
                                                         << "Time (s)";
    }
    void csvRoundTrip() {
        QFETCH(QString, language);
        QFETCH(int, decimal);
        QFETCH(QString, separator);
        QFETCH(QString, timeHeading);
        applyLanguage(language);
        QCOMPARE(int(csvDecimalForLanguage()), decimal);
        const Drive drive = driveFromJson(jsonBytes(logObject(reviewDrive())));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("drive.csv"));
        writeDriveCsv(path, drive, allChannels(drive), CsvDecimal(decimal));
        applyLanguage(QStringLiteral("fr"));
        const QByteArray csv = readFile(path);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = csvCells(csv, separator.front());
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows[0], (QStringList{timeHeading, "Régime (tr/min)", "Vitesse (km/h)", "Lambda (λ)",
                                       "Température moteur (°C)", "Pression rail (bar)"}));
        const QLocale reader(decimal == int(CsvDecimal::comma) ? QLocale::French : QLocale::English);
        for (size_t i = 0; i < drive.t.size(); ++i) {
            const QStringList& row = rows[qsizetype(i) + 1];
            QCOMPARE(row.size(), 6);
            bool ok = false;
            QCOMPARE(reader.toDouble(row[0], &ok), drive.t[i]);
            QVERIFY(ok);
            QVERIFY(!row[0].contains(decimal == int(CsvDecimal::comma) ? u'.' : u','));
            for (size_t c = 0; c < drive.channels.size(); ++c) {
                const QString& cell = row[qsizetype(c) + 1];
                const double expected = drive.channels[c].values[i];
                if (std::isnan(expected)) {
                    QVERIFY(cell.isEmpty());
                } else {
                    QCOMPARE(reader.toDouble(cell, &ok), expected);
                    QVERIFY2(ok, qPrintable(cell));
                }
            }
        }
        // Chosen channels only, in the order given.
        const QList<QStringList> two = csvCells(driveCsv(drive, {2, 0}, CsvDecimal::point), u',');
        QCOMPARE(two[0].mid(1), (QStringList{"Lambda (λ)", "Régime (tr/min)"}));
        QCOMPARE(two[3], (QStringList{"1.000", "0.85", "2500"}));
    }

    // Labels come from the log: a separator or a quote stays in its cell, and
    // one that starts like a formula is not run by the spreadsheet.
    void csvLabelsStayText() {
        Drive drive =
            driveFromJson("{\"channels\":[{\"id\":\"a\",\"label\":\"=HYPERLINK(\\\"x\\\";1)\",\"unit\":\"\"},"
                          "{\"id\":\"b\",\"label\":\"Débit; \\\"total\\\"\",\"unit\":\"g/s\"}],"
                          "\"t\":[0],\"data\":{\"a\":[1.5],\"b\":[-2]}}");
        const QList<QStringList> rows =
            csvCells(driveCsv(drive, allChannels(drive), CsvDecimal::comma), u';');
        QCOMPARE(rows[0], (QStringList{"Temps (s)", "'=HYPERLINK(\"x\";1)", "Débit; \"total\" (g/s)"}));
        QCOMPARE(rows[1], (QStringList{"0,000", "1,5", "-2"}));
    }

    void writingTheCsvWhereItCannotGoFails() {
        const Drive drive = driveFromJson(jsonBytes(logObject(reviewDrive())));
        try {
            writeDriveCsv(QStringLiteral("/nonexistent-folder/drive.csv"), drive, allChannels(drive),
                          CsvDecimal::comma);
            QFAIL("no failure");
        } catch (const AppError& e) {
            QVERIFY(e.message().startsWith(
                QStringLiteral("Écriture impossible : /nonexistent-folder/drive.csv")));
        }
    }

    void textsWithNumbers_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("negativeZero");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("length");
        QTest::newRow("French") << "fr"
                                << "0,992 λ"
                                << "0,0 %"
                                << "1:02:05,3"
                                << "1 h 02 min 05 s";
        QTest::newRow("English") << "en"
                                 << "0.992 λ"
                                 << "0.0 %"
                                 << "1:02:05.3"
                                 << "1 h 02 min 05 s";
    }
    void textsWithNumbers() {
        QFETCH(QString, language);
        QFETCH(QString, value);
        QFETCH(QString, negativeZero);
        QFETCH(QString, cursor);
        QFETCH(QString, length);
        applyLanguage(language);
        QCOMPARE(cursorValueText(0.99213, 3, QStringLiteral("λ")), value);
        QCOMPARE(cursorValueText(-0.04, 1, QStringLiteral("%")), negativeZero);
        QCOMPARE(cursorValueText(-2.5, 1, QString()),
                 language == "fr" ? QStringLiteral("-2,5") : QStringLiteral("-2.5"));
        QCOMPARE(cursorValueText(std::nullopt, 1, QStringLiteral("%")), QStringLiteral("—"));
        QCOMPARE(cursorTimeText(3725.31), cursor);
        QCOMPARE(axisTimeText(600, 60), QStringLiteral("10:00"));
        QCOMPARE(driveLengthText(3725.4), length);
        QCOMPARE(driveLengthText(45), QStringLiteral("45 s"));
        applyLanguage(QStringLiteral("fr"));
    }

    void openLogArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path"); // empty: no request
        QTest::addColumn<QString>("key");  // empty: none
        QTest::newRow("file and key")
            << QStringList{"--demo", "--open-log", "a.qemlog", "--key", "k.pem"} << "a.qemlog"
            << "k.pem";
        QTest::newRow("with equals signs")
            << QStringList{"--key=k.pem", "--open-log=/x/b c.qemlog"} << "/x/b c.qemlog"
            << "k.pem";
        QTest::newRow("no key") << QStringList{"--open-log", "a.qemlog"} << "a.qemlog"
                                << "";
        QTest::newRow("key without a value") << QStringList{"--open-log", "a.qemlog", "--key"} << "a.qemlog"
                                             << "";
        QTest::newRow("no file: a desktop start without one") << QStringList{"--open-log"} << ""
                                                              << "";
        QTest::newRow("another option where the file should be") << QStringList{"--open-log", "--demo"} << ""
                                                                 << "";
        QTest::newRow("nothing asked") << QStringList{"--demo"} << ""
                                       << "";
    }
    void openLogArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        QFETCH(QString, key);
        const std::optional<OpenLogRequest> request = openLogRequest(arguments);
        QCOMPARE(request.has_value(), !path.isEmpty());
        if (!request)
            return;
        QCOMPARE(request->path, path);
        QCOMPARE(request->keyPath.value_or(QString()), key);
    }

    // A second log opened while the first loads wins; a new key reads the
    // open log again and is remembered by its path.
    void theReviewFollowsTheLastRequest() {
        QTemporaryDir dir;
        const LogInfo sealed = writeReviewLog(dir.path(), m_keys.key);
        DriveLog other = reviewDrive();
        other.createdAt = QStringLiteral("2026-03-06T09:00:00.000");
        other.profile["name"] = "Bilan";
        const LogInfo plain = writeReviewLog(dir.path(), std::nullopt, other);
        DriveReview review;
        QSignalSpy chosen(&review, &DriveReview::keyPathChosen);
        QCoro::Task<> first = review.open(sealed.path);
        QCOMPARE(review.state(), DriveReview::State::loading);
        await(review.open(plain.path));
        QCoro::waitFor(std::move(first));
        QCOMPARE(review.path(), plain.path);
        QCOMPARE(review.drive()->profileName, QStringLiteral("Bilan"));

        await(review.open(sealed.path));
        QCOMPARE(review.state(), DriveReview::State::ready);
        QVERIFY(review.drive()->digestOnly);
        await(review.useKey(m_keys.privatePath));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), m_keys.privatePath);
        QVERIFY(review.loaded().wholeDrive());
        QVERIFY(review.problem().isEmpty());

        await(review.open(dir.filePath(QStringLiteral("missing.qemlog"))));
        QCOMPARE(review.state(), DriveReview::State::failed);
        QVERIFY(review.problem().startsWith(QStringLiteral("Log illisible")));
        QVERIFY(!review.drive());
    }
};

QEM_TEST_MAIN(TestDriveReview)
#include "test_drive_review.moc"
