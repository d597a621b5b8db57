#include "child_process.h"
#include "core/error_journal.h"
#include "core/journals.h"
#include "core/time_text.h"
#include "test_files.h"
#include "test_main.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace std::chrono;

namespace {
// 2026-01-31 14:05:09 local time plus the given sub-second part.
SystemTime localMoment(microseconds fraction) {
    const QDateTime local(QDate(2026, 1, 31), QTime(14, 5, 9), Qt::LocalTime);
    return SystemTime(milliseconds(local.toMSecsSinceEpoch())) + fraction;
}

const QString kLineTime = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");

QString errorsJournal() {
    return readJournal(QLatin1String(kErrorsJournal));
}
} // namespace

class TestJournals : public QObject {
    Q_OBJECT
private slots:
    void init() {
        finishErrorJournal();
        qem_test::clearDataFolder();
    }

    void dateTimeFormats_data() {
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("lineTime");
        QTest::newRow("whole second") << 0 << "2026-01-31 14:05:09.000"
                                      << "14:05:09.000";
        QTest::newRow("milliseconds only") << 123000 << "2026-01-31 14:05:09.123"
                                           << "14:05:09.123";
        QTest::newRow("microseconds when not zero") << 123456 << "2026-01-31 14:05:09.123456"
                                                    << "14:05:09.123";
        QTest::newRow("microseconds with leading zeros") << 5 << "2026-01-31 14:05:09.000005"
                                                         << "14:05:09.000";
    }

    void dateTimeFormats() {
        QFETCH(int, micros);
        QFETCH(QString, dateTime);
        QFETCH(QString, lineTime);
        QCOMPARE(dateTimeText(localMoment(microseconds(micros))), dateTime);
        QCOMPARE(lineTimeText(localMoment(microseconds(micros))), lineTime);
    }

    void eventTimesAreUtcWithMilliseconds() {
        const QDateTime at(QDate(2025, 3, 7), QTime(13, 5, 9, 123), Qt::UTC);
        QCOMPARE(utcIsoText(at), QStringLiteral("2025-03-07T13:05:09.123Z"));
        QCOMPARE(localIsoText(at.toLocalTime()), at.toLocalTime().toString(Qt::ISODate).left(19));
    }

    void startJournalEmptiesAndWritesHeader() {
        const auto first =
            startJournal(QLatin1String(kConnectionJournal), QStringLiteral("QEM Zoro — connexion A"));
        QVERIFY(first);
        journalLine(*first, QStringLiteral(">> ATZ"));
        const auto second =
            startJournal(QLatin1String(kConnectionJournal), QStringLiteral("QEM Zoro — connexion B"));
        QCOMPARE(second, first);
        journalLine(*second, QStringLiteral("<< ELM327 v1.5\\r\\r>"));
        journalLine(*second, QStringLiteral("-- pas de réponse"));

        const QString text = readJournal(QLatin1String(kConnectionJournal));
        const QRegularExpression form(QStringLiteral("^QEM Zoro — connexion B\n") + kLineTime +
                                      QStringLiteral(" << ELM327 v1\\.5\\\\r\\\\r>\n") + kLineTime +
                                      QStringLiteral(" -- pas de réponse\n$"));
        QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
    }

    void missingJournalReadsEmpty() { QCOMPARE(readJournal(QLatin1String(kDetectionJournal)), QString()); }

    void unwritableJournalIsAbsent() {
        // A folder where the journal file should be: it cannot be opened.
        QDir().mkpath(qem_test::dataFilePath(QLatin1String(kDetectionJournal)));
        QCOMPARE(startJournal(QLatin1String(kDetectionJournal), QStringLiteral("x")), std::nullopt);
        journalLine(qem_test::dataFilePath(QLatin1String(kDetectionJournal)), QStringLiteral("lost"));
        QCOMPARE(readJournal(QLatin1String(kDetectionJournal)), QString());
    }

    void errorsAreAppendedOldestFirst() {
        appendError(QStringLiteral("première"), QStringLiteral("#0 a\n#1 b"));
        appendError(QStringLiteral("second"), QString());
        const QString text = readJournal(QLatin1String(kErrorsJournal));
        const QString dateTime =
            QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?");
        const QRegularExpression form(QStringLiteral("^") + dateTime +
                                      QStringLiteral("  première\n#0 a\n#1 b\n\n") + dateTime +
                                      QStringLiteral("  second\n\n\n$"));
        QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
    }

    // Each step is "A@ms" / "B@ms" (error A or B, ms after 14:05:09.000),
    // "flush" or "finish".
    void repeatedErrorsAreCounted_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        const QString a = QStringLiteral("  panne A\n#0 a\n");
        const QString b = QStringLiteral("  panne B\n#0 b\n");
        const QString at = QStringLiteral("2026-01-31 14:05:");
        QTest::newRow("once: the plain entry") << QStringList{"A@0", "finish"} << at + "09.000" + a + "\n";
        QTest::newRow("repeats: one entry with their count")
            << QStringList{"A@0", "A@16", "A@32", "flush"}
            << at + "09.000" + a + "(survenue 3 fois, la dernière le " + at + "09.032)\n\n";
        QTest::newRow("later repeats rewrite the count")
            << QStringList{"A@0", "A@16", "flush", "A@32", "A@48", "finish"}
            << at + "09.000" + a + "(survenue 4 fois, la dernière le " + at + "09.048)\n\n";
        QTest::newRow("a different error writes the count first")
            << QStringList{"A@0", "A@1", "A@2", "B@3", "finish"}
            << at + "09.000" + a + "(survenue 3 fois, la dernière le " + at + "09.002)\n\n" + at + "09.003" +
                   b + "\n";
        QTest::newRow("repeats after another entry get a note")
            << QStringList{"A@0", "B@1", "A@2", "A@3", "finish"}
            << at + "09.000" + a + "\n" + at + "09.001" + b + "\n" + at +
                   "09.002  panne A\n(survenue encore 2 fois, la dernière le " + at +
                   "09.003 ; même pile que plus haut)\n\n";
        QTest::newRow("past the window a whole entry again")
            << QStringList{"A@0", "A@60000", "A@120001", "finish"}
            << at + "09.000" + a + "(survenue 2 fois, la dernière le 2026-01-31 14:06:09.000)\n\n" +
                   "2026-01-31 14:07:09.001" + a + "\n";
        QTest::newRow("a finished run forgets its errors")
            << QStringList{"A@0", "finish", "A@1", "finish"}
            << at + "09.000" + a + "\n" + at + "09.001" + a + "\n";
    }

    void repeatedErrorsAreCounted() {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        SystemTime now = localMoment(microseconds(0));
        ErrorJournal journal({}, [&now] { return now; });
        qint64 sizeBefore = 0;
        for (const QString& step : steps) {
            if (step == QLatin1String("flush")) {
                journal.flush();
            } else if (step == QLatin1String("finish")) {
                journal.finish();
            } else {
                now = localMoment(milliseconds(step.section(u'@', 1).toInt()));
                const QString name = step.section(u'@', 0, 0);
                const bool counted =
                    journal.record(QStringLiteral("panne ") + name, QStringLiteral("#0 ") + name.toLower());
                // A counted repeat costs no disk until its count is written.
                if (counted)
                    QCOMPARE(QFileInfo(qem_test::dataFilePath(kErrorsJournal)).size(), sizeBefore);
            }
            sizeBefore = QFileInfo(qem_test::dataFilePath(kErrorsJournal)).size();
        }
        QCOMPARE(errorsJournal(), expected);
    }

    void journalPastItsLimitKeepsItsNewestEntriesWhole() {
        ErrorJournalLimits limits;
        limits.maxBytes = 4000;
        limits.trimmedBytes = 3000;
        SystemTime now = localMoment(microseconds(0));
        ErrorJournal journal(limits, [&now] { return now; });
        const QString stack(60, u'x');
        // Entries until the journal was just trimmed, after many trims.
        const QString path = qem_test::dataFilePath(kErrorsJournal);
        int count = 0;
        for (qint64 size = 0, before = 0; count < 200 || size > before; ++count) {
            before = size;
            now += seconds(1);
            journal.record(QStringLiteral("erreur %1").arg(count), stack);
            size = QFileInfo(path).size();
        }
        const QString text = errorsJournal();
        QVERIFY2(text.size() <= limits.maxBytes && text.size() > limits.trimmedBytes / 2,
                 qPrintable(QString::number(text.size())));

        // Whole entries, oldest first, up to the newest.
        const QStringList entries = text.split(QStringLiteral("\n\n"));
        QCOMPARE(entries.back(), QString());
        const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  erreur (\\d+)\n") + stack +
            u'$');
        int expectedNumber = count - int(entries.size() - 1);
        for (const QString& entry : entries.mid(0, entries.size() - 1)) {
            const auto match = form.match(entry);
            QVERIFY2(match.hasMatch(), qPrintable(entry));
            QCOMPARE(match.captured(1).toInt(), expectedNumber++);
        }
        QCOMPARE(expectedNumber, count);

        // The newest entry's count still lands in it after a trim moved it.
        now += milliseconds(5);
        const QString newest = QStringLiteral("erreur %1").arg(count - 1);
        QVERIFY(journal.record(newest, stack));
        journal.flush();
        QVERIFY2(errorsJournal().endsWith(QStringLiteral("  ") + newest + u'\n' + stack +
                                          QStringLiteral("\n(survenue 2 fois, la dernière le ") +
                                          dateTimeText(now) + QStringLiteral(")\n\n")),
                 qPrintable(errorsJournal().right(200)));
    }

    void entryLongerThanTheLimitIsKeptWhole() {
        ErrorJournalLimits limits;
        limits.maxBytes = 1000;
        limits.trimmedBytes = 800;
        ErrorJournal journal(limits);
        journal.record(QStringLiteral("petite"), QStringLiteral("#0 a"));
        const QString stack(2000, u'y');
        journal.record(QStringLiteral("grande"), stack);
        const QString text = errorsJournal();
        QVERIFY2(text.endsWith(QStringLiteral("  grande\n") + stack + QStringLiteral("\n\n")),
                 qPrintable(text.left(100)));
        QCOMPARE(text.count(QStringLiteral("  ")), 1);
    }

    void countsReachTheJournalAtANormalExit() {
        const qem_test::ChildRun run =
            qem_test::runChild(QStringLiteral(ERROR_FLOOD_PATH), {QStringLiteral("500")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        const QString text = errorsJournal();
        QCOMPARE(text.count(QStringLiteral("  panne répétée\n#0 boucle\n")), 1);
        QVERIFY2(text.contains(QStringLiteral("\n(survenue 500 fois, la dernière le ")), qPrintable(text));
    }
};

QEM_TEST_MAIN(TestJournals)
#include "test_journals.moc"
