#include "await.h"
#include "cloud/telemetry.h"
#include "controller_timings.h"
#include "core/journals.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "link/obd_error.h"
#include "shell/app_controller.h"
#include "simulators.h"
#include "telemetry_events.h"
#include "test_files.h"
#include "test_main.h"

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// Connecting, failing and disconnecting as the user does it, over the simulator.
class TestConnectionWorkflow : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::Simulators m_sims;
    std::unique_ptr<AppController> m_controller;
    std::vector<std::pair<QString, json>> m_reports;

    void makeController() {
        m_controller = std::make_unique<AppController>(qem_test::shortControllerTimings());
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
            qem_test::await(m_controller->disconnect());
        m_controller.reset();
        QCOMPARE(m_ports.openCount(), 0);
        m_sims.clear();
    }

    void connectingToAPortGoesLiveAndRemembersIt() {
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));

        QCOMPARE(m_controller->linkStatus(), LinkStatus::live);
        QCOMPARE(m_controller->statusMessage(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(m_controller->adapterName(), std::optional(QStringLiteral("ELM327 v1.5")));
        QCOMPARE(m_controller->adapterLabel(), std::optional(QStringLiteral("USB 0403:6015 n° A12345")));
        QCOMPARE(m_controller->protocol(), std::optional(QStringLiteral("AUTO, ISO 15765-4 (CAN 11/500)")));
        QCOMPARE(m_controller->vin(), std::optional(QStringLiteral("1G1ZC5EU7CF214386")));
        QCOMPARE(m_controller->calibrations().size(), 2);
        QVERIFY(m_controller->live().isSupported(Sig::eth));
        QTRY_VERIFY(m_controller->live().value(Sig::rpm).has_value()); // the poll loop is running
        QCOMPARE(*m_controller->live().value(Sig::rpm), 1726.0);
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(R"("lastPort":"COM4")"));

        const auto ok = qem_test::eventsNamed(*m_controller, "connexion_ok");
        QCOMPARE(ok.size(), size_t(1));
        QCOMPARE(ok[0]["vin"].dump(), std::string(R"("1G1ZC5EU7CF214386")"));
        QCOMPARE(ok[0]["interface"].dump(), std::string(R"("ELM327 v1.5")"));
        QCOMPARE(m_reports.back().first, QStringLiteral("report_connection"));
        const json& report = m_reports.back().second;
        QCOMPARE(report["ok"].dump(), std::string("true"));
        QCOMPARE(report["adapter_serial"].dump(), std::string(R"("USB 0403:6015 n° A12345")"));
        QCOMPARE(report["adapter_hw"].dump(), std::string("null"));
        QVERIFY(!report.contains("trace"));
        QVERIFY(report["calibration"].size() >= 2);

        qem_test::await(m_controller->disconnect());
        QCOMPARE(m_controller->linkStatus(), LinkStatus::off);
        QCOMPARE(m_controller->statusMessage(), QStringLiteral("Déconnecté"));
        QCOMPARE(m_controller->link(), nullptr);
        QCOMPARE(m_ports.openCount(), 0);
        // The last values stay readable after the disconnection.
        QVERIFY(m_controller->live().value(Sig::rpm).has_value());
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
        QCOMPARE(m_controller->linkStatus(), LinkStatus::error);
        QCOMPARE(m_controller->statusMessage(), failure);
        QCOMPARE(m_controller->link(), nullptr);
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
        QCOMPARE(m_controller->linkStatus(), LinkStatus::live);
        QCOMPARE(m_controller->settings().lastPort, QStringLiteral("COM4"));
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_auto").size(), size_t(1));
        QVERIFY(readJournal(QStringLiteral("detection_adaptateur.txt"))
                    .startsWith(QStringLiteral("QEM Zoro — détection automatique — ")));

        // A second automatic connection stops the first link before anything else.
        m_ports.resetLog();
        qem_test::await(m_controller->connectAutomatically());
        QCOMPARE(m_controller->linkStatus(), LinkStatus::live);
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
        QCOMPARE(m_controller->linkStatus(), LinkStatus::error);
        QCOMPARE(m_controller->statusMessage(), failure);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "interface_introuvable").size(), size_t(1));
        const json& report = m_reports.back().second;
        QCOMPARE(report.size(), size_t(3)); // ok, error, trace: nothing about a port
        QVERIFY(QString::fromStdString(report["trace"].get<std::string>())
                    .contains(QStringLiteral("aucun adaptateur trouvé")));
    }

    void lostConnectionKeepsTheLinkUntilDisconnect() {
        const QString pty = m_sims.start({"--drop-after", "60"}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->linkStatus(), LinkStatus::error, 20000);
        QVERIFY2(m_controller->statusMessage().startsWith(QStringLiteral("Liaison perdue : ")),
                 qPrintable(m_controller->statusMessage()));
        QVERIFY(m_controller->link() != nullptr);
        qem_test::await(m_controller->disconnect());
        QCOMPARE(m_controller->linkStatus(), LinkStatus::off);
        QCOMPARE(m_ports.openCount(), 0);
    }

    void demoTakesThePlaceOfTheCar() {
        const QString pty = m_sims.start({}, QStringLiteral("flex_fuel_can11.json"));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        qem_test::await(m_controller->startDemo());
        QCOMPARE(m_ports.openCount(), 0); // the real link went first
        QCOMPARE(m_controller->linkStatus(), LinkStatus::demo);
        QCOMPARE(m_controller->statusMessage(), QStringLiteral("MODE DÉMO"));
        QCOMPARE(m_controller->vin(), std::optional(QStringLiteral("1QEME85DEMO000085")));
        QCOMPARE(m_controller->adapterName(), std::optional(QStringLiteral("Simulateur QEM")));
        QCOMPARE(m_controller->calibrations().size(), 2);
        QVERIFY(m_controller->tunedStatus());
        QCOMPARE(m_controller->tunedStatus()->reply.dump(),
                 std::string(R"({"qem":true,"tune":"E85","mode":"atelier","cal_match":true})"));
        QTRY_VERIFY(m_controller->live().value(Sig::eth).has_value());
        QVERIFY(qAbs(*m_controller->live().value(Sig::eth) - 78.4) < 1.0);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "demo").size(), size_t(1));

        qem_test::await(m_controller->readCodesAction());
        QCOMPARE(m_controller->lastScan()->stored.front().code, QStringLiteral("P0174"));
        QCOMPARE(m_controller->freezeFrame()->code, QStringLiteral("P0174"));
        QVERIFY(qem_test::await(m_controller->clearCodesAction()));
        QVERIFY(m_controller->lastScan()->stored.isEmpty());

        // A real connection forgets the demo car's record.
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QVERIFY(!m_controller->tunedStatus());
        qem_test::await(m_controller->disconnect());
        QCOMPARE(m_controller->linkStatus(), LinkStatus::off);
    }

    void carWithoutVinStillConnects() {
        const QString pty =
            m_sims.start({"--set", R"(ecus=[{"id": "7E8", "pids": {"0C": "1AF8", "0D": "32"}}])"});
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM4"), pty)}));
        makeController();
        qem_test::await(m_controller->connectToPort(QStringLiteral("COM4")));
        QCOMPARE(m_controller->vin(), std::nullopt);
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_ok").front()["vin"].dump(),
                 std::string("null"));
    }
};

QEM_TEST_MAIN(TestConnectionWorkflow)
#include "test_connection_workflow.moc"
