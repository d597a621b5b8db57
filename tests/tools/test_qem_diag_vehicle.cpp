// qem_diag vehicle against the local server speaking the vPIC and NHTSA API
// shapes: decoding online, then from the Vehicules files offline, unknown VINs
// and the failures a script has to tell apart.

#include "backend_fixture.h"
#include "diag_process.h"
#include "local_backend.h"
#include "test_files.h"
#include "test_main.h"
#include "vehicle_services.h"

#include <QTemporaryDir>

using json = nlohmann::ordered_json;
using qem_backend::LocalBackend;
using qem_test::runDiag;

namespace {

// The local server answers for this VIN with a 2016 Silverado. The value is also written out in
// expected results further down, so the two must change together.
const QString kDemoVin = QStringLiteral("1QEME85DEMO000085");

// There is one file per car, named after the VIN in capitals without spaces, such as
// Vehicules/1QEME85DEMO000085.json.
QString recordPath(const QString& vin) {
    return qem_test::dataFilePath(QStringLiteral("Vehicules/") + vin + QStringLiteral(".json"));
}

// Recalls are stored by make, model and year, not by VIN, so cars of the same model share the
// file. "Silverado 1500" becomes SILVERADO-1500: capitals, with a hyphen for the space.
QString recallsCachePath() {
    return qem_test::dataFilePath(QStringLiteral("Vehicules/nhtsa_CHEVROLET_SILVERADO-1500_2016.json"));
}

} // namespace

class TestQemDiagVehicle : public QObject {
    Q_OBJECT

    LocalBackend m_server;
    QTemporaryDir m_configFolder;

    // Tests compare this with exact numbers, which works because init() resets the server before
    // each test and each data row.
    int requestCount() const { return int(m_server.requests().size()); }

private slots:
    void initTestCase() {
        // The desktop's keyring is never touched: the session uses its private file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_server.start());
        qem_test::useLocalVehicleServices(m_server);
        qem_test::useLocalBackend(m_server, m_configFolder.path());
        m_server.addUser({{}, qem_test::kAlice, qem_test::kAlicePassword, "Alice Martin", "", false, true});
        m_server.addUser({{}, qem_test::kBob, qem_test::kBobPassword, "Bob, QEM", "", true, true});
        // A European car the US database does not know, and one it knows.
        m_server.setTunedVehicle("VF1AAAAA000000000", {{"label", "Mégane RS"},
                                                       {"owner_name", "Jean"},
                                                       {"tune", "E85"},
                                                       {"mode", "atelier"},
                                                       {"tuned_at", "2024-05-03"}});
        m_server.setTunedVehicle("1G1ZC5EU7CF214386", {{"tune", "E85"}});
    }

    void init() {
        qem_test::clearDataFolder();
        // Some tests end with the server refusing connections or with a fault set, so the next one
        // needs it answering normally again.
        qem_test::resetVehicleServices(m_server);
        QFile::remove(QDir::homePath() +
                      QStringLiteral("/.local/share/QEM Zezidevevav/QEM Zoro/session.json"));
    }

    void decodedOnlineThenReadOfflineFromTheFiles_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("makeLabel");
        QTest::newRow("fr") << "fr"
                            << "Marque";
        QTest::newRow("en") << "en"
                            << "Make";
    }

    void decodedOnlineThenReadOfflineFromTheFiles() {
        QFETCH(QString, language);
        QFETCH(QString, makeLabel);
        // The files do not exist yet, so everything has to come from the server: one request for
        // the record and two more for the recalls and bulletins, which makes the three counted
        // below.
        const auto online = runDiag({"vehicle", kDemoVin, "--recalls", "--lang", language});
        QEM_VERIFY_EXIT(online, 0);
        QCOMPARE(online.errText(), QString());
        const json result = online.json();
        QVERIFY2(!result.is_discarded(), online.out.constData());
        // The seven keys are vin, title, note, fields, record, recalls and bulletins. "note" is
        // present even when there is nothing to say, as null.
        QCOMPARE(result.size(), std::size_t(7));
        QEM_COMPARE_JSON(result["vin"], json("1QEME85DEMO000085"));
        QEM_COMPARE_JSON(result["title"], json("CHEVROLET Silverado 1500 2016 LT"));
        QEM_COMPARE_JSON(result["note"], json(nullptr));
        // "variable" keeps the database's English name in both languages so that scripts can rely
        // on it; "label" is the one that is translated.
        QEM_COMPARE_JSON(
            result["fields"][0],
            json({{"variable", "Make"}, {"label", makeLabel.toStdString()}, {"value", "CHEVROLET"}}));
        // Trimmed, and "Not Applicable" or empty values left out.
        QEM_COMPARE_JSON(result["record"]["Series"], json("1500"));
        QVERIFY(!result["record"].contains("Turbo") && !result["record"].contains("ElectrificationLevel"));
        // A value that does not apply has to be missing from the displayed fields too, not just
        // from the record.
        for (const json& field : result["fields"])
            QVERIFY2(field["variable"] != "Turbo", field.dump().c_str());
        QCOMPARE(result["recalls"].size(), std::size_t(2));
        QEM_COMPARE_JSON(result["recalls"][0]["NHTSACampaignNumber"], json("16V502000"));
        QCOMPARE(result["bulletins"].size(), std::size_t(4));
        // Newest first, the undated one last.
        QEM_COMPARE_JSON(result["bulletins"][0]["manufacturerCommunicationNumber"], json("19-NA-031"));
        QEM_COMPARE_JSON(result["bulletins"][3]["communicationDate"], json(nullptr));
        QVERIFY(QFile::exists(recordPath(kDemoVin)));
        QVERIFY(QFile::exists(recallsCachePath()));
        QCOMPARE(requestCount(), 3);

        m_server.setRefusing(true);
        const auto offline = runDiag({"vehicle", kDemoVin, "--recalls", "--lang", language});
        QEM_VERIFY_EXIT(offline, 0);
        // The whole output is compared as bytes, so the files must keep everything the answer
        // needs, including the order of recalls and bulletins.
        QCOMPARE(offline.out, online.out);
        // A person may type the VIN in lower case, with spaces around it.
        const auto typed = runDiag({"vehicle", " 1qeme85demo000085 ", "--lang", language});
        QEM_VERIFY_EXIT(typed, 0);
        // Without --recalls the two keys are absent, not null, so they are taken out of the first
        // answer before comparing.
        json withoutRecalls = result;
        withoutRecalls.erase("recalls");
        withoutRecalls.erase("bulletins");
        QEM_COMPARE_JSON(typed.json(), withoutRecalls);
        // Still the three requests of the first run: neither later run got anything from the
        // server, and the lower-case VIN led to the same file.
        QCOMPARE(requestCount(), 3);
    }

    void theSimulatorsCarIsKnownToTheLocalServer() {
        const auto run = runDiag({"vehicle", "1G1ZC5EU7CF214386"});
        QEM_VERIFY_EXIT(run, 0);
        QEM_COMPARE_JSON(run.json()["title"], json("CHEVROLET Malibu 2012 LT"));
        QEM_COMPARE_JSON(run.json()["record"]["FuelTypeSecondary"], json("Ethanol (E85)"));
    }

    void failuresAreToldWithExitCodeOne_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status"); // 0: the server refuses connections
        QTest::addColumn<QString>("message");
        QTest::newRow("offline, no record")
            << "fr" << 0 << "Impossible de récupérer la fiche : pas de connexion Internet.\n";
        QTest::newRow("offline, no record, English")
            << "en" << 0 << "Unable to retrieve the vehicle record: no Internet connection.\n";
        QTest::newRow("service answers 503")
            << "en" << 503 << "Unable to retrieve the vehicle record: response 503.\n";
    }

    void failuresAreToldWithExitCodeOne() {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Zero is not an HTTP status, so it can stand for no answer at all; the other value is
        // sent back by the decoding address for this one VIN.
        if (status == 0)
            m_server.setRefusing(true);
        else
            m_server.setFault("/api/vehicles/DecodeVinValues/" + kDemoVin.toStdString(),
                              qem_backend::Fault::answer(status, R"({"Message": "Service Unavailable"})"));
        const auto run = runDiag({"vehicle", kDemoVin, "--recalls", "--lang", language});
        QEM_VERIFY_EXIT(run, 1);
        QCOMPARE(run.out, QByteArray());
        // Compared in full, not searched for: although --recalls was given, the person reads just
        // one message, about the record, and no second one about recalls that were never reached.
        QCOMPARE(run.errText(), message);
        // A failed answer must not be saved, or a later run would take it for the car's record.
        QVERIFY(!QFile::exists(recordPath(kDemoVin)));
    }

    void recallsOfflineWithoutTheirCacheFailButKeepTheRecord() {
        // Saves the record while online but not the recalls, so the offline run below has half of
        // what it needs.
        QEM_VERIFY_EXIT(runDiag({"vehicle", kDemoVin}), 0);
        m_server.setRefusing(true);
        const auto run = runDiag({"vehicle", kDemoVin, "--recalls"});
        QEM_VERIFY_EXIT(run, 1);
        const json result = run.json();
        QEM_COMPARE_JSON(result["title"], json("CHEVROLET Silverado 1500 2016 LT"));
        // Null means asked for but not obtained, which a script can tell from a car without
        // recalls (an empty list) and from recalls not asked for (no key).
        QEM_COMPARE_JSON(result["recalls"], json(nullptr));
        QEM_COMPARE_JSON(result["bulletins"], json(nullptr));
        QCOMPARE(run.errText(),
                 QStringLiteral(
                     "Impossible de récupérer les rappels et bulletins : pas de connexion Internet.\n"));
        QVERIFY(!QFile::exists(recallsCachePath()));
    }

    void aVinNotInTheDatabaseIsSaidAndNotSaved() {
        const QString vin = QStringLiteral("VF1AAAAA000000000");
        const auto run = runDiag({"vehicle", vin, "--recalls", "--lang", "en"});
        // The exit code is 1, yet the JSON is printed, because the service did answer and its note
        // may help.
        QEM_VERIFY_EXIT(run, 1);
        const json result = run.json();
        QVERIFY2(!result.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(result["title"], json(nullptr));
        QEM_COMPARE_JSON(result["fields"], json::array());
        // rfind() limited to position 0 tests that the note starts with this text; what follows is
        // left open.
        QVERIFY(result["note"].get<std::string>().rfind("1 - Check Digit", 0) == 0);
        QVERIFY(!result["record"].contains("Make"));
        QVERIFY(!result.contains("recalls")); // no make, model and year to ask about
        QVERIFY2(run.errText().startsWith(
                     QStringLiteral("This VIN is not in the US database (vehicle not built for the US "
                                    "market?).\nvPIC note: 1 - Check Digit")),
                 qPrintable(run.errText()));
        // Nothing is kept for an unknown VIN, so a later run asks again.
        QVERIFY(!QFile::exists(recordPath(vin)));
        // The one request is the decoding; --recalls added none.
        QCOMPARE(requestCount(), 1);
    }

    // The staff see the shop's record; a customer, what the customer's screens
    // show: whether the shop tuned the car, nothing of its record.
    void theShopSaysWhetherItTunedTheCar_data() {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QString>("vin");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("shop");
        QTest::newRow("staff: tuned, not in the US database")
            << true << "VF1AAAAA000000000" << 1
            << QByteArray(R"({"tuned":true,"label":"Mégane RS","tune":"E85","mode":"atelier","owner":"Jean",)"
                          R"("tunedAt":"2024-05-03"})");
        QTest::newRow("staff: tuned, with only a tune recorded")
            << true << "1G1ZC5EU7CF214386" << 0
            << QByteArray(
                   R"({"tuned":true,"label":null,"tune":"E85","mode":null,"owner":null,"tunedAt":null})");
        QTest::newRow("staff: not one of the shop's")
            << true << "1QEME85DEMO000085" << 0 << QByteArray(R"({"tuned":false})");
        QTest::newRow("customer: tuned, nothing of the record")
            << false << "VF1AAAAA000000000" << 1 << QByteArray(R"({"tuned":true})");
        QTest::newRow("customer: not one of the shop's")
            << false << "1QEME85DEMO000085" << 0 << QByteArray(R"({"tuned":false})");
    }
    void theShopSaysWhetherItTunedTheCar() {
        QFETCH(bool, staff);
        QFETCH(QString, vin);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, shop);
        const auto login = runDiag(
            {"account", "login", "--email", QString::fromStdString(staff ? qem_test::kBob : qem_test::kAlice),
             "--password-stdin"},
            QByteArray::fromStdString(staff ? qem_test::kBobPassword : qem_test::kAlicePassword) + "\n");
        QEM_VERIFY_EXIT(login, 0);
        const auto run = runDiag({"vehicle", vin, "--shop"});
        QEM_VERIFY_EXIT(run, exitCode);
        const json result = run.json();
        QVERIFY2(!result.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(result["shop"], json::parse(shop.toStdString()));
        QEM_COMPARE_JSON(result["vin"], json(vin.toStdString()));
        if (!staff)
            for (const char* secret : {"Jean", "Mégane", "2024-05-03"})
                QVERIFY2(!run.out.contains(secret), secret);
    }

    void theShopNeedsAnAccount() {
        const auto run = runDiag({"vehicle", kDemoVin, "--shop", "--lang", "en"});
        // Asking the shop while signed out counts as a failure, but the decoded record is still
        // printed, with "shop" null.
        QEM_VERIFY_EXIT(run, 1);
        const json result = run.json();
        QEM_COMPARE_JSON(result["title"], json("CHEVROLET Silverado 1500 2016 LT"));
        QEM_COMPARE_JSON(result["shop"], json(nullptr));
        // Only the start is fixed; the reason that follows the colon is left open.
        QVERIFY2(run.errText().startsWith(QStringLiteral("Unable to ask the QEM database: ")),
                 qPrintable(run.errText()));
        // Without --shop nothing is asked and nothing is said about it.
        const auto plain = runDiag({"vehicle", kDemoVin});
        QEM_VERIFY_EXIT(plain, 0);
        QVERIFY(!plain.json().contains("shop"));
    }
};

QEM_TEST_MAIN(TestQemDiagVehicle)
#include "test_qem_diag_vehicle.moc"
