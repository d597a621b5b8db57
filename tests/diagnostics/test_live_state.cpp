#include "diagnostics/live_state.h"
#include "test_main.h"

#include <algorithm>
#include <limits>

Q_DECLARE_METATYPE(Sig)
Q_DECLARE_METATYPE(LinkStatus)

namespace {

// A clock far from zero: the first sample of a signal always enters its trend.
constexpr qint64 kStart = 1'700'000'000'000;

} // namespace

class TestLiveState : public QObject {
    Q_OBJECT

    qint64 m_now = kStart;
    LiveState m_state{[this] {
        return m_now;
    }};

    void publishAt(qint64 offsetMs, Sig sig, double value) {
        m_now = kStart + offsetMs;
        m_state.publish({{sig, value}});
    }

private slots:
    void init() {
        m_now = kStart;
        m_state.resetLive();
        m_state.takeDirty();
    }

    // Values that stop arriving count as stale once the quiet lasts; each
    // change is reported once, and every stop after a resumption again.
    void arrivalsThatStopAreReportedOnce() {
        QVERIFY(!m_state.arrivalsStopped()); // nothing shown yet: nothing stale
        QVERIFY(!m_state.takeArrivalChange());
        publishAt(0, Sig::rpm, 800);
        m_now = kStart + LiveState::kQuietAfterMs;
        QVERIFY(!m_state.arrivalsStopped());
        QVERIFY(!m_state.takeArrivalChange());
        m_now = kStart + LiveState::kQuietAfterMs + 1;
        QVERIFY(m_state.arrivalsStopped());
        QVERIFY(m_state.takeArrivalChange());
        QVERIFY(!m_state.takeArrivalChange());
        publishAt(LiveState::kQuietAfterMs + 100, Sig::speed, 30);
        QVERIFY(!m_state.arrivalsStopped());
        QVERIFY(m_state.takeArrivalChange());
        m_now += LiveState::kQuietAfterMs + 1;
        QVERIFY(m_state.takeArrivalChange());
        QVERIFY(m_state.arrivalsStopped());
        // A value that is not finite is no arrival.
        m_state.publish({{Sig::rpm, std::numeric_limits<double>::quiet_NaN()}});
        QVERIFY(m_state.arrivalsStopped());
        // A new connection: nothing on screen, nothing stale.
        m_state.resetLive();
        QVERIFY(!m_state.arrivalsStopped());
    }

    // Whether the screens grey the values: quiet values of a car or the demo
    // are stale; a replay's are the drive at that moment (paused, or between
    // two samples of a sparse log); without a link nothing is fresh.
    void shownValuesStaleByStatus_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("stale");
        QTest::newRow("live, arriving") << LinkStatus::live << false << false;
        QTest::newRow("live, quiet") << LinkStatus::live << true << true;
        QTest::newRow("demo, quiet") << LinkStatus::demo << true << true;
        QTest::newRow("replay, arriving") << LinkStatus::replay << false << false;
        QTest::newRow("replay, paused") << LinkStatus::replay << true << false;
        QTest::newRow("off") << LinkStatus::off << false << true;
        QTest::newRow("error") << LinkStatus::error << false << true;
        QTest::newRow("connecting") << LinkStatus::connecting << false << true;
    }

    void shownValuesStaleByStatus() {
        QFETCH(LinkStatus, status);
        QFETCH(bool, quiet);
        QFETCH(bool, stale);
        publishAt(0, Sig::rpm, 800);
        if (quiet)
            m_now = kStart + LiveState::kQuietAfterMs + 1;
        QCOMPARE(m_state.arrivalsStopped(), quiet);
        QCOMPARE(shownValuesStale(status, m_state), stale);
    }

    void startsEmptyWithEverySignalSupported() {
        const LiveState fresh;
        QVERIFY(fresh.current().isEmpty());
        QCOMPARE(fresh.histories().size(), kSignalCount);
        QCOMPARE(fresh.supported(), allSignals());
        QVERIFY(!fresh.ethanolSeen());
        QVERIFY(!fresh.isDirty());
    }

    void nonFiniteValuesAreIgnored_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }

    void nonFiniteValuesAreIgnored() {
        QFETCH(double, value);
        m_state.publish({{Sig::eth, value}, {Sig::rpm, 800}});
        QCOMPARE(m_state.value(Sig::eth), std::optional<double>());
        QVERIFY(!m_state.minimum().contains(Sig::eth));
        QVERIFY(m_state.history(Sig::eth).isEmpty());
        QVERIFY(!m_state.ethanolSeen());
        QCOMPARE(m_state.value(Sig::rpm), std::optional(800.0)); // the good entry still counts
        m_state.publishCustom(QStringLiteral("trans"), value);
        QVERIFY(!m_state.custom().contains(QStringLiteral("trans")));
    }

    void currentMinimumAndMaximumFollowValues_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::newRow("one value") << QList<double>{12.4} << 12.4 << 12.4;
        QTest::newRow("rising") << QList<double>{1, 2, 3} << 1.0 << 3.0;
        QTest::newRow("dip in the middle") << QList<double>{5, -2, 4} << -2.0 << 5.0;
    }

    void currentMinimumAndMaximumFollowValues() {
        QFETCH(QList<double>, values);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        for (double v : values)
            m_state.publish({{Sig::volt, v}});
        QCOMPARE(m_state.value(Sig::volt), std::optional(values.last()));
        QCOMPARE(m_state.minimum().value(Sig::volt), minimum);
        QCOMPARE(m_state.maximum().value(Sig::volt), maximum);
        QVERIFY(m_state.takeDirty());
        QVERIFY(!m_state.isDirty());
    }

    void trendSamplesAreAtLeast200msApart_data() {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<double>>("history");
        QTest::addColumn<qint64>("lastSample");
        // Values are 1, 2, 3, … in publishing order.
        QTest::newRow("150 ms later is not sampled")
            << QList<qint64>{0, 150} << QList<double>{1} << qint64(0);
        QTest::newRow("200 ms later is sampled")
            << QList<qint64>{0, 200} << QList<double>{1, 2} << qint64(200);
        QTest::newRow("spacing counts from the last sample")
            << QList<qint64>{0, 150, 250, 400, 450} << QList<double>{1, 3, 5} << qint64(450);
    }

    void trendSamplesAreAtLeast200msApart() {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<double>, history);
        QFETCH(qint64, lastSample);
        for (int i = 0; i < times.size(); ++i)
            publishAt(times[i], Sig::rpm, i + 1);
        QCOMPARE(m_state.history(Sig::rpm), history);
        QCOMPARE(m_state.lastSample().value(Sig::rpm), kStart + lastSample);
        // Every value updated the current value and the extremes.
        QCOMPARE(m_state.value(Sig::rpm), std::optional(double(times.size())));
        QCOMPARE(m_state.maximum().value(Sig::rpm), double(times.size()));
    }

    void updatesAreCountedEvenWhenTheValueRepeats() {
        publishAt(0, Sig::rpm, 800);
        publishAt(10, Sig::rpm, 800);
        m_state.publish({{Sig::rpm, 810}, {Sig::eth, 85}});
        m_state.publish({{Sig::eth, std::numeric_limits<double>::quiet_NaN()}});
        QCOMPARE(m_state.updateCount(Sig::rpm), 3);
        QCOMPARE(m_state.updateCount(Sig::eth), 1); // the NaN was no value
        QCOMPARE(m_state.updateCount(Sig::speed), 0);
    }

    void trendKeepsTheLast300Samples() {
        for (int i = 0; i < 301; ++i)
            publishAt(i * 200, Sig::speed, i);
        const QList<double>& trend = m_state.history(Sig::speed);
        QCOMPARE(trend.size(), 300);
        QCOMPARE(trend.first(), 1.0);
        QCOMPARE(trend.last(), 300.0);
    }

    void trendStaysBoundedWhileAScreenHoldsACopy_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("a screen keeps a copy of every trend") << true;
        QTest::newRow("no screen") << false;
    }

    // A working day of samples must not grow the trend's storage: each copy a
    // screen takes makes the next append detach the list.
    void trendStaysBoundedWhileAScreenHoldsACopy() {
        QFETCH(bool, held);
        QList<double> screenCopy;
        qsizetype largest = 0;
        for (int i = 0; i < 10'000; ++i) {
            publishAt(qint64(i) * LiveState::kHistorySpacingMs, Sig::rpm, i);
            if (held)
                screenCopy = m_state.history(Sig::rpm);
            largest = std::max(largest, m_state.history(Sig::rpm).capacity());
        }
        QVERIFY2(largest < 600, qPrintable(QString::number(largest)));
        // The copy still shows what it was given, and the trend its last minute.
        if (held)
            QCOMPARE(screenCopy.last(), 9'999.0);
        const QList<double>& trend = m_state.history(Sig::rpm);
        QCOMPARE(trend.size(), LiveState::kHistorySize);
        for (qsizetype i = 0; i < trend.size(); ++i)
            QCOMPARE(trend[i], double(10'000 - LiveState::kHistorySize + i));
    }

    void ethanolSeenAboveHalfAPercent_data() {
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("seen");
        QTest::newRow("no ethanol") << Sig::eth << 0.0 << false;
        QTest::newRow("exactly 0.5 %") << Sig::eth << 0.5 << false;
        QTest::newRow("0.6 %") << Sig::eth << 0.6 << true;
        QTest::newRow("E85") << Sig::eth << 85.1 << true;
        QTest::newRow("another signal") << Sig::load << 50.0 << false;
    }

    void ethanolSeenAboveHalfAPercent() {
        QFETCH(Sig, sig);
        QFETCH(double, value);
        QFETCH(bool, seen);
        m_state.publish({{sig, value}});
        QCOMPARE(m_state.ethanolSeen(), seen);
        m_state.publish({{Sig::eth, 0.0}});
        QCOMPARE(m_state.ethanolSeen(), seen); // once seen, it stays
    }

    void customChannelsAreKeptById() {
        m_state.publishCustom(QStringLiteral("trans"), 90);
        m_state.publishCustom(QStringLiteral("trans"), 91);
        m_state.publishCustom(QStringLiteral("oilp"), 329.8);
        QCOMPARE(m_state.custom(), (QMap<QString, double>{{"trans", 91}, {"oilp", 329.8}}));
        QVERIFY(m_state.isDirty());
    }

    void misfiresFillTheListAndTheCustomCounters() {
        const QList<MisfireCount> counts{{1, 0, 2}, {2, 7, std::nullopt}};
        m_state.publishMisfires(counts);
        QCOMPARE(m_state.misfires(), counts);
        QCOMPARE(m_state.custom(), (QMap<QString, double>{{"misfire_1", 0}, {"misfire_2", 7}}));
        QVERIFY(m_state.takeDirty());

        m_state.publishMisfires({}); // an empty reading keeps the last counts
        QCOMPARE(m_state.misfires(), counts);
        QVERIFY(!m_state.isDirty());
    }

    // A value is fresh for twice the time between its last two arrivals,
    // and at least a second; before a second arrival, for two seconds.
    void aValueNotSentAgainLatelyIsNoLongerFresh_data() {
        QTest::addColumn<QList<qint64>>("arrivals"); // ms
        QTest::addColumn<qint64>("askedAt");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("fast signal, just read") << QList<qint64>{0, 50} << qint64(60) << true;
        QTest::newRow("fast signal, quiet for one second") << QList<qint64>{0, 50} << qint64(1050) << true;
        QTest::newRow("fast signal, quiet for longer") << QList<qint64>{0, 50} << qint64(1051) << false;
        QTest::newRow("slow signal within two periods") << QList<qint64>{0, 1500} << qint64(4500) << true;
        QTest::newRow("slow signal past two periods") << QList<qint64>{0, 1500} << qint64(4501) << false;
        QTest::newRow("first arrival") << QList<qint64>{0} << qint64(2000) << true;
        QTest::newRow("first arrival, long ago") << QList<qint64>{0} << qint64(2001) << false;
        QTest::newRow("the last interval counts") << QList<qint64>{0, 3000, 3100} << qint64(4200) << false;
        QTest::newRow("never arrived") << QList<qint64>{} << qint64(0) << false;
    }

    void aValueNotSentAgainLatelyIsNoLongerFresh() {
        QFETCH(QList<qint64>, arrivals);
        QFETCH(qint64, askedAt);
        QFETCH(bool, fresh);
        for (const qint64 at : arrivals) {
            publishAt(at, Sig::rpm, 800 + double(at));
            m_now = kStart + at;
            m_state.publishCustom(QStringLiteral("trans"), 90);
            m_state.publishMisfires({{2, 1, std::nullopt}});
        }
        m_now = kStart + askedAt;
        const std::optional<double> last =
            arrivals.isEmpty() ? std::nullopt : std::optional(800 + double(arrivals.back()));
        QCOMPARE(m_state.freshValue(Sig::rpm), fresh ? last : std::nullopt);
        QCOMPARE(m_state.freshCustom(QStringLiteral("trans")), fresh ? std::optional(90.0) : std::nullopt);
        QCOMPARE(m_state.freshCustom(QStringLiteral("misfire_2")), fresh ? std::optional(1.0) : std::nullopt);
        // The screens still show the last value.
        QCOMPARE(m_state.value(Sig::rpm), last);
    }

    void resetClearsEverything() {
        publishAt(0, Sig::eth, 85);
        m_state.publishCustom(QStringLiteral("trans"), 90);
        m_state.publishMisfires({{3, 1, std::nullopt}});
        m_state.setSupported({Sig::rpm, Sig::volt});
        m_state.takeDirty();

        m_state.resetLive();
        QVERIFY(m_state.current().isEmpty());
        QVERIFY(m_state.minimum().isEmpty());
        QVERIFY(m_state.maximum().isEmpty());
        QVERIFY(m_state.lastSample().isEmpty());
        QVERIFY(m_state.custom().isEmpty());
        QVERIFY(m_state.misfires().isEmpty());
        QVERIFY(!m_state.freshValue(Sig::eth));
        QVERIFY(!m_state.freshCustom(QStringLiteral("trans")));
        QVERIFY(!m_state.ethanolSeen());
        QCOMPARE(m_state.supported(), allSignals());
        QCOMPARE(m_state.histories().size(), kSignalCount);
        QVERIFY(m_state.history(Sig::eth).isEmpty());
        QCOMPARE(m_state.updateCount(Sig::eth), 0);
        QVERIFY(m_state.isDirty());
    }

    void misfireViewersNeverGoBelowZero() {
        m_state.addMisfireViewer();
        m_state.addMisfireViewer();
        m_state.removeMisfireViewer();
        QCOMPARE(m_state.misfireViewers(), 1);
        m_state.removeMisfireViewer();
        m_state.removeMisfireViewer();
        QCOMPARE(m_state.misfireViewers(), 0);
    }
};

QEM_TEST_MAIN(TestLiveState)
#include "test_live_state.moc"
