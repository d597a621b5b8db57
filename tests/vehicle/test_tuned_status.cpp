#include "test_main.h"
#include "vehicle/tuned_status.h"

// Which backend answers make a tuned-car record, and what they say about the calibration.
class TestTunedStatus : public QObject {
    Q_OBJECT
private slots:
    void answersKeptOnlyForTheShopsCars_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("match"); // -1 nothing, 0 false, 1 true
        QTest::newRow("flagged, matching") << R"({"qem": true, "cal_match": true})" << true << 1;
        QTest::newRow("flagged, differing")
            << R"({"qem": true, "cal_match": false, "tune": "E85"})" << true << 0;
        QTest::newRow("flagged, not compared") << R"({"qem": true})" << true << -1;
        QTest::newRow("flagged, odd match value") << R"({"qem": true, "cal_match": "no"})" << true << -1;
        QTest::newRow("not flagged") << R"({"qem": false, "cal_match": false})" << false << -1;
        QTest::newRow("qem as text") << R"({"qem": "true"})" << false << -1;
        QTest::newRow("not an object") << R"([true])" << false << -1;
        QTest::newRow("null") << "null" << false << -1;
    }

    void answersKeptOnlyForTheShopsCars() {
        QFETCH(QString, reply);
        QFETCH(bool, kept);
        QFETCH(int, match);
        const auto status = TunedVehicleStatus::fromReply(ordered_json::parse(reply.toStdString()));
        QCOMPARE(status.has_value(), kept);
        if (!status)
            return;
        QCOMPARE(status->calibrationMatches(), match < 0 ? std::nullopt : std::optional<bool>(match == 1));
        QCOMPARE(status->mismatch(), match == 0);
    }
};

QEM_TEST_MAIN(TestTunedStatus)
#include "test_tuned_status.moc"
