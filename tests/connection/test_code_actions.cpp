#include "await.h"
#include "cloud/account_session.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/live_link.h"
#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "shell/app_controller.h"
#include "sim_process.h"
#include "telemetry_events.h"
#include "test_main.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

// An engine module with a stored and a pending code and the frame of the
// stored one; the transmission module reports a network code.
const QByteArray kCar = R"({"protocol": "6", "ecus": [
    {"id": "7E8", "stored_dtcs": ["P0174"], "pending_dtcs": ["P0300"], "mil": true,
     "freeze_frame": {"dtc": "P0174", "pids": {"0C": "0C80", "0D": "00", "05": "7B"}},
     "clear_codes": %CLEAR%},
    {"id": "7EA", "stored_dtcs": ["U0100"], "clear_codes": %CLEAR%}]})";

struct Report {
    QString function;
    json members;
};

} // namespace

// The controller's code reading and clearing over a real link to the simulator.
class TestCodeActions : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    std::unique_ptr<qem_test::SimProcess> m_sim;
    std::unique_ptr<AppController> m_controller;
    std::vector<Report> m_reports;

    // A controller whose link is a live link on the simulator, initialised.
    void connect(bool clearAccepted, const QString& vin) {
        m_sim = std::make_unique<qem_test::SimProcess>(QStringLiteral(ELM327_SIM_PATH));
        QByteArray car = kCar;
        car.replace("%CLEAR%", clearAccepted ? "true" : "false");
        QVERIFY2(m_sim->startWithJson(car), qPrintable(m_sim->errorString()));
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM3"), m_sim->slavePath())}));

        SerialLink::Timings timings;
        timings.probeWake = 20ms;
        auto serial = std::make_unique<SerialLink>(QStringLiteral("COM3"), std::nullopt, timings);
        qem_test::await(serial->connect());
        ObdSession::Timings sessionTimings;
        sessionTimings.afterReset = 10ms;
        auto link = std::make_unique<LiveLink>(std::move(serial), sessionTimings);
        qem_test::await(link->session().initialise());

        m_controller = std::make_unique<AppController>();
        qem_test::await(m_controller->waitInitialised());
        m_controller->telemetry().setReportSender([this](const QString& function, const json& members) {
            m_reports.push_back({function, members});
        });
        m_controller->connection().setVehicleIdentity(vin.isEmpty() ? std::nullopt : std::optional(vin), {});
        m_controller->connection().setLink(std::move(link));
    }

private slots:
    void init() {
        applyLanguage(QStringLiteral("fr"));
        m_reports.clear();
    }

    void cleanup() {
        m_controller.reset();
        QTRY_COMPARE(m_ports.openCount(), 0); // the retired link closes its port
        m_sim.reset();
    }

    void readingStoresScanFrameAndReportsThem() {
        connect(true, QStringLiteral("1G1ZC5EU7CF214386"));
        QSignalSpy changed(&m_controller->changes(), &ChangeNotifier::changed);
        auto reading = m_controller->codes().read();
        QVERIFY(m_controller->codes().isBusy());
        QCOMPARE(changed.count(), 1);
        qem_test::await(m_controller->codes().read()); // ignored while busy
        qem_test::await(std::move(reading));
        QVERIFY(!m_controller->codes().isBusy());

        const TroubleCodeScan& scan = *m_controller->codes().lastScan();
        QVERIFY(scan.mil);
        QCOMPARE(scan.stored.size(), 2);
        QCOMPARE(scan.stored[0].code, QStringLiteral("P0174"));
        QCOMPARE(scan.stored[1].code, QStringLiteral("U0100"));
        QCOMPARE(m_controller->codes().freezeFrame()->code, QStringLiteral("P0174"));
        QCOMPARE(m_controller->codes().freezeFrame()->value(QStringLiteral("rpm")), std::optional(800.0));
        QCOMPARE(m_controller->codes().message(), std::nullopt);

        QCOMPARE(m_reports.size(), size_t(1));
        QCOMPARE(m_reports[0].function, QStringLiteral("report_dtc"));
        const json& r = m_reports[0].members;
        QCOMPARE(r["vin"].dump(), std::string(R"("1G1ZC5EU7CF214386")"));
        QCOMPARE(r["mil"].dump(), std::string("true"));
        QCOMPARE(r["stored"].dump(), std::string(R"(["P0174","U0100"])"));
        QCOMPARE(r["pending"].dump(), std::string(R"(["P0300"])"));
        QCOMPARE(r["freeze"]["dtc"].dump(), std::string(R"("P0174")"));
        QCOMPARE(r["cleared"].dump(), std::string("false"));
        const auto events = qem_test::eventsNamed(*m_controller, "lecture_codes");
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0].dump(),
                 std::string(R"({"memorises":["P0174","U0100"],"en_attente":["P0300"],"permanents":[]})"));
    }

    void acceptedClearIsReportedWithTheNextReading() {
        connect(true, QString());
        QVERIFY(qem_test::await(m_controller->codes().clear()));
        QVERIFY(m_controller->codes().lastScan()->stored.isEmpty()); // read again after the clear
        QCOMPARE(m_controller->codes().freezeFrame(), std::nullopt);
        QCOMPARE(m_controller->codes().message(), std::nullopt);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "effacement_codes").front().dump(),
                 std::string(R"({"ok":true,"vin":null})"));
        QCOMPARE(m_reports.back().members["cleared"].dump(), std::string("true"));
        qem_test::await(m_controller->codes().read());
        QCOMPARE(m_reports.back().members["cleared"].dump(), std::string("false"));
    }

    void refusedClear_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<QString>("message");
        QTest::newRow("security gateway")
            << "1C4RJFBG5JC123456"
            << "Effacement refusé : depuis 2018, les Dodge, RAM, Jeep et Chrysler ont "
               "une passerelle de sécurité (SGW) qui bloque l'effacement des codes "
               "par les outils non autorisés. La lecture des codes fonctionne. "
               "Contactez QEM pour l'effacement.";
        QTest::newRow("engine running")
            << "1G1ZC5EU7CF214386"
            << "Le calculateur a refusé l'effacement (moteur à l'arrêt, contact mis ?)";
    }

    void refusedClear() {
        QFETCH(QString, vin);
        QFETCH(QString, message);
        connect(false, vin);
        QVERIFY(!qem_test::await(m_controller->codes().clear()));
        QCOMPARE(m_controller->codes().message(), std::optional(message)); // kept through the re-read
        QCOMPARE(m_controller->codes().lastScan()->stored.size(), 2);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "effacement_codes").front()["ok"].dump(),
                 std::string("false"));
    }

    void readingFailureKeepsThePreviousScan() {
        connect(true, QString());
        qem_test::await(m_controller->codes().read());
        static_cast<LiveLink*>(m_controller->connection().link())->serial().close();
        applyLanguage(QStringLiteral("en"));
        qem_test::await(m_controller->codes().read());
        QCOMPARE(m_controller->codes().message(),
                 std::optional(QStringLiteral("Unable to read: Port closed")));
        QCOMPARE(m_controller->codes().lastScan()->stored.size(), 2);
        QVERIFY(!m_controller->codes().isBusy());
    }

    void nothingHappensWithoutALink() {
        m_controller = std::make_unique<AppController>();
        qem_test::await(m_controller->codes().read());
        QVERIFY(!qem_test::await(m_controller->codes().clear()));
        QCOMPARE(m_controller->codes().lastScan(), std::nullopt);
        QVERIFY(m_controller->telemetry().queuedEvents().empty());
    }
};

QEM_TEST_MAIN(TestCodeActions)
#include "test_code_actions.moc"
