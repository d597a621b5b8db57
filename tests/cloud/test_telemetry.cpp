#include "cloud/telemetry.h"
#include "test_main.h"

class TestTelemetry : public QObject {
    Q_OBJECT
private slots:
    void recordHasTimeNameAndOptionalData() {
        Telemetry telemetry([] { return QDateTime(QDate(2025, 3, 7), QTime(13, 5, 9, 123), Qt::UTC); });
        telemetry.logEvent(QStringLiteral("connexion_auto"));
        telemetry.logEvent(QStringLiteral("mode"), ordered_json{{"simple", false}});
        telemetry.logEvent(QStringLiteral("vide"), ordered_json::object());

        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(3));
        QCOMPARE(queue[0].dump(),
                 std::string(R"({"at":"2025-03-07T13:05:09.123Z","event":"connexion_auto"})"));
        QCOMPARE(queue[1].dump(),
                 std::string(R"({"at":"2025-03-07T13:05:09.123Z","event":"mode","data":{"simple":false}})"));
        QCOMPARE(queue[2].dump(),
                 std::string(R"({"at":"2025-03-07T13:05:09.123Z","event":"vide","data":{}})"));
    }

    void queueKeepsTheNewest500() {
        Telemetry telemetry;
        for (int i = 0; i < 501; ++i)
            telemetry.logEvent(QStringLiteral("e%1").arg(i));
        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(500));
        QCOMPARE(queue.front()["event"].dump(), std::string(R"("e1")"));
        QCOMPARE(queue.back()["event"].dump(), std::string(R"("e500")"));
    }

    void reportWithoutSenderIsDropped() {
        Telemetry telemetry;
        telemetry.report(QStringLiteral("report_dtc"), {{"vin", "X"}}); // no sender: nothing happens
        std::vector<QString> sent;
        telemetry.setReportSender(
            [&sent](const QString& function, const ordered_json&) { sent.push_back(function); });
        telemetry.report(QStringLiteral("report_dtc"), {{"vin", "X"}});
        QCOMPARE(sent, std::vector<QString>{QStringLiteral("report_dtc")});
        QVERIFY(telemetry.queuedEvents().empty());
    }

    void errorMessageNeverEndsOnHalfACharacter() {
        Telemetry telemetry;
        // 299 letters then an emoji (two UTF-16 units) straddling the cut.
        telemetry.reportError(QString(299, u'a') + QString::fromUtf8("😀") + QStringLiteral("tail"),
                              QString());
        const std::string message = telemetry.queuedEvents().back()["data"]["message"];
        QCOMPARE(message, std::string(299, 'a'));
    }

    void repeatedErrorIsQueuedAndReportedOnce() {
        QDateTime now(QDate(2025, 3, 7), QTime(13, 5, 9, 0), Qt::UTC);
        Telemetry telemetry([&now] { return now; });
        int reports = 0;
        telemetry.setReportSender([&reports](const QString&, const ordered_json&) { ++reports; });
        telemetry.logEvent(QStringLiteral("demo"));
        for (int i = 0; i < 10000; ++i) {
            telemetry.reportError(QStringLiteral("panne"), QStringLiteral("#0 paint"));
            now = now.addMSecs(5);
        }
        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(2));
        QCOMPARE(queue[1].dump(), std::string(R"({"at":"2025-03-07T13:05:09.000Z","event":"erreur","data":)"
                                              R"({"message":"panne","nombre":10000,)"
                                              R"("derniere":"2025-03-07T13:05:58.995Z"}})"));
        QCOMPARE(reports, 1);

        // A minute without it: the next one is news again.
        now = now.addSecs(61);
        telemetry.reportError(QStringLiteral("panne"), QStringLiteral("#0 paint"));
        QCOMPARE(queue.size(), size_t(3));
        QCOMPARE(queue[2]["data"].dump(), std::string(R"({"message":"panne"})"));
        QCOMPARE(reports, 2);
    }

    void errorFloodKeepsTheQueueBound_data() {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<int>("queued");
        QTest::newRow("one error") << 1 << 1;
        QTest::newRow("two errors in turn") << 2 << 2;
        QTest::newRow("a different text each time") << 20000 << 500;
    }

    void errorFloodKeepsTheQueueBound() {
        QFETCH(int, kinds);
        QFETCH(int, queued);
        Telemetry telemetry;
        for (int i = 0; i < 20000; ++i)
            telemetry.reportError(QStringLiteral("panne %1").arg(i % kinds), QStringLiteral("#0 tick"));
        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(queued));
        QCOMPARE(queue.back()["data"]["message"].get<std::string>(),
                 QStringLiteral("panne %1").arg((20000 - 1) % kinds).toStdString());
        if (kinds < 500)
            QCOMPARE(queue.back()["data"]["nombre"].get<int>(), 20000 / kinds);
    }

    void repeatWhoseEventLeftTheQueueGetsANewOne() {
        Telemetry telemetry;
        int reports = 0;
        telemetry.setReportSender([&reports](const QString&, const ordered_json&) { ++reports; });
        telemetry.reportError(QStringLiteral("panne"), QString());
        telemetry.reportError(QStringLiteral("panne"), QString());
        for (int i = 0; i < Telemetry::kQueueBound; ++i)
            telemetry.logEvent(QStringLiteral("onglet"));
        telemetry.reportError(QStringLiteral("panne"), QString());

        const auto& queue = telemetry.queuedEvents();
        QCOMPARE(queue.size(), size_t(Telemetry::kQueueBound));
        QCOMPARE(queue.front()["event"].get<std::string>(), std::string("onglet"));
        QCOMPARE(queue.back()["data"].dump(), std::string(R"({"message":"panne"})"));
        QCOMPARE(reports, 1);
    }
};

QEM_TEST_MAIN(TestTelemetry)
#include "test_telemetry.moc"
