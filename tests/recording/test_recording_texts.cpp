/*
 * Checks the strings that the recording screens build from plain values, with no window, car or
 * log file involved. Most checks are tables of input and expected text, where a _data function
 * fills the rows and its namesake runs once for each row. The language is state shared by the
 * whole process and decides both the words and the decimal separator, so it is put back to French
 * before each run. The last test covers the choice of report, which depends on the order of the
 * list it is given.
 */
#include "core/texts.h"
#include "recording/recording_texts.h"
#include "test_main.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The path serves as an identity here: the report tests tell one log from another by it. The date
// is fixed, so the saved-log tests can expect the same date text on each row.
LogInfo logOf(double durationS, int dtcCount, bool sent, const char* path = "a.qemlog") {
    LogInfo info;
    info.path = QString::fromLatin1(path);
    info.date = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    info.profile = QStringLiteral("E85 / Carburant");
    info.durationS = durationS;
    info.dtcCount = dtcCount;
    info.sent = sent;
    return info;
}

} // namespace

// The texts of the recording screens and the rule that picks the report the
// driving-diagnosis card offers.
class TestRecordingTexts : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row too, which matters because two of the tests below end with English
    // applied.
    void init() { applyLanguage(QStringLiteral("fr")); }

    void elapsedTimeIsMinutesAndSecondsUncapped_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        // Fractions of a second are cut off, not rounded: 999 ms stays at 00:00 and 59960 ms stays
        // at 00:59.
        QTest::newRow("just under a second") << qint64(999) << "00:00";
        QTest::newRow("59.96 s") << qint64(59960) << "00:59";
        QTest::newRow("one minute") << qint64(60000) << "01:00";
        // 3725 seconds are 62 minutes and 5 seconds; the minutes run past 59 because there is no
        // hour field.
        QTest::newRow("past an hour") << qint64(3725000) << "62:05";
    }
    void elapsedTimeIsMinutesAndSecondsUncapped() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(minutesSeconds(std::chrono::milliseconds(ms)), text);
    }

    void profileSummaryLineCountsChannelsMisfiresAndCustomOnes_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        QTest::newRow("e85") << "e85"
                             << "15 voies · 1 constructeur"
                             << "15 channels · 1 manufacturer";
        QTest::newRow("bilan") << "bilan"
                               << "27 voies · ratés · 3 constructeur"
                               << "27 channels · misfires · 3 manufacturer";
    }
    void profileSummaryLineCountsChannelsMisfiresAndCustomOnes() {
        QFETCH(QString, id);
        QFETCH(QString, french);
        QFETCH(QString, english);
        for (const auto& [language, expected] : {std::pair{"fr", french}, std::pair{"en", english}}) {
            applyLanguage(QString::fromLatin1(language));
            // Built again after the language change, so both the list and the line are produced
            // under the language being checked.
            const QList<LogProfile> profiles = builtInProfiles();
            const auto it = std::find_if(profiles.cbegin(), profiles.cend(),
                                         [&id](const LogProfile& p) { return p.id == id; });
            // Must come before *it is read: an id missing from the built-in list would leave the
            // end iterator.
            QVERIFY(it != profiles.cend());
            QCOMPARE(profileSummaryLine(*it), expected);
        }
    }

    void aPlainProfileSaysOnlyItsChannelCount() {
        LogProfile profile;
        profile.channels = {QStringLiteral("rpm")};
        // No plural rule is applied, so a single channel still reads "voies". With no misfire or
        // manufacturer part, the separators disappear as well.
        QCOMPARE(profileSummaryLine(profile), QStringLiteral("1 voies"));
    }

    void savedLogLinesGiveDurationThenCodesThenSentState_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("codes");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("line");
        QTest::newRow("no codes, not sent: duration only") << 754.2 << 0 << false << "12:34";
        QTest::newRow("codes") << 61.0 << 2 << false << "01:01  ·  2 code(s)";
        QTest::newRow("sent") << 5.0 << 0 << true << "00:05  ·  envoyé";
        QTest::newRow("both") << 5.0 << 1 << true << "00:05  ·  1 code(s)  ·  envoyé";
        // 59.9996 s is 59999.6 ms, which rounds to 60000 and so reads 01:00. Cutting straight to
        // whole seconds would give 00:59.
        QTest::newRow("rounded to milliseconds first") << 59.9996 << 0 << false << "01:00";
    }
    void savedLogLinesGiveDurationThenCodesThenSentState() {
        QFETCH(double, duration);
        QFETCH(int, codes);
        QFETCH(bool, sent);
        QFETCH(QString, line);
        QCOMPARE(logDetailLine(logOf(duration, codes, sent)), line);
        QCOMPARE(logDateText(logOf(duration, codes, sent).date), QStringLiteral("05/03 14:07"));
    }

    void channelChipShowsTheValueWithItsDecimalsOrADash() {
        ChannelInfo info{QStringLiteral("eth"), QStringLiteral("Éthanol"), QStringLiteral("%"), 0, 100, 1};
        // 84.56 is rounded to one decimal, with the French comma. A no-break space keeps the unit
        // on the same line as its value.
        QCOMPARE(channelChipText(info, 84.56), QStringLiteral("Éthanol  84,6\u00a0%"));
        QCOMPARE(channelChipText(info, std::nullopt), QStringLiteral("Éthanol  —"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(channelChipText(info, 84.56), QStringLiteral("Éthanol  84.6\u00a0%"));
    }

    void theCurrentReportIsTheCardsOwnElseTheNewestUnsentLog_data() {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QList<LogInfo>>("logs");
        QTest::addColumn<QString>("expected");
        // Both variants of the newest log share a path, so a row that expects an empty path cannot
        // pass by returning either of them.
        const LogInfo newestUnsent = logOf(10, 0, false, "new.qemlog");
        const LogInfo newestSent = logOf(10, 0, true, "new.qemlog");
        const LogInfo olderUnsent = logOf(10, 0, false, "old.qemlog");
        QTest::newRow("own report wins") << true << QList<LogInfo>{newestUnsent} << "own.qemlog";
        QTest::newRow("newest unsent log")
            << false << QList<LogInfo>{newestUnsent, olderUnsent} << "new.qemlog";
        // Only the first entry of the list counts: once it is sent, the choice does not fall back
        // to an older unsent log.
        QTest::newRow("newest sent: none, older unsent ignored")
            << false << QList<LogInfo>{newestSent, olderUnsent} << QString();
        QTest::newRow("no logs") << false << QList<LogInfo>{} << QString();
    }
    void theCurrentReportIsTheCardsOwnElseTheNewestUnsentLog() {
        QFETCH(bool, own);
        QFETCH(QList<LogInfo>, logs);
        QFETCH(QString, expected);
        const auto report =
            currentReport(own ? std::optional(logOf(1, 0, false, "own.qemlog")) : std::nullopt, logs);
        // No report and an empty path compare as equal, which lets the "none" rows expect an empty
        // string.
        QCOMPARE(report ? report->path : QString(), expected);
    }
};

QEM_TEST_MAIN(TestRecordingTexts)
#include "test_recording_texts.moc"
