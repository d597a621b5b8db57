#include "core/texts.h"
#include "test_main.h"
#include "vehicle/tuned_status.h"
#include "vehicle/tuned_texts.h"

// Which backend answers make a tuned-car record, what they say about the
// calibration, and how the screens word it for the staff and for customers.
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

    // The calibration check panel says what the shop's answer means; only the
    // staff learn what differs, module and Cal ID / CVN.
    void calibrationCheckSaysWhatDiffers_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<int>("verdict"); // 0 unknown, 1 matches, 2 differs
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("note");
        const char* reference =
            R"("reference": [{"module": "Engine", "obd": [{"calId": "12654321", "cvn": "A1B2C3D4"}]},
                             {"module": "Transmission", "obd": [{"calId": "24259876", "cvn": "5E6F7A8B"}]}])";
        QTest::newRow("not the shop's car") << "" << true << 0 << "À COMPARER"
                                            << "Ces numéros identifient";
        QTest::newRow("not compared") << R"({"qem": true})" << true << 0 << "À COMPARER"
                                      << "Ces numéros";
        QTest::newRow("matches") << R"({"qem": true, "cal_match": true})" << false << 1 << "IDENTIQUE"
                                 << "La carto lue est celle que QEM a relevée";
        QTest::newRow("differs, staff")
            << QStringLiteral(R"({"qem": true, "cal_match": false, %1})").arg(QLatin1String(reference))
            << true << 2 << "DIFFÉRENTE"
            << "Différent de la carto relevée au marquage QEM :\n• Moteur : Cal ID 99990000 · CVN 0BADF00D";
        QTest::newRow("differs, no detail from the server")
            << R"({"qem": true, "cal_match": false})" << true << 2 << "DIFFÉRENTE"
            << "La carto diffère de celle relevée au marquage QEM : un calculateur";
        // A customer never learns that the calibration changed.
        QTest::newRow("differs, customer")
            << QStringLiteral(R"({"qem": true, "cal_match": false, %1})").arg(QLatin1String(reference))
            << false << 0 << "À COMPARER"
            << "Ces numéros identifient";
    }
    void calibrationCheckSaysWhatDiffers() {
        QFETCH(QString, reply);
        QFETCH(bool, staff);
        QFETCH(int, verdict);
        QFETCH(QString, badge);
        QFETCH(QString, note);
        applyLanguage(QStringLiteral("fr"));
        const std::optional<TunedVehicleStatus> status =
            reply.isEmpty() ? std::nullopt
                            : TunedVehicleStatus::fromReply(ordered_json::parse(reply.toStdString()));
        // Read in French: the engine's identity changed, the transmission's did not.
        const QList<ModuleCalibration> read{
            {QStringLiteral("Moteur"), {{{}, QStringLiteral("99990000"), QStringLiteral("0BADF00D")}}, {}},
            {QStringLiteral("Boîte de vitesses"),
             {{{}, QStringLiteral("24259876"), QStringLiteral("5E6F7A8B")}},
             {}}};
        const CalibrationCheckText check = calibrationCheckText(status, read, staff);
        QCOMPARE(int(check.verdict), verdict);
        QCOMPARE(check.badge, badge);
        QVERIFY2(check.note.startsWith(note), qPrintable(check.note));
        if (verdict == 2 && status->hasReference()) {
            applyLanguage(QStringLiteral("en"));
            QVERIFY(calibrationCheckText(status, read, staff)
                        .note.endsWith(QStringLiteral("• Engine: Cal ID 99990000 · CVN 0BADF00D")));
            applyLanguage(QStringLiteral("fr"));
        }
    }

    void tunedDateReadsOnlyAsADate_data() {
        QTest::addColumn<QString>("tunedAt");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date") << "2025-03-07" << QDate(2025, 3, 7);
        QTest::newRow("timestamp") << "2025-03-07T10:20:00+00:00" << QDate(2025, 3, 7);
        QTest::newRow("day first") << "07/03/2025" << QDate();
        QTest::newRow("no such day") << "2025-02-30" << QDate();
        QTest::newRow("trailing text") << "2025-03-07x" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void tunedDateReadsOnlyAsADate() {
        QFETCH(QString, tunedAt);
        QFETCH(QDate, date);
        const auto status =
            TunedVehicleStatus::fromReply({{"qem", true}, {"tuned_at", tunedAt.toStdString()}});
        QCOMPARE(status->tunedAt(), date.isValid() ? std::optional(date) : std::nullopt);
    }

    void badgeToolTipForTheStaff_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("fr, shop, everything")
            << "fr"
            << R"({"qem":true,"cal_match":true,"mode":"atelier","tuned_at":"2025-03-07","tune":"E85","owner_name":"Jean"})"
            << "Véhicule reprogrammé par QEM Zezidevevav\nReprog atelier du 07/03/2025\nE85\nClient : Jean";
        QTest::newRow("en, remote, everything")
            << "en"
            << R"({"qem":true,"mode":"distance","tuned_at":"2025-03-07","tune":"E85","owner_name":"Jean"})"
            << "Vehicle tuned by QEM Zezidevevav\nRemote tune on 03/07/2025\nE85\nCustomer: Jean";
        QTest::newRow("fr, remote, mismatch")
            << "fr"
            << R"({"qem":true,"cal_match":false,"mode":"distance","tuned_at":"2024-11-02"})"
            << "Carto différente de celle relevée au marquage QEM\nReprog à distance du 02/11/2024";
        QTest::newRow("en, unknown mode is a shop tune")
            << "en"
            << R"({"qem":true,"mode":"?","tuned_at":"2024-11-02"})"
            << "Vehicle tuned by QEM Zezidevevav\nShop tune on 11/02/2024";
        QTest::newRow("en, not a date, empty tune and owner")
            << "en"
            << R"({"qem":true,"cal_match":false,"tuned_at":"soon","tune":"","owner_name":""})"
            << "Calibration differs from the one recorded when flagged by QEM";
    }
    void badgeToolTipForTheStaff() {
        QFETCH(QString, language);
        QFETCH(QString, reply);
        QFETCH(QString, toolTip);
        applyLanguage(language);
        const auto badge =
            tunedBadgeText(TunedVehicleStatus::fromReply(ordered_json::parse(reply.toStdString())), true);
        QVERIFY(badge);
        QCOMPARE(badge->toolTip, toolTip);
        // Customers get the badge's word only.
        const auto customer =
            tunedBadgeText(TunedVehicleStatus::fromReply(ordered_json::parse(reply.toStdString())), false);
        QVERIFY(!customer || customer->toolTip.isEmpty());
    }

    void badgeAndBannerForStaffAndCustomers_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("banner");
        const QString match = QStringLiteral(R"({"qem":true,"cal_match":true,"tune":"E85"})");
        const QString mismatch = QStringLiteral(R"({"qem":true,"cal_match":false,"tune":"E85"})");
        const QString unknown = QStringLiteral(R"({"qem":true})");
        QTest::newRow("fr, customer, match") << "fr" << false << match << "REPROGRAMMÉ"
                                             << "Véhicule reprogrammé par QEM Zezidevevav.";
        QTest::newRow("fr, customer, mismatch") << "fr" << false << mismatch << ""
                                                << "";
        QTest::newRow("fr, staff, match") << "fr" << true << match << "REPROGRAMMÉ"
                                          << "Véhicule reprogrammé par QEM Zezidevevav (E85).";
        QTest::newRow("fr, staff, mismatch")
            << "fr" << true << mismatch << "CARTO MODIFIÉE"
            << "Véhicule QEM — la carto lue ne correspond plus à celle relevée au marquage.";
        QTest::newRow("en, customer, not compared") << "en" << false << unknown << "QEM TUNED"
                                                    << "Vehicle tuned by QEM Zezidevevav.";
        QTest::newRow("en, staff, not compared, no tune") << "en" << true << unknown << "QEM TUNED"
                                                          << "Vehicle tuned by QEM Zezidevevav.";
        QTest::newRow("en, staff, mismatch")
            << "en" << true << mismatch << "CALIBRATION CHANGED"
            << "QEM vehicle — the calibration read no longer matches the one recorded when it was flagged.";
        QTest::newRow("en, staff, not flagged") << "en" << true << R"({"qem":false})"
                                                << ""
                                                << "";
    }
    void badgeAndBannerForStaffAndCustomers() {
        QFETCH(QString, language);
        QFETCH(bool, staff);
        QFETCH(QString, reply);
        QFETCH(QString, badge);
        QFETCH(QString, banner);
        applyLanguage(language);
        const auto status = TunedVehicleStatus::fromReply(ordered_json::parse(reply.toStdString()));
        const auto shownBadge = tunedBadgeText(status, staff);
        const auto shownBanner = tunedBannerText(status, staff);
        QCOMPARE(shownBadge ? shownBadge->text : QString(), badge);
        QCOMPARE(shownBanner ? shownBanner->text : QString(), banner);
        const bool mismatch = status && status->mismatch();
        QCOMPARE(shownBadge && shownBadge->mismatch, mismatch && staff);
        QCOMPARE(shownBanner && shownBanner->mismatch, mismatch && staff);
    }

    void referenceLineCountsTheModules_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("modules");
        QTest::addColumn<QString>("text");
        QTest::newRow("fr, none")
            << "fr" << 0
            << "Aucune carto lue sur cette voiture : la référence sera prise à la prochaine "
               "connexion.";
        QTest::newRow("fr, one")
            << "fr" << 1 << "1 calculateur lu : leurs Cal ID / CVN deviennent la référence de la carto QEM.";
        QTest::newRow("fr, two")
            << "fr" << 2
            << "2 calculateurs lus : leurs Cal ID / CVN deviennent la référence de la carto QEM.";
        QTest::newRow("en, none")
            << "en" << 0
            << "No calibration read on this car: the reference will be taken at the next "
               "connection.";
        QTest::newRow("en, one")
            << "en" << 1 << "1 module read: their Cal ID / CVN become the reference of the QEM calibration.";
        QTest::newRow("en, three")
            << "en" << 3 << "3 modules read: their Cal ID / CVN become the reference of the QEM calibration.";
    }
    void referenceLineCountsTheModules() {
        QFETCH(QString, language);
        QFETCH(int, modules);
        QFETCH(QString, text);
        applyLanguage(language);
        QCOMPARE(calibrationReferenceText(modules), text);
    }
};

QEM_TEST_MAIN(TestTunedStatus)
#include "test_tuned_status.moc"
