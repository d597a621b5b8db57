// The shop's record of the cars it tuned, against the local backend: the
// status question and its answers, stale answers, the staff's flagging and
// its refusals.

#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "core/texts.h"
#include "json_compare.h"
#include "test_main.h"
#include "vehicle/tuned_vehicles.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using qem_backend::Fault;
using qem_backend::json;
using qem_backend::LocalBackend;
using qem_backend::Reply;
using namespace std::chrono_literals;

namespace {

const QString kVin = QStringLiteral("1G1ZC5EU7CF214386");
const std::string kStaff = "atelier@qem.test";
const std::string kCustomer = "client@qem.test";
const std::string kStatusPath = "/rest/v1/rpc/qem_vehicle_status";
const std::string kFlagPath = "/rest/v1/rpc/flag_qem_vehicle";

// An engine with a standard entry (no label, a CVN) and a GM block without CVN;
// a transmission with a standard entry only.
QList<ModuleCalibration> twoModules() {
    return {{QStringLiteral("Engine"),
             {{QString(), QStringLiteral("12654321"), QStringLiteral("A1B2C3D4")}},
             {{QStringLiteral("OS"), QStringLiteral("12636158"), std::nullopt}}},
            {QStringLiteral("Transmission"),
             {{QString(), QStringLiteral("24259876"), QStringLiteral("5E6F7A8B")}},
             {}}};
}

json twoModulesJson() {
    return json::parse(R"([{"module":"Engine","obd":[{"calId":"12654321","cvn":"A1B2C3D4"}],)"
                       R"("gm":[{"label":"OS","calId":"12636158"}]},)"
                       R"({"module":"Transmission","obd":[{"calId":"24259876","cvn":"5E6F7A8B"}]}])");
}

std::vector<ordered_json> eventsNamed(const Telemetry& telemetry, const char* name) {
    std::vector<ordered_json> found;
    for (const auto& record : telemetry.queuedEvents())
        if (record["event"] == name)
            found.push_back(record.value("data", ordered_json()));
    return found;
}

struct Fixture {
    Telemetry telemetry;
    BackendClient client{qem_test::shortBackendOptions()};
    qem_test::TestAccount account;
    std::optional<QString> vin = kVin;
    QList<ModuleCalibration> calibrations = twoModules();
    std::unique_ptr<TunedVehicles> tuned;

    explicit Fixture(LocalBackend& backend) {
        client.configure(qem_test::cloudConfigOf(backend), QStringLiteral("install-1"));
        client.setAccountTokens(&account);
        tuned = std::make_unique<TunedVehicles>(
            client, telemetry, [this] { return vin; }, [this] { return calibrations; },
            [] { return QDate(2025, 3, 7); });
    }
};

} // namespace

class TestTunedVehicles : public QObject {
    Q_OBJECT

    LocalBackend m_backend;

    std::vector<qem_backend::RpcCall> callsTo(const std::string& fn) const {
        std::vector<qem_backend::RpcCall> found;
        for (const auto& call : m_backend.rpcCalls())
            if (call.fn == fn)
                found.push_back(call);
        return found;
    }

    // Requests answered by a fault are not recorded as calls: count what was sent.
    std::size_t requestsTo(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : m_backend.requests())
            count += request.path == path;
        return count;
    }

    void flagInBackend(const json& calibration) {
        m_backend.setTunedVehicle(kVin.toStdString(), {{"label", "Camaro"},
                                                       {"owner_name", "Jean"},
                                                       {"tune", "E85"},
                                                       {"mode", "atelier"},
                                                       {"tuned_at", "2024-05-03"},
                                                       {"calibration", calibration}});
    }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kStaff, "Staff-passw0rd!", "Atelier", "", true, true});
        m_backend.addUser({{}, kCustomer, "Client-passw0rd!", "Client", "", false, true});
    }

    void init() {
        applyLanguage(QStringLiteral("en"));
        m_backend.setRefusing(false);
        m_backend.clearFaults();
        m_backend.clearRequests();
        m_backend.withState([](qem_backend::State& state) {
            state.rpcCalls.clear();
            state.rpcReplies.clear();
            return 0;
        });
        m_backend.clearTunedVehicles();
    }

    void statusQuestionCarriesTheVinAndTheCalibrationRead() {
        Fixture f(m_backend);
        f.account.signIn(m_backend, kCustomer);
        qem_test::await(f.tuned->refreshTunedStatus());
        const auto calls = callsTo("qem_vehicle_status");
        QCOMPARE(calls.size(), std::size_t(1));
        const json& p = calls[0].body["p"];
        QCOMPARE(QString::fromStdString(p["vin"].get<std::string>()), kVin);
        QEM_COMPARE_JSON(p["calibration"], twoModulesJson());
        QVERIFY(p.contains("install_id") && p.contains("app_version") && p.contains("platform"));
        // Not flagged: nothing to show, nothing to tell.
        QVERIFY(!f.tuned->status());
        QVERIFY(eventsNamed(f.telemetry, "vehicule_qem").empty());
    }

    void answerBecomesTheStatus_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("event"); // the event's "carto_identique", or empty: no event
        QTest::newRow("flagged, matching")
            << R"({"qem":true,"cal_match":true,"tune":"E85"})" << true << "true";
        QTest::newRow("flagged, differing") << R"({"qem":true,"cal_match":false})" << true << "false";
        QTest::newRow("flagged, not compared") << R"({"qem":true})" << true << "null";
        QTest::newRow("not flagged") << R"({"qem":false})" << false << "";
        QTest::newRow("a list") << R"([{"qem":true}])" << false << "";
        QTest::newRow("empty answer") << "" << false << "";
    }
    void answerBecomesTheStatus() {
        QFETCH(QString, reply);
        QFETCH(bool, kept);
        QFETCH(QString, event);
        m_backend.setRpcReply("qem_vehicle_status",
                              reply.isEmpty() ? Reply::empty(204) : Reply{200, reply.toStdString()});
        Fixture f(m_backend);
        f.account.signIn(m_backend, kStaff);
        QSignalSpy changed(f.tuned.get(), &TunedVehicles::changed);
        qem_test::await(f.tuned->refreshTunedStatus());
        QCOMPARE(f.tuned->status().has_value(), kept);
        if (kept)
            QEM_COMPARE_JSON(f.tuned->status()->reply, json::parse(reply.toStdString()));
        QCOMPARE(changed.size(), 1);
        const auto events = eventsNamed(f.telemetry, "vehicule_qem");
        QCOMPARE(events.size(), std::size_t(event.isEmpty() ? 0 : 1));
        if (!event.isEmpty())
            QEM_COMPARE_JSON(events[0], json::parse(R"({"vin":")" + kVin.toStdString() +
                                                    R"(","carto_identique":)" + event.toStdString() + "}"));
    }

    void matchIsDecidedByTheBackend_data() {
        QTest::addColumn<bool>("sameCalibration");
        QTest::addColumn<bool>("staff");
        QTest::newRow("same Cal ID / CVN") << true << false;
        QTest::newRow("another CVN") << false << false;
        QTest::newRow("same Cal ID / CVN, staff") << true << true;
        QTest::newRow("another CVN, staff") << false << true;
    }
    void matchIsDecidedByTheBackend() {
        QFETCH(bool, sameCalibration);
        QFETCH(bool, staff);
        json reference = twoModulesJson();
        // Module names follow the reader's language: only the identities count.
        reference[0]["module"] = "Moteur";
        if (!sameCalibration)
            reference[1]["obd"][0]["cvn"] = "DEADBEEF";
        flagInBackend(reference);
        Fixture f(m_backend);
        f.account.signIn(m_backend, staff ? kStaff : kCustomer);
        qem_test::await(f.tuned->refreshTunedStatus());
        QVERIFY(f.tuned->status());
        QCOMPARE(f.tuned->status()->calibrationMatches(), std::optional(sameCalibration));
        // The record (label, owner...) is the shop's: a customer gets none of it.
        QCOMPARE(f.tuned->status()->text("label"), staff ? QStringLiteral("Camaro") : QString());
        QCOMPARE(f.tuned->status()->text("owner_name"), staff ? QStringLiteral("Jean") : QString());
    }

    void nothingIsAskedWithoutAFullVinOrAnAccount_data() {
        QTest::addColumn<std::optional<QString>>("vin");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("no VIN") << std::optional<QString>() << true;
        QTest::newRow("16 characters") << std::optional(kVin.left(16)) << true;
        QTest::newRow("signed out") << std::optional(kVin) << false;
    }
    void nothingIsAskedWithoutAFullVinOrAnAccount() {
        QFETCH(std::optional<QString>, vin);
        QFETCH(bool, signedIn);
        Fixture f(m_backend);
        if (signedIn)
            f.account.signIn(m_backend, kStaff);
        f.vin = vin;
        f.tuned->setStatus(TunedVehicleStatus::fromReply(json{{"qem", true}}));
        qem_test::await(f.tuned->refreshTunedStatus());
        QVERIFY(m_backend.rpcCalls().empty());
        QVERIFY(f.tuned->status());
    }

    void lateAnswerIsDropped_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another car connected") << "vin";
        QTest::newRow("the same car connected again") << "clear";
        QTest::newRow("a newer question answered first") << "question";
    }
    void lateAnswerIsDropped() {
        QFETCH(QString, meanwhile);
        flagInBackend(twoModulesJson());
        // The first question's answer comes late and says the calibration differs.
        Fault late = Fault::answer(200, R"({"qem":true,"cal_match":false})");
        late.delay = 400ms;
        late.times = 1;
        m_backend.setFault(kStatusPath, late);
        Fixture f(m_backend);
        f.account.signIn(m_backend, kStaff);
        QCoro::Task<> first = f.tuned->refreshTunedStatus();
        QTest::qWait(100);
        if (meanwhile == QLatin1String("vin")) {
            f.vin = QStringLiteral("1QEME85DEMO000085");
        } else if (meanwhile == QLatin1String("clear")) {
            f.tuned->clear();
        } else {
            qem_test::await(f.tuned->refreshTunedStatus());
            QCOMPARE(f.tuned->status()->calibrationMatches(), std::optional(true));
        }
        qem_test::await(std::move(first));
        QCOMPARE(requestsTo(kStatusPath), std::size_t(meanwhile == QLatin1String("question") ? 2 : 1));
        if (meanwhile == QLatin1String("question")) {
            QCOMPARE(f.tuned->status()->calibrationMatches(), std::optional(true));
            QCOMPARE(eventsNamed(f.telemetry, "vehicule_qem").size(), std::size_t(1));
        } else {
            QVERIFY(!f.tuned->status());
            QVERIFY(eventsNamed(f.telemetry, "vehicule_qem").empty());
        }
    }

    void destroyedWhileWaitingIsSafe() {
        Fault late;
        late.delay = 300ms;
        m_backend.setFault(kStatusPath, late);
        m_backend.setFault(kFlagPath, late);
        Fixture f(m_backend);
        f.account.signIn(m_backend, kStaff);
        QCoro::Task<> refresh = f.tuned->refreshTunedStatus();
        QCoro::Task<> flag = f.tuned->flagTunedVehicle(QStringLiteral("Camaro"), QStringLiteral("atelier"),
                                                       {}, {}, QStringLiteral("E85"));
        QTest::qWait(50);
        f.tuned.reset();
        qem_test::await(std::move(refresh));
        qem_test::await(std::move(flag));
        QCOMPARE(callsTo("flag_qem_vehicle").size(), std::size_t(1));
        // Nothing follows the flag once the object is gone: no event, no second question.
        QVERIFY(eventsNamed(f.telemetry, "marquage_vehicule_qem").empty());
        QCOMPARE(requestsTo(kStatusPath), std::size_t(1));
    }

    void flagSendsTheRecordThenShowsIt_data() {
        QTest::addColumn<bool>("calibrationRead");
        QTest::newRow("calibration read") << true;
        QTest::newRow("no calibration read") << false;
    }
    void flagSendsTheRecordThenShowsIt() {
        QFETCH(bool, calibrationRead);
        Fixture f(m_backend);
        f.account.signIn(m_backend, kStaff);
        if (!calibrationRead)
            f.calibrations.clear();
        qem_test::await(f.tuned->flagTunedVehicle(
            QStringLiteral("Camaro ZL1 2018"), QStringLiteral("distance"), QStringLiteral("cale 2"),
            QStringLiteral("Jean Dupont"), QStringLiteral("E85 stage 1")));
        const auto flags = callsTo("flag_qem_vehicle");
        QCOMPARE(flags.size(), std::size_t(1));
        json expected{
            {"vin", kVin.toStdString()}, {"label", "Camaro ZL1 2018"}, {"owner_name", "Jean Dupont"},
            {"tune", "E85 stage 1"},     {"note", "cale 2"},           {"mode", "distance"},
            {"tuned_at", "2025-03-07"}};
        if (calibrationRead)
            expected["calibration"] = twoModulesJson();
        json sent = flags[0].body["p"];
        // The call's own id comes last.
        QCOMPARE(QString::fromStdString(std::prev(sent.end()).key()), QStringLiteral("request_id"));
        for (const char* member : {"install_id", "app_version", "platform", "request_id"})
            sent.erase(member);
        QEM_COMPARE_JSON(sent, expected);
        QCOMPARE(eventsNamed(f.telemetry, "marquage_vehicule_qem").size(), std::size_t(1));
        QEM_COMPARE_JSON(eventsNamed(f.telemetry, "marquage_vehicule_qem")[0],
                         json({{"vin", kVin.toStdString()}}));

        // The status is asked again at once: the car now shows as flagged.
        QCOMPARE(callsTo("qem_vehicle_status").size(), std::size_t(1));
        QVERIFY(f.tuned->status());
        QCOMPARE(f.tuned->status()->text("tune"), QStringLiteral("E85 stage 1"));
        QCOMPARE(f.tuned->status()->text("mode"), QStringLiteral("distance"));
        QCOMPARE(f.tuned->status()->tunedAt(), std::optional(QDate(2025, 3, 7)));
        // Without a reference yet, nothing was compared.
        QCOMPARE(f.tuned->status()->calibrationMatches(),
                 calibrationRead ? std::optional(true) : std::optional<bool>());
    }

    void flagRefusalSaysWhy_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        // The server's message, not its raw JSON.
        const QString body = QStringLiteral("403 permission denied: QEM staff only");
        QTest::newRow("customer, en")
            << "en"
            << "customer" << QStringLiteral("Refused by the QEM database (QEM staff only): ") + body;
        QTest::newRow("customer, fr")
            << "fr"
            << "customer" << QStringLiteral("Refusé par la base QEM (réservé à l'équipe QEM) : ") + body;
        QTest::newRow("offline, en") << "en"
                                     << "offline"
                                     << "No Internet connection.";
        QTest::newRow("offline, fr") << "fr"
                                     << "offline"
                                     << "Pas de connexion Internet.";
        QTest::newRow("signed out, en") << "en"
                                        << "signed out"
                                        << "not connected to the QEM database";
        QTest::newRow("signed out, fr") << "fr"
                                        << "signed out"
                                        << "non connecté à la base QEM";
        QTest::newRow("session expired, en") << "en"
                                             << "expired"
                                             << "session expired";
        QTest::newRow("session expired, fr") << "fr"
                                             << "expired"
                                             << "session expirée";
        QTest::newRow("no VIN, en") << "en"
                                    << "no VIN"
                                    << "no VIN read on this vehicle";
        QTest::newRow("no VIN, fr") << "fr"
                                    << "no VIN"
                                    << "aucun VIN lu sur ce véhicule";
    }
    void flagRefusalSaysWhy() {
        QFETCH(QString, language);
        QFETCH(QString, situation);
        QFETCH(QString, message);
        applyLanguage(language);
        Fixture f(m_backend);
        f.account.signIn(m_backend, situation == QLatin1String("customer") ? kCustomer : kStaff);
        if (situation == QLatin1String("offline"))
            m_backend.setRefusing(true);
        else if (situation == QLatin1String("signed out"))
            f.account.signOut();
        else if (situation == QLatin1String("expired"))
            f.account.tokenFailure = BackendFailure::sessionExpired;
        else if (situation == QLatin1String("no VIN"))
            f.vin.reset();
        QCOMPARE(qem_test::failureOf<AppError>(f.tuned->flagTunedVehicle(
                     QStringLiteral("Camaro"), QStringLiteral("atelier"), {}, {}, QStringLiteral("E85"))),
                 message);
        QVERIFY(eventsNamed(f.telemetry, "marquage_vehicule_qem").empty());
        QVERIFY(callsTo("qem_vehicle_status").empty());
        QCOMPARE(m_backend.sql("select count(*)::text from public.qem_vehicles").at(0).at(0), "0");
    }
};

QEM_TEST_MAIN(TestTunedVehicles)
#include "test_tuned_vehicles.moc"
