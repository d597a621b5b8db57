#include "await.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/live_link.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "fake_ports.h"
#include "link/obd_error.h"
#include "shell/app_controller.h"
#include "simulators.h"
#include "telemetry_events.h"
#include "test_files.h"
#include "test_main.h"
#include "vehicle/tuned_vehicles.h"

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// Connecting, failing and disconnecting as the user does it, over the simulator.
class TestConnectionWorkflow : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::Simulators m_sims;
    std::unique_ptr<AppController> m_controller;
    std::vector<std::pair<QString, json>> m_reports;

    void makeController(AppController::Timings timings = qem_test::shortControllerTimings()) {
        m_controller = std::make_unique<AppController>(timings);
        qem_test::await(m_controller->waitInitialised());
        m_controller->telemetry().setReportSender([this](const QString& function, const json& members) {
            m_reports.emplace_back(function, members);
        });
    }

private slots:
    void init() {
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_reports.clear();
        m_ports.setPorts(json::array());
    }

    void cleanup() {
        if (m_controller)
            qem_test::await(m_controller->connection().disconnect());
        m_controller.reset();
        QCOMPARE(m_ports.openCount(), 0);
        m_sims.clear();
    }

    // The adapter's automatic search gives up on this KWP car; the car answers
    // once its protocol is set by hand, and that is the protocol shown.
    void aKLineCarTheSearchMissesIsFoundByHand() {
        const QString pty = m_sims.start({"--auto-kline-fails"}, QStringLiteral("kwp_car.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QCOMPARE(m_controller->connection().status(), LinkStatus::live);
        QCOMPARE(m_controller->connection().adapter().protocol,
                 std::optional(QStringLiteral("ISO 14230-4 (KWP FAST)")));
        QTRY_VERIFY(m_controller->live().value(Sig::rpm).has_value());
    }

    void connectingToAPortGoesLiveAndRemembersIt() {
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));

        QCOMPARE(m_controller->connection().status(), LinkStatus::live);
        QCOMPARE(m_controller->connection().statusMessage(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(m_controller->connection().adapter().name, std::optional(QStringLiteral("ELM327 v1.5")));
        QCOMPARE(m_controller->connection().adapter().label(),
                 std::optional(QStringLiteral("USB 0403:6015 n° A12345")));
        QCOMPARE(m_controller->connection().adapter().protocol,
                 std::optional(QStringLiteral("AUTO, ISO 15765-4 (CAN 11/500)")));
        QCOMPARE(m_controller->connection().vin(), std::optional(QStringLiteral("1G1ZC5EU7CF214386")));
        QCOMPARE(m_controller->connection().calibrations().size(), 2);
        // The link still knows what its opening learnt once it handed it over.
        const auto* link = static_cast<const LiveLink*>(m_controller->connection().link());
        QCOMPARE(link->learnt().vin, std::optional(QStringLiteral("1G1ZC5EU7CF214386")));
        QCOMPARE(link->learnt().calibrations.size(), 2);
        QVERIFY(m_controller->live().isSupported(Sig::eth));
        QTRY_VERIFY(m_controller->live().value(Sig::rpm).has_value()); // the poll loop is running
        QCOMPARE(*m_controller->live().value(Sig::rpm), 1726.0);
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(R"("lastPort":"COM4")"));

        const auto ok = qem_test::eventsNamed(*m_controller, "connexion_ok");
        QCOMPARE(ok.size(), size_t(1));
        QCOMPARE(ok[0]["vin"].dump(), std::string(R"("1G1ZC5EU7CF214386")"));
        QCOMPARE(ok[0]["interface"].dump(), std::string(R"("ELM327 v1.5")"));
        // The report waits for the VIN's decoding, which the closed vPIC port refuses.
        QTRY_VERIFY(!m_reports.empty());
        QCOMPARE(m_reports.back().first, QStringLiteral("report_connection"));
        const json& report = m_reports.back().second;
        QCOMPARE(report["ok"].dump(), std::string("true"));
        QCOMPARE(report["adapter_serial"].dump(), std::string(R"("USB 0403:6015 n° A12345")"));
        QCOMPARE(report["adapter_hw"].dump(), std::string("null"));
        QVERIFY(!report.contains("trace"));
        QVERIFY(report["calibration"].size() >= 2);

        qem_test::await(m_controller->connection().disconnect());
        QCOMPARE(m_controller->connection().status(), LinkStatus::off);
        QCOMPARE(m_controller->connection().statusMessage(), QStringLiteral("Déconnecté"));
        QCOMPARE(m_controller->connection().link(), nullptr);
        QCOMPARE(m_ports.openCount(), 0);
        // The last values stay readable after the disconnection.
        QVERIFY(m_controller->live().value(Sig::rpm).has_value());
    }

    void multiPidSettingDecidesGroupedRequests_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("on by default") << QByteArray() << true;
        QTest::newRow("turned off") << QByteArray(R"({"multiPid":false})") << false;
    }

    void multiPidSettingDecidesGroupedRequests() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, grouped);
        if (!settings.isEmpty())
            qem_test::writeFile(qem_test::dataFilePath("reglages.json"), settings);
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        // The first pass has ended once its slow signals have values.
        QTRY_VERIFY(m_controller->live().value(Sig::iat).has_value());

        // The poll loop's traffic stays out of the journal; what it learnt goes in.
        const QString journal = readJournal(QLatin1String(kConnectionJournal));
        QCOMPARE(journal.contains(QStringLiteral("-- requêtes groupées : 010D0C52050F0B1")), grouped);
        QVERIFY(!journal.contains(QStringLiteral("abandonnées")));
        QCOMPARE(*m_controller->live().value(Sig::rpm), 1726.0);
    }

    void failedOpeningNamesItsJournal() {
        const QString pty = m_sims.start({"--silent"});
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        const QString failure =
            qem_test::failureOf<ObdError>(m_controller->connectToPort(QStringLiteral("COM4")));
        const QString journal = QDir::toNativeSeparators(qem_test::dataFilePath("connexion_obd.txt"));
        QVERIFY2(failure.startsWith(QStringLiteral("L'adaptateur sur COM4 ne répond pas.")),
                 qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral("\n\nJournal enregistré : ") + journal),
                 qPrintable(failure));
        QCOMPARE(m_controller->connection().status(), LinkStatus::error);
        QCOMPARE(m_controller->connection().statusMessage(), failure);
        QCOMPARE(m_controller->connection().link(), nullptr);
        QVERIFY(readJournal(QStringLiteral("connexion_obd.txt"))
                    .endsWith(QStringLiteral("\nErreur : ") + failure.section(QStringLiteral("\n\n"), 0, 0) +
                              u'\n'));
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_echec").size(), size_t(1));
        const json& report = m_reports.back().second;
        QCOMPARE(report["ok"].dump(), std::string("false"));
        QVERIFY(
            QString::fromStdString(report["trace"].get<std::string>()).contains(QStringLiteral(">> ATI")));
    }

    void automaticConnectionFindsTheAdapter() {
        const QString silent = m_sims.start({"--silent"});
        const QString adapter = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM3"), silent),
                                      qem_test::FakePorts::usbPort(QStringLiteral("COM4"), adapter)}));
        makeController();
        qem_test::await(m_controller->connectAutomatically());
        QCOMPARE(m_controller->connection().status(), LinkStatus::live);
        QCOMPARE(m_controller->settings().lastPort, QStringLiteral("COM4"));
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_auto").size(), size_t(1));
        QVERIFY(readJournal(QStringLiteral("detection_adaptateur.txt"))
                    .startsWith(QStringLiteral("QEM Zoro — détection automatique — ")));

        // A second automatic connection stops the first link before anything else.
        m_ports.resetLog();
        qem_test::await(m_controller->connectAutomatically());
        QCOMPARE(m_controller->connection().status(), LinkStatus::live);
        QCOMPARE(m_ports.openedNames().first(), QStringLiteral("COM4")); // the remembered port is tried first
        QCOMPARE(m_ports.openCount(), 1);
    }

    void noAdapterFound_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("start");
        // Linux has no "Windows settings": the desktop's own Bluetooth settings.
        QTest::addColumn<QString>("bluetooth");
        QTest::newRow("fr") << "fr"
                            << "Aucun adaptateur trouvé.\n• USB : vérifiez"
                            << "\n• Bluetooth : appairez-le d'abord dans les paramètres Bluetooth.\n";
        QTest::newRow("en") << "en"
                            << "No adapter found.\n• USB: check"
                            << "\n• Bluetooth: pair it first in the Bluetooth settings.\n";
    }

    void noAdapterFound() {
        QFETCH(QString, language);
        QFETCH(QString, start);
        QFETCH(QString, bluetooth);
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM3"), m_sims.start({"--silent"}))}));
        makeController();
        applyLanguage(language);
        const QString failure = qem_test::failureOf<ObdError>(m_controller->connectAutomatically());
        QVERIFY2(failure.startsWith(start), qPrintable(failure));
        QVERIFY2(failure.contains(bluetooth), qPrintable(failure));
        QVERIFY(!failure.contains(QStringLiteral("Windows")));
        QCOMPARE(m_controller->connection().status(), LinkStatus::error);
        QCOMPARE(m_controller->connection().statusMessage(), failure);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "interface_introuvable").size(), size_t(1));
        const json& report = m_reports.back().second;
        QCOMPARE(report.size(), size_t(3)); // ok, error, trace: nothing about a port
        QVERIFY(QString::fromStdString(report["trace"].get<std::string>())
                    .contains(QStringLiteral("aucun adaptateur trouvé")));
    }

    // A port the account may not open: the user learns why, and how to fix it.
    void portThatMayNotBeOpenedSaysHowToFixIt_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString french = QStringLiteral(
            "Le port COM3 existe, mais votre compte n'a pas le droit de l'ouvrir.\nAjoutez votre compte au "
            "groupe "
            "« dialout » qui possède ce port (commande : sudo usermod -aG dialout $USER), puis fermez votre "
            "session et reconnectez-vous.");
        const QString english = QStringLiteral(
            "The port COM3 exists, but your account may not open it.\nAdd your account to the group "
            "“dialout” "
            "that owns the port (command: sudo usermod -aG dialout $USER), then log out and log in again.");
        QTest::newRow("automatic search") << true << "fr" << french;
        QTest::newRow("automatic search, English") << true << "en" << english;
        QTest::newRow("chosen port") << false << "fr" << french;
    }
    void portThatMayNotBeOpenedSaysHowToFixIt() {
        QFETCH(bool, automatic);
        QFETCH(QString, language);
        QFETCH(QString, message);
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(
            QStringLiteral("COM3"), m_sims.start({}), "USB Serial Port", R"({"denied": true})")}));
        makeController();
        applyLanguage(language);
        const QString failure =
            automatic ? qem_test::failureOf<ObdError>(m_controller->connectAutomatically())
                      : qem_test::failureOf<ObdError>(m_controller->connectToPort(QStringLiteral("COM3")));
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        QVERIFY(!failure.contains(QStringLiteral("Windows")));
        QVERIFY(!failure.contains(QStringLiteral("Permission denied")));
        QCOMPARE(m_controller->connection().status(), LinkStatus::error);
        QVERIFY(m_controller->connection().statusMessage().startsWith(message));
        QCOMPARE(m_ports.openCount(), 0);
    }

    void elapsedTimeOfAnAttempt_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << "0 s";
        QTest::newRow("under a second") << 999 << "0 s";
        QTest::newRow("seconds") << 12400 << "12 s";
        QTest::newRow("a minute") << 60000 << "1 min 00 s";
        QTest::newRow("minutes") << 125000 << "2 min 05 s";
    }
    void elapsedTimeOfAnAttempt() {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(VehicleConnection::elapsedText(std::chrono::milliseconds(ms)), text);
    }

    void lostConnectionKeepsTheLinkUntilDisconnect() {
        const QString pty = m_sims.start({"--drop-after", "60"}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        // Silence would take five passes of these: a port that fails must not wait for them.
        AppController::Timings timings = qem_test::shortControllerTimings();
        timings.link.session.pid = 60s;
        timings.link.serial.sendTimeout = 60s;
        timings.link.poll.errorPause = 60s;
        makeController(timings);
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->connection().status(), LinkStatus::error, 20000);
        // The port's failure, in plain words, not the request that met it.
        QCOMPARE(m_controller->connection().statusMessage(),
                 QStringLiteral("Liaison perdue : l'adaptateur a été débranché ou son port ne répond plus."));
        QVERIFY(m_controller->connection().link() != nullptr);
        qem_test::await(m_controller->connection().disconnect());
        QCOMPARE(m_controller->connection().status(), LinkStatus::off);
        QCOMPARE(m_ports.openCount(), 0);
    }

    void demoTakesThePlaceOfTheCar() {
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        qem_test::await(m_controller->connection().startDemo());
        QCOMPARE(m_ports.openCount(), 0); // the real link went first
        QCOMPARE(m_controller->connection().status(), LinkStatus::demo);
        QCOMPARE(m_controller->connection().statusMessage(), QStringLiteral("MODE DÉMO"));
        QCOMPARE(m_controller->connection().vin(), std::optional(QStringLiteral("1QEME85DEMO000085")));
        QCOMPARE(m_controller->connection().adapter().name, std::optional(QStringLiteral("Simulateur QEM")));
        QCOMPARE(m_controller->connection().calibrations().size(), 2);
        QVERIFY(m_controller->tuned().status());
        QCOMPARE(m_controller->tuned().status()->reply.dump(),
                 std::string(R"({"qem":true,"tune":"E85","mode":"atelier","cal_match":true})"));
        QTRY_VERIFY(m_controller->live().value(Sig::eth).has_value());
        QVERIFY(qAbs(*m_controller->live().value(Sig::eth) - 78.4) < 1.0);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "demo").size(), size_t(1));

        qem_test::await(m_controller->codes().read());
        QCOMPARE(m_controller->codes().lastScan()->stored.front().code, QStringLiteral("P0174"));
        QCOMPARE(m_controller->codes().freezeFrame()->code, QStringLiteral("P0174"));
        QVERIFY(qem_test::await(m_controller->codes().clear()));
        QVERIFY(m_controller->codes().lastScan()->stored.isEmpty());

        // A real connection forgets the demo car's record.
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QVERIFY(!m_controller->tuned().status());
        qem_test::await(m_controller->connection().disconnect());
        QCOMPARE(m_controller->connection().status(), LinkStatus::off);
    }

    void carWithoutVinStillConnects() {
        const QString pty =
            m_sims.start({"--set", R"(ecus=[{"id": "7E8", "pids": {"0C": "1AF8", "0D": "32"}}])"});
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QCOMPARE(m_controller->connection().vin(), std::nullopt);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_ok").front()["vin"].dump(),
                 std::string("null"));
    }

    // A user who dismisses the dialog during a slow opening and starts again:
    // the first attempt gives up and unwinds before the second touches a port.
    void newAttemptDuringASlowOpeningTakesOver_data() {
        QTest::addColumn<QString>("second");
        QTest::newRow("same port again") << "port";
        QTest::newRow("automatic") << "automatic";
        QTest::newRow("demo") << "demo";
        QTest::newRow("disconnect") << "disconnect";
    }

    void newAttemptDuringASlowOpeningTakesOver() {
        QFETCH(QString, second);
        const QString pty = m_sims.start({"--reset-delay", "1000"}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        // Long enough for the adapter to finish the reset the first attempt asked for.
        AppController::Timings timings = qem_test::shortControllerTimings();
        timings.link.serial.probeTimeout = 1500ms;
        timings.detection.answerWindow = 1500ms;
        makeController(timings);
        m_ports.resetLog();
        qem_test::Started first(m_controller->connectToPort(QStringLiteral("COM4")));
        QTRY_COMPARE(m_controller->connection().statusMessage(),
                     QStringLiteral("Initialisation de l'adaptateur…"));

        std::optional<qem_test::Started> next;
        if (second == QLatin1String("port"))
            next.emplace(m_controller->connectToPort(QStringLiteral("COM4")));
        else if (second == QLatin1String("automatic"))
            next.emplace(m_controller->connectAutomatically());
        else if (second == QLatin1String("demo"))
            next.emplace(m_controller->connection().startDemo());
        else
            next.emplace(m_controller->connection().disconnect());
        // The status leaves the first attempt's steps as soon as the user asked.
        QCOMPARE(m_controller->connection().status(), LinkStatus::off);

        // The closed port fails the waiting command at once: no waiting out the slow reset.
        QTRY_VERIFY_WITH_TIMEOUT(first.done(), 1500);
        QCOMPARE(first.failure(), QStringLiteral("Connexion interrompue"));
        QTRY_VERIFY_WITH_TIMEOUT(next->done(), 15000);
        QCOMPARE(next->failure(), QString());
        QCOMPARE(m_ports.peakOpenCount(), 1);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_echec").size(), size_t(0));
        const LinkStatus expected = second == QLatin1String("demo")         ? LinkStatus::demo
                                    : second == QLatin1String("disconnect") ? LinkStatus::off
                                                                            : LinkStatus::live;
        QCOMPARE(m_controller->connection().status(), expected);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_ok").size(),
                 size_t(expected == LinkStatus::live ? 1 : 0));
        if (expected != LinkStatus::live)
            QCOMPARE(m_ports.openCount(), 0);
    }

    void disconnectLeavesLiveAtOnceAndStopsThePollLoop() {
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QTRY_VERIFY(m_controller->live().value(Sig::rpm).has_value());

        qem_test::Started leaving(m_controller->connection().disconnect());
        QCOMPARE(m_controller->connection().status(), LinkStatus::off);
        QCOMPARE(m_controller->connection().statusMessage(), QStringLiteral("Déconnecté"));
        QVERIFY(!leaving.done()); // the poll loop finishes its read first
        QTRY_VERIFY(leaving.done());
        QCOMPARE(m_ports.openCount(), 0);
        QCOMPARE(m_controller->connection().link(), nullptr);
    }

    // A reading that ends after the user moved on to another car (or the
    // demo) tells nothing of the car connected now.
    void readingOfAnEarlierLinkIsDropped_data() {
        QTest::addColumn<bool>("fromDemo");
        QTest::newRow("demo, then a car") << true;
        QTest::newRow("a car, then the demo") << false;
    }

    void readingOfAnEarlierLinkIsDropped() {
        QFETCH(bool, fromDemo);
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        AppController::Timings timings = qem_test::shortControllerTimings();
        timings.demo.readCodes = 400ms;
        makeController(timings);
        if (fromDemo)
            qem_test::await(m_controller->connection().startDemo());
        else
            qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));

        qem_test::Started reading(m_controller->codes().read());
        QVERIFY(m_controller->codes().isBusy());
        if (fromDemo)
            qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        else
            qem_test::await(m_controller->connection().startDemo());
        QTRY_VERIFY(reading.done());
        QVERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_controller->codes().message(), std::nullopt); // never "Démo arrêtée" or "Port fermé"
        QVERIFY(!m_controller->codes().lastScan());
        QVERIFY(!m_controller->codes().freezeFrame());
        QCOMPARE(qem_test::eventsNamed(*m_controller, "lecture_codes").size(), size_t(0));
    }

    void failureAfterInitialisationStillNamesTheAdapter() {
        // The link drops during the capability reading, after the adapter and the bus are known.
        const QString pty = m_sims.start({"--drop-after", "17"}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        const QString failure =
            qem_test::failureOf<ObdError>(m_controller->connectToPort(QStringLiteral("COM4")));
        QVERIFY2(failure.startsWith(QStringLiteral("Liaison perdue")) ||
                     failure.startsWith(QStringLiteral("Port fermé")),
                 qPrintable(failure));
        QCOMPARE(m_controller->connection().status(), LinkStatus::error);
        QCOMPARE(m_controller->connection().adapter().name, std::optional(QStringLiteral("ELM327 v1.5")));
        QCOMPARE(m_controller->connection().adapter().protocol,
                 std::optional(QStringLiteral("AUTO, ISO 15765-4 (CAN 11/500)")));
        const auto failed = qem_test::eventsNamed(*m_controller, "connexion_echec");
        QCOMPARE(failed.size(), size_t(1));
        QCOMPARE(failed[0]["interface"].dump(), std::string(R"("ELM327 v1.5")"));
        QCOMPARE(m_reports.back().second["protocol"].dump(),
                 std::string(R"x("AUTO, ISO 15765-4 (CAN 11/500)")x"));
    }
};

QEM_TEST_MAIN(TestConnectionWorkflow)
#include "test_connection_workflow.moc"
