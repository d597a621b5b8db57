#include "await.h"
#include "diag_process.h"
#include "fake_ports.h"
#include "shell/app_controller.h"
#include "sim_process.h"
#include "test_files.h"
#include "test_main.h"

#include <memory>

using json = nlohmann::ordered_json;
using qem_test::FakePorts;
using qem_test::runDiag;

// qem_diag against the ELM327 simulator, reached through the test build of
// libserialport exactly as the program reaches a real adapter.
class TestQemDiagSerial : public QObject {
    Q_OBJECT

    // Sets LIBSERIALPORT_PATH and QEM_FAKE_SERIAL_PORTS, which the child inherits.
    FakePorts m_ports;
    // Each test that needs a car starts its own simulator with its own scenario; cleanup() drops
    // it.
    std::unique_ptr<qem_test::SimProcess> m_sim;

    // The simulated adapter on COM4, behind a port that cannot be opened (COM3,
    // no terminal): detection has to skip one port without waiting for anything.
    void startCar(const QString& scenario) {
        // ELM327_SIM_PATH and SIM_SCENARIOS_DIR are string literals supplied by the build, so the
        // scenario is passed as a bare file name.
        m_sim = std::make_unique<qem_test::SimProcess>(QStringLiteral(ELM327_SIM_PATH));
        // A void helper can't hand a failure back to the test, and without a simulator there is no
        // terminal to offer as COM4, so the whole program stops here.
        if (!m_sim->start(QStringLiteral(SIM_SCENARIOS_DIR "/") + scenario))
            qFatal("simulator: %s", qPrintable(m_sim->errorString()));
        m_ports.setPorts(
            json::array({unopenablePort(), FakePorts::usbPort(QStringLiteral("COM4"), m_sim->slavePath())}));
    }

    static json code(const char* text, const char* description) {
        return {{"code", text}, {"description", description}};
    }

    // The lists default to empty arrays because the tool prints all three keys even when there is
    // nothing in them. A module with just P0700 stored is expected with "pending": [] and
    // "permanent": [].
    static json moduleCodes(const char* name, json stored, json pending = json::array(),
                            json permanent = json::array()) {
        return {{"module", name}, {"stored", stored}, {"pending", pending}, {"permanent", permanent}};
    }

    // Test data columns need a type that Qt's meta-type system knows, so the expected JSON travels
    // as text and codesReadEveryModule() parses it back. The result is an array even for a single
    // module.
    static QByteArray modulesText(std::initializer_list<json> modules) {
        return QByteArray::fromStdString(json(modules).dump());
    }

    static json unopenablePort() {
        return {{"name", "COM3"}, {"description", "USB Serial Port"}, {"transport", "usb"}};
    }

private slots:
    void init() {
        qem_test::clearDataFolder();
        // Starts each test with no ports at all, so one that forgets to describe its ports finds
        // nothing instead of the previous test's car.
        m_ports.setPorts(json::array());
    }

    // Qt Test calls this after a failed test too, so a simulator does not outlive the test that
    // started it.
    void cleanup() { m_sim.reset(); }

    void portsListsLikelyAdaptersFirst() {
        m_ports.setPorts(json::array({{{"name", "COM1"}},
                                      {{"name", "COM3"}, {"description", "USB Serial Port"}},
                                      {{"name", "COM5"}, {"description", "OBDLink SX"}}}));
        // The ports go in as COM1, COM3, COM5 and must come out as COM5, COM3, COM1: the named OBD
        // adapter, then the generic USB port, then the one with no description, which is given as
        // null and not left out.
        const auto run = runDiag({"ports"});
        QEM_VERIFY_EXIT(run, 0);
        QEM_COMPARE_JSON(run.json(), json::parse(R"({"ports": [{"name": "COM5", "description": "OBDLink SX"},
                                                       {"name": "COM3", "description": "USB Serial Port"},
                                                       {"name": "COM1", "description": null}]})"));
    }

    void listingFailureIsReported() {
        // The second argument makes the listing itself fail, which is not the same as an empty
        // list: the system's own message has to reach the person.
        m_ports.setPorts(json::array(), {{"os_error", true}, {"message", "bus gone"}});
        const auto run = runDiag({"ports", "--lang", "en"});
        QEM_VERIFY_EXIT(run, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.errText().contains(QStringLiteral("bus gone")), qPrintable(run.errText()));
    }

    void detectFindsTheAdapter() {
        startCar(QStringLiteral("flex_fuel_can11.json"));
        const auto run = runDiag({"detect"});
        QEM_VERIFY_EXIT(run, 0);
        QEM_COMPARE_JSON(run.json(),
                         json::parse(R"({"port": "COM4", "baud": 115200, "name": "ELM327 v1.5"})"));
        // COM3 does not appear in the answer, but the detection file must keep a trace of the port
        // that was tried and skipped.
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("detection_adaptateur.txt")).contains("COM3"));
    }

    void infoDescribesTheCar_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("given port") << QStringList{"info", "--port", "COM4"};
        QTest::newRow("found automatically") << QStringList{"info"};
    }

    void infoDescribesTheCar() {
        QFETCH(QStringList, arguments);
        startCar(QStringLiteral("flex_fuel_can11.json"));
        // Both rows share the checks below, since naming the port or letting the tool find it must
        // lead to the same description of the car.
        const auto run = runDiag(arguments);
        QEM_VERIFY_EXIT(run, 0);
        const json info = run.json();
        // Checked before any key is read, so that output which is not JSON fails here and is shown
        // as it was printed.
        QVERIFY2(!info.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(info["port"], json("COM4"));
        QEM_COMPARE_JSON(info["adapter"], json::parse(R"({"name": "ELM327 v1.5", "identifier": null,
                                 "hardware": "USB 0403:6015 n° A12345"})"));
        QEM_COMPARE_JSON(info["protocol"], json("AUTO, ISO 15765-4 (CAN 11/500)"));
        QEM_COMPARE_JSON(info["vin"], json("1G1ZC5EU7CF214386"));
        QCOMPARE(info["calibrations"].size(), size_t(2));
        QEM_COMPARE_JSON(info["calibrations"][0]["obd"][0],
                         json::parse(R"({"calId": "12653917", "cvn": "1A2B3C4D"})"));
        // Two signals are enough to show that the list follows the car: one that it supports and
        // one that it does not.
        std::vector<std::string> names;
        for (const json& signal : info["signals"])
            names.push_back(signal["name"].get<std::string>());
        QVERIFY(std::find(names.begin(), names.end(), "eth") != names.end()); // PID 52
        QVERIFY(std::find(names.begin(), names.end(), "oil") == names.end()); // no PID 5C
        // The connection's steps reached stderr, as the window's status line shows them.
        QVERIFY2(run.errText().contains(QStringLiteral("ELM327 v1.5")), qPrintable(run.errText()));
        // The port is remembered even when it was found automatically and not given with --port.
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(R"("lastPort":"COM4")"));
    }

    void liveSummaryMeasuresThePolling_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("grouped requests by default") << QByteArray("{}") << true;
        QTest::newRow("one request a signal") << QByteArray(R"({"multiPid": false})") << false;
    }

    void liveSummaryMeasuresThePolling() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, grouped);
        qem_test::writeFile(qem_test::dataFilePath("reglages.json"), settings);
        startCar(QStringLiteral("flex_fuel_can11.json"));
        const auto run = runDiag({"live", "--port", "COM4", "--seconds", "2"});
        QEM_VERIFY_EXIT(run, 0);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        const json summary = json::parse(lines.last().toStdString(), nullptr, false);
        QVERIFY2(summary.contains("summary"), lines.last().constData());
        const json& polling = summary["summary"]["polling"];
        QVERIFY2(polling.is_object(), lines.last().constData());
        QEM_COMPARE_JSON(polling["grouped"], json(grouped));
        QVERIFY(polling["mean_round_trip_ms"].get<double>() > 0);
        // The loop's own rate agrees with the values the stream counted.
        double updates = 0;
        for (const auto& item : summary["summary"]["updates"].items())
            updates += item.value().get<double>();
        const double counted = updates / summary["summary"]["seconds"].get<double>();
        const double rate = polling["updates_per_second"].get<double>();
        QVERIFY2(rate > 0.5 * counted && rate < 2 * counted,
                 qPrintable(QStringLiteral("%1 against %2").arg(rate).arg(counted)));
    }

    // Two processes write the same settings file. The window loads it first, the tool then adds
    // lastPort, and the window saves last. If the window wrote back just what it had loaded,
    // lastPort would be lost.
    void windowKeepsTheSettingsQemDiagChanged() {
        qem_test::writeFile(qem_test::dataFilePath("reglages.json"),
                            R"({"clientName":"Léa","installId":"x"})");
        AppController window;
        // The window must have read the old settings before the tool changes them; otherwise it
        // could load lastPort from the start and the test would prove nothing.
        qem_test::await(window.waitInitialised());

        // While the window runs, qem_diag connects and remembers the port.
        startCar(QStringLiteral("flex_fuel_can11.json"));
        QEM_VERIFY_EXIT(runDiag({"info", "--port", "COM4"}), 0);
        // Changing the language makes the window save, which is the moment when the tool's change
        // could be overwritten.
        window.setLanguage(QStringLiteral("en"));

        const json stored =
            json::parse(qem_test::readFile(qem_test::dataFilePath("reglages.json")).toStdString());
        QEM_COMPARE_JSON(stored["lastPort"], json("COM4"));
        QEM_COMPARE_JSON(stored["language"], json("en"));
        QEM_COMPARE_JSON(stored["clientName"], json("Léa"));
        // The window's settings in memory must take over the new port as well, not just the file.
        QCOMPARE(window.settings().lastPort, QStringLiteral("COM4"));
    }

    void codesReadEveryModule_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("modules");
        QTest::addColumn<QByteArray>("freezeFrameCode"); // empty: none
        // P0171 is listed twice on purpose: a code can be stored and permanent at once, and the
        // tool must not merge the two. P0300 is only pending.
        QTest::newRow("two modules, fr")
            << "codes_two_modules.json"
            << "fr"
            << modulesText(
                   {moduleCodes("Moteur (ECM)",
                                {code("P0171", "Mélange trop pauvre (banc 1)"),
                                 code("P0174", "Mélange trop pauvre (banc 2)")},
                                {code("P0300", "Ratés d'allumage aléatoires/multiples détectés")},
                                {code("P0171", "Mélange trop pauvre (banc 1)")}),
                    moduleCodes("Boîte (TCM)", {code("P0700", "Système de commande de boîte de vitesses "
                                                              "(demande d'allumage MIL)")})})
            << QByteArray();
        QTest::newRow("freeze frame, en")
            << "codes_freeze_frame.json"
            << "en" << modulesText({moduleCodes("Engine (ECM)", {code("P0174", "System Too Lean (Bank 2)")})})
            << QByteArray("P0174");
    }

    void codesReadEveryModule() {
        QFETCH(QString, scenario);
        QFETCH(QString, language);
        QFETCH(QByteArray, modules);
        QFETCH(QByteArray, freezeFrameCode);
        startCar(scenario);
        const auto run = runDiag({"codes", "--port", "COM4", "--lang", language});
        QEM_VERIFY_EXIT(run, 0);
        const json codes = run.json();
        QVERIFY2(!codes.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(codes["mil"], json(true));
        // Array order counts in this comparison, so the engine has to come before the gearbox.
        QEM_COMPARE_JSON(codes["modules"], json::parse(modules.toStdString()));
        if (freezeFrameCode.isEmpty()) {
            // Without a freeze frame the key is absent, not null.
            QVERIFY(!codes.contains("freeze_frame"));
        } else {
            QEM_COMPARE_JSON(codes["freeze_frame"]["dtc"], json(freezeFrameCode.toStdString()));
            QEM_COMPARE_JSON(codes["freeze_frame"]["values"]["rpm"], json(1000.0));
        }
    }

    void clearingRefusedByTheCar() {
        startCar(QStringLiteral("codes_gateway_2018.json"));
        // The refusal is a failure, so the exit code is 1, but the JSON is still printed with the
        // codes, so a script can see that P0456 was not cleared.
        const auto run = runDiag({"clear", "--port", "COM4", "--yes"});
        QEM_VERIFY_EXIT(run, 1);
        const json result = run.json();
        QVERIFY2(!result.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(result["cleared"], json(false));
        QEM_COMPARE_JSON(result["codes"]["modules"][0]["stored"][0]["code"], json("P0456")); // still there
        QVERIFY2(run.errText().contains(QStringLiteral("Effacement refusé : depuis 2018")),
                 qPrintable(run.errText()));
    }

    void failuresExitWithOne_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Rows without --lang expect French. The text runs past the first line break, so the
        // advice under the headline is checked too.
        QTest::newRow("no adapter, fr")
            << QStringList{"info"} << "Aucun adaptateur trouvé.\n• USB : vérifiez";
        QTest::newRow("no adapter, en")
            << QStringList{"codes", "--lang", "en"} << "No adapter found.\n• USB: check";
        QTest::newRow("detect, fr") << QStringList{"detect"} << "Aucun adaptateur trouvé sur les ports série";
        QTest::newRow("detect, en") << QStringList{"detect", "--lang", "en"}
                                    << "No adapter found on the serial ports";
        // The port was named, so the error is about that port and not about finding no adapter.
        QTest::newRow("port that cannot be opened")
            << QStringList{"info", "--port", "COM3"} << "Impossible d'ouvrir COM3";
    }

    void failuresExitWithOne() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        m_ports.setPorts(json::array({unopenablePort()}));
        const auto run = runDiag(arguments);
        QEM_VERIFY_EXIT(run, 1);
        // Unlike a refused clear, these failures come before anything was read from a car, so
        // there is no JSON to print.
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QCOMPARE(run.errText().count(message), 1); // told once, not once more by the status echo
    }
};

QEM_TEST_MAIN(TestQemDiagSerial)
#include "test_qem_diag_serial.moc"
