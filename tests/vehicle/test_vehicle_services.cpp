// VIN decoding and recalls against the local server speaking the vPIC and
// NHTSA API shapes: requests, record files, the 7-day cache, failures.

#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "cloud/backend_error.h"
#include "core/texts.h"
#include "json_compare.h"
#include "local_backend.h"
#include "test_files.h"
#include "test_main.h"
#include "vehicle/recalls_service.h"
#include "vehicle/vehicle_info_store.h"
#include "vehicle_services.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using qem_backend::Fault;
using qem_backend::json;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {

const QString kVin = QStringLiteral("1FTEW1EP5JFA12345");

json fordResult() {
    return {{"ABS", ""},
            {"BodyClass", "Pickup"},
            {"DisplacementL", "3.5"},
            {"ErrorCode", "0"},
            {"ErrorText", "0 - VIN decoded clean. Check Digit (9th position) is correct"},
            {"Make", "FORD"},
            {"Model", "F-150"},
            {"ModelYear", "2018"},
            {"Series", "Not Applicable"},
            {"Trim", " "},
            {"Turbo", "Yes "},
            {"VIN", kVin.toStdString()}};
}

// 60,000 nested arrays: what a recursive copy or write of a JSON value cannot survive.
std::string deepJson() {
    return std::string(60000, '[') + std::string(60000, ']');
}

QString recordPath(const QString& vin) {
    return qem_test::dataFilePath(QStringLiteral("Vehicules/") + vin + QStringLiteral(".json"));
}

} // namespace

class TestVehicleServices : public QObject {
    Q_OBJECT

    LocalBackend m_server;
    BackendClient* m_client = nullptr;
    std::optional<QString> m_currentVin;
    QDateTime m_now;

    int requestsTo(const std::string& prefix) const {
        int count = 0;
        for (const auto& request : m_server.requests())
            count += request.path.rfind(prefix, 0) == 0;
        return count;
    }

    VehicleInfoStore* newStore() {
        return new VehicleInfoStore(
            *m_client, [this] { return m_currentVin; }, {}, this);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.start());
        qem_test::useLocalVehicleServices(m_server);
        // A configured address may end with a slash.
        qputenv("QEM_NHTSA_URL", QByteArray::fromStdString(m_server.url() + "/"));
        m_client = new BackendClient(qem_test::shortBackendOptions(), this);
    }

    void init() {
        applyLanguage(QStringLiteral("en"));
        qem_test::clearDataFolder();
        qem_test::resetVehicleServices(m_server);
        m_server.withState([](qem_backend::State& state) {
            state.vehicles.vins[kVin.toStdString()] = fordResult();
            return 0;
        });
        m_currentVin = kVin;
        m_now = QDateTime::currentDateTimeUtc();
    }

    void decodeAsksOnceThenReadsTheRecordFile() {
        VehicleInfoStore* store = newStore();
        const VehicleInfo info = qem_test::await(store->decodeVin(kVin));
        QCOMPARE(info.title(), QStringLiteral("FORD F-150 2018"));
        QVERIFY(!info.value(QStringLiteral("Series")) && !info.value(QStringLiteral("Trim")));
        QCOMPARE(info.valueOrEmpty(QStringLiteral("Turbo")), QStringLiteral("Yes"));
        QVERIFY(!info.decodeNote());
        QEM_COMPARE_JSON(json::parse(qem_test::readFile(recordPath(kVin)).toStdString()), info.toJson());

        m_server.setRefusing(true);
        QCOMPARE(qem_test::await(store->decodeVin(kVin)), info);
        QCOMPARE(requestsTo("/api/vehicles/DecodeVinValues/"), 1);
    }

    void emptyResultIsNotSavedAndAskedAgain() {
        const std::string vin = "2C3CDXBG0EH100000";
        m_server.withState(
            [&vin](qem_backend::State& state) { return state.vehicles.vins[vin] = json::array(); });
        VehicleInfoStore* store = newStore();
        QVERIFY(qem_test::await(store->decodeVin(QString::fromStdString(vin))).isEmpty());
        QVERIFY(qem_test::await(store->decodeVin(QString::fromStdString(vin))).isEmpty());
        QCOMPARE(requestsTo("/api/vehicles/DecodeVinValues/"), 2);
        QVERIFY(!QFile::exists(recordPath(QString::fromStdString(vin))));
    }

    void unknownVinIsEmptyWithTheServicesNote() {
        const VehicleInfo info = qem_test::await(newStore()->decodeVin(QStringLiteral("VF1AAAAA000000000")));
        QVERIFY(info.isEmpty());
        QVERIFY(info.decodeNote().value_or(QString()).startsWith(QLatin1String("1 - Check Digit")));
        QVERIFY(!QFile::exists(recordPath(QStringLiteral("VF1AAAAA000000000"))));
    }

    void damagedRecordIsReplacedByAFreshDecode() {
        qem_test::writeFile(recordPath(kVin), "{\"Make\": \"FO");
        QCOMPARE(qem_test::await(newStore()->decodeVin(kVin)).make(), QStringLiteral("FORD"));
        QCOMPARE(requestsTo("/api/vehicles/DecodeVinValues/"), 1);
        QVERIFY(qem_test::readFile(recordPath(kVin)).contains("F-150"));
    }

    // A record file that parses but holds no car, or that the JSON reader
    // refuses, is no record: the car is decoded again and the file replaced.
    void recordThatHoldsNoCarIsDecodedAgain_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("values that say nothing")
            << QByteArray("{\"Make\": \" \", \"Model\": \"Not Applicable\"}");
        QTest::newRow("an array") << QByteArray("[1, 2]");
        QTest::newRow("nested 60,000 deep")
            << QByteArray("{\"Make\": " + QByteArray(60000, '[') + QByteArray(60000, ']') + "}");
    }
    void recordThatHoldsNoCarIsDecodedAgain() {
        QFETCH(QByteArray, content);
        qem_test::writeFile(recordPath(kVin), content);
        QCOMPARE(qem_test::await(newStore()->decodeVin(kVin)).make(), QStringLiteral("FORD"));
        QCOMPARE(requestsTo("/api/vehicles/DecodeVinValues/"), 1);
        QVERIFY(qem_test::readFile(recordPath(kVin)).contains("F-150"));
    }

    void recordThatCannotBeWrittenDoesNotFailTheDecode() {
        // A folder where the file should go: the save fails.
        QVERIFY(QDir().mkpath(recordPath(kVin)));
        QCOMPARE(qem_test::await(newStore()->decodeVin(kVin)).model(), QStringLiteral("F-150"));
    }

    void vinOutsideTheVinAlphabetIsEncodedAndNeverAFile() {
        const QString odd = QStringLiteral("../../x?y#z");
        QVERIFY(qem_test::await(newStore()->decodeVin(odd)).isEmpty());
        const auto requests = m_server.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].target,
                 std::string("/api/vehicles/DecodeVinValues/..%2F..%2Fx%3Fy%23z?format=json"));
        QVERIFY(!QDir(qem_test::dataFolderPath()).exists(QStringLiteral("x?y#z.json")));
    }

    void failuresSayWhatWentWrong() {
        m_server.setRefusing(true);
        QCOMPARE(qem_test::failureOf<NetworkError>(newStore()->decodeVin(kVin)),
                 QStringLiteral("no Internet connection"));
        m_server.setRefusing(false);
        m_server.setFault("/api/vehicles/DecodeVinValues/" + kVin.toStdString(), Fault::answer(503, "{}"));
        applyLanguage(QStringLiteral("fr"));
        QCOMPARE(qem_test::failureOf<NetworkError>(newStore()->decodeVin(kVin)),
                 QStringLiteral("réponse 503"));
    }

    // A decoder's reply or a recalls cache nested too deep for the JSON
    // reader: the reply is unreadable, the cache is asked for again.
    void repliesAndCachesNestedTooDeep() {
        m_server.setFault("/api/vehicles/DecodeVinValues/" + kVin.toStdString(),
                          Fault::answer(200, "{\"Results\":[" + deepJson() + "]}"));
        QCOMPARE(qem_test::failureOf<NetworkError>(newStore()->decodeVin(kVin)),
                 QStringLiteral("unreadable response"));
        m_server.clearFaults();

        RecallsBulletins recalls(*m_client, [this] { return m_now; });
        const QString make = QStringLiteral("CHEVROLET"), model = QStringLiteral("Silverado 1500"),
                      year = QStringLiteral("2016");
        const RecallsAndBulletins fetched =
            qem_test::await(recalls.fetchRecallsAndBulletins(make, model, year, false));
        const QString path = RecallsBulletins::cachePath(make, model, year);
        qem_test::writeFile(path, QByteArray::fromStdString("{\"recalls\":" + deepJson() + "}"));
        m_server.clearRequests();
        QCOMPARE(qem_test::await(recalls.fetchRecallsAndBulletins(make, model, year, false)), fetched);
        QVERIFY(requestsTo("/") > 0);
    }

    void currentVinMustHaveSeventeenCharacters_data() {
        QTest::addColumn<std::optional<QString>>("vin");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("16 characters") << std::optional<QString>(kVin.left(16));
    }
    void currentVinMustHaveSeventeenCharacters() {
        QFETCH(std::optional<QString>, vin);
        m_currentVin = vin;
        QCOMPARE(qem_test::failureOf<AppError>(newStore()->vehicleInfoForCurrentVin()),
                 QStringLiteral("VIN not read"));
        QVERIFY(m_server.requests().empty());
    }

    void currentRecordIsKeptForThatCarOnly() {
        VehicleInfoStore* store = newStore();
        QSignalSpy changed(store, &VehicleInfoStore::changed);
        QCOMPARE(qem_test::await(store->vehicleInfoForCurrentVin()).make(), QStringLiteral("FORD"));
        QCOMPARE(store->current()->make(), QStringLiteral("FORD"));
        QCOMPARE(changed.size(), 1);
        QFile::remove(recordPath(kVin));
        // Asked again (the details dialog after the connection), it answers
        // from the record and keeps it for the VinBar and the logs.
        QCOMPARE(qem_test::await(store->vehicleInfoForCurrentVin()).make(), QStringLiteral("FORD"));
        QCOMPARE(store->current()->make(), QStringLiteral("FORD"));
        QCOMPARE(requestsTo("/api/vehicles/DecodeVinValues/"), 1);

        // Another car connects while the record of the first is on its way.
        store->clear();
        Fault slow;
        slow.delay = 200ms;
        m_server.setFault("*", slow);
        QFile::remove(recordPath(kVin));
        QTimer::singleShot(50, this, [this] { m_currentVin = QStringLiteral("1QEME85DEMO000085"); });
        QCOMPARE(qem_test::await(store->vehicleInfoForCurrentVin()).make(), QStringLiteral("FORD"));
        QVERIFY(!store->current());
    }

    void recallsAndBulletinsOfTheCar() {
        RecallsBulletins recalls(*m_client, [this] { return m_now; });
        const RecallsAndBulletins data = qem_test::await(recalls.fetchRecallsAndBulletins(
            QStringLiteral("CHEVROLET"), QStringLiteral("Silverado 1500"), QStringLiteral("2016"), false));
        QCOMPARE(data.recalls.size(), 2);
        QCOMPARE(data.recalls[1].component, QStringLiteral("FUEL SYSTEM, GASOLINE:DELIVERY:FUEL PUMP"));
        QList<qint64> ids;
        for (const BulletinRecord& bulletin : data.bulletins)
            ids << bulletin.nhtsaId;
        // Newest first, the undated one last.
        QCOMPARE(ids, (QList<qint64>{10170121, 10158873, 10092455, 10050712}));
        const BulletinGroups groups = groupBulletins(data.bulletins, {}, {"P0174"});
        QCOMPARE(groups.linked.size(), 1);
        QCOMPARE(groups.linked[0].number, QStringLiteral("18-NA-116"));
        // Make, model and year go as query components.
        bool spaceEncoded = false;
        for (const auto& request : m_server.requests())
            spaceEncoded |= request.target.find("model=Silverado+1500&modelYear=2016") != std::string::npos;
        QVERIFY(spaceEncoded);
        QVERIFY(QFile::exists(
            qem_test::dataFilePath(QStringLiteral("Vehicules/nhtsa_CHEVROLET_SILVERADO-1500_2016.json"))));
    }

    void cacheServesForSevenDaysByFileTime() {
        RecallsBulletins recalls(*m_client, [this] { return m_now; });
        const QString make = QStringLiteral("CHEVROLET"), model = QStringLiteral("Silverado 1500"),
                      year = QStringLiteral("2016");
        const RecallsAndBulletins first =
            qem_test::await(recalls.fetchRecallsAndBulletins(make, model, year, false));
        m_server.setRefusing(true);
        m_now = m_now.addDays(6);
        QCOMPARE(qem_test::await(recalls.fetchRecallsAndBulletins(make, model, year, false)), first);
        // A forced reload asks, and its failure leaves the cache as it was.
        const QString path = RecallsBulletins::cachePath(make, model, year);
        const QByteArray cached = qem_test::readFile(path);
        QCOMPARE(qem_test::failureOf<NetworkError>(recalls.fetchRecallsAndBulletins(make, model, year, true)),
                 QStringLiteral("no Internet connection"));
        QCOMPARE(qem_test::readFile(path), cached);
        // Seven whole days after the file was written, it is asked again.
        m_now = QFileInfo(path).lastModified().addDays(7);
        QCOMPARE(
            qem_test::failureOf<NetworkError>(recalls.fetchRecallsAndBulletins(make, model, year, false)),
            QStringLiteral("no Internet connection"));
        // A file made earlier counts by its own time.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(m_now.addDays(-1), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(qem_test::await(recalls.fetchRecallsAndBulletins(make, model, year, false)), first);
    }

    void failedBulletinsRequestWritesNothing() {
        RecallsBulletins recalls(*m_client, [this] { return m_now; });
        m_server.setFault("/vehicles/byYmmt", Fault::answer(500, "{}"));
        QCOMPARE(qem_test::failureOf<NetworkError>(recalls.fetchRecallsAndBulletins(
                     QStringLiteral("CHEVROLET"), QStringLiteral("Silverado 1500"), QStringLiteral("2016"),
                     false)),
                 QStringLiteral("response 500"));
        QVERIFY(!QDir(qem_test::dataFilePath(QStringLiteral("Vehicules")))
                     .exists(QStringLiteral("nhtsa_CHEVROLET_SILVERADO-1500_2016.json")));
    }

    void bulletinDocument() {
        RecallsBulletins recalls(*m_client);
        QCOMPARE(qem_test::await(recalls.findBulletinDocument(10158873)).value_or(QString()),
                 QStringLiteral("https://static.nhtsa.gov/odi/tsbs/2018/MC-10158873-0001.pdf"));
        QVERIFY(!qem_test::await(recalls.findBulletinDocument(10050712)));
    }
};

QEM_TEST_MAIN(TestVehicleServices)
#include "test_vehicle_services.moc"
