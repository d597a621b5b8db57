#include "diag_process.h"
#include "plain_log.h"
#include "recording/log_envelope.h"
#include "review_fixtures.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <set>

using json = nlohmann::ordered_json;
using qem_test::runDiag;

namespace {

std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

// The command line and the demo car, as a person or a script uses qem_diag.
class TestQemDiag : public QObject {
    Q_OBJECT

private slots:
    void init() { qem_test::clearDataFolder(); }

    void helpExplainsTheCommands_data() {
        QTest::addColumn<QString>("storedLanguage"); // empty: no settings file
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        const QStringList commands{"ports",   "detect",   "info",   "live", "codes",  "clear",
                                   "formula", "profiles", "record", "logs", "vehicle"};
        QTest::newRow("global, French by default")
            << QString() << QStringList{"--help"}
            << (QStringList{"Usage : qem_diag", "Commandes :"} + commands);
        QTest::newRow("global, --lang en")
            << QString() << QStringList{"--lang", "en", "-h"} << (QStringList{"Usage: qem_diag"} + commands);
        QTest::newRow("settings choose English")
            << "en" << QStringList{"--help"} << QStringList{"Usage: qem_diag", "Commands:"};
        QTest::newRow("--lang overrides the settings")
            << "en" << QStringList{"--lang=fr", "--help"} << QStringList{"Usage : qem_diag"};
        QTest::newRow("help COMMAND")
            << QString() << QStringList{"help", "live"}
            << QStringList{"qem_diag live", "--seconds N", "--signals a,b", "eth, rpm"};
        QTest::newRow("COMMAND --help")
            << QString() << QStringList{"clear", "--help", "--lang", "en"}
            << QStringList{"qem_diag clear", "--yes", "--port PORT", "--demo", "confirmation"};
        QTest::newRow("info") << QString() << QStringList{"info", "-h"}
                              << QStringList{"qem_diag info", "VIN", "--port PORT", "détection automatique"};
        QTest::newRow("formula") << QString() << QStringList{"formula", "--help"}
                                 << QStringList{"qem_diag formula", "FORMULE [OCTET…]",
                                                "A est le premier octet", "null", "« -- »"};
        QTest::newRow("record") << QString() << QStringList{"record", "--help"}
                                << QStringList{"qem_diag record", "--seconds N", "--profile ID",
                                               "--marker TEXTE", "chiffré pour QEM"};
        QTest::newRow("logs, English") << QString() << QStringList{"logs", "-h", "--lang", "en"}
                                       << QStringList{"qem_diag logs", "newest first", "\"encrypted\""};
        QTest::newRow("vehicle") << QString() << QStringList{"vehicle", "--help"}
                                 << QStringList{"qem_diag vehicle VIN [--recalls]", "Vehicules", "--recalls",
                                                "gardés 7 jours", "\"title\" null"};
        QTest::newRow("vehicle, English")
            << QString() << QStringList{"help", "vehicle", "--lang", "en"}
            << QStringList{"qem_diag vehicle VIN [--recalls]", "no connection needed", "kept for 7 days"};
        QTest::newRow("profiles, English")
            << QString() << QStringList{"help", "profiles", "--lang", "en"}
            << QStringList{"qem_diag profiles [import FILE]", "builtin, shop, user", "Profils"};
    }

    void helpExplainsTheCommands() {
        QFETCH(QString, storedLanguage);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        if (!storedLanguage.isEmpty())
            qem_test::writeFile(qem_test::dataFilePath("reglages.json"),
                                R"({"language":")" + storedLanguage.toUtf8() + R"("})");
        const auto run = runDiag(arguments);
        QEM_VERIFY_EXIT(run, 0);
        QCOMPARE(run.errText(), QString());
        const QString help = QString::fromUtf8(run.out);
        for (const QString& fragment : expected)
            QVERIFY2(help.contains(fragment),
                     qPrintable(fragment + QStringLiteral(" missing from:\n") + help));
    }

    void badUsageExitsWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << "qem_diag: commande manquante";
        QTest::newRow("unknown command") << QStringList{"scan"} << "commande inconnue : scan";
        QTest::newRow("unknown option") << QStringList{"info", "--fast"} << "option inconnue : --fast";
        QTest::newRow("unknown option, English")
            << QStringList{"--lang", "en", "info", "-f"} << "unknown option: -f";
        QTest::newRow("missing value")
            << QStringList{"codes", "--port"} << "l'option --port attend une valeur";
        QTest::newRow("port and demo")
            << QStringList{"codes", "--port", "COM3", "--demo"} << "--port et --demo s'excluent";
        QTest::newRow("option of another command") << QStringList{"info", "--demo", "--seconds", "3"}
                                                   << "--seconds ne s'applique pas à la commande info";
        QTest::newRow("no connection for ports") << QStringList{"ports", "--demo"} << "ne s'applique pas";
        QTest::newRow("flag given a value")
            << QStringList{"clear", "--yes=1"} << "--yes ne prend pas de valeur";
        QTest::newRow("seconds not a number")
            << QStringList{"live", "--demo", "--seconds", "abc"} << "--seconds : nombre de secondes positif";
        QTest::newRow("seconds zero") << QStringList{"live", "--demo", "--seconds=0"} << "pas « 0 »";
        QTest::newRow("unknown signal, English")
            << QStringList{"--lang=en", "live", "--signals", "eth,boost"} << "unknown signal “boost”";
        QTest::newRow("unknown language")
            << QStringList{"--lang", "de", "ports"} << "« de » n'est pas une langue";
        QTest::newRow("extra argument") << QStringList{"ports", "COM3"} << "argument en trop : COM3";
        QTest::newRow("formula missing") << QStringList{"formula"} << "formule manquante";
        QTest::newRow("byte that is not hexadecimal")
            << QStringList{"formula", "A", "zz"} << "octet hexadécimal attendu (00 à FF), pas « zz »";
        QTest::newRow("byte above FF, English") << QStringList{"--lang", "en", "formula", "A", "100"}
                                                << "a hexadecimal byte (00 to FF) is expected, not “100”";
        QTest::newRow("formula starting with a minus, without --")
            << QStringList{"formula", "-A"} << "option inconnue : -A";
        QTest::newRow("a connection option for a formula")
            << QStringList{"formula", "A", "--demo"} << "--demo ne s'applique pas à la commande formula";
        QTest::newRow("unknown profiles action")
            << QStringList{"profiles", "list"} << "argument en trop : list";
        QTest::newRow("import without a file")
            << QStringList{"profiles", "import"} << "profiles import : fichier manquant";
        QTest::newRow("import of two files")
            << QStringList{"profiles", "import", "a", "b"} << "argument en trop : b";
        QTest::newRow("record without a duration")
            << QStringList{"record", "--demo"} << "record : --seconds N est nécessaire";
        QTest::newRow("a replay faster than 8x")
            << QStringList{"live", "--replay", "x.qemlog", "--speed", "20"}
            << "--speed : 0 (au plus vite) ou de 0,25 à 8 attendu, pas « 20 »";
        QTest::newRow("a replay and the demo")
            << QStringList{"live", "--replay", "x.qemlog", "--demo"} << "ni --port ni --demo avec";
        QTest::newRow("a key without a replay") << QStringList{"live", "--demo", "--key", "k.pem"}
                                                << "--key et --speed ne servent qu'avec --replay";
        QTest::newRow("a marker while watching") << QStringList{"live", "--demo", "--marker", "x"}
                                                 << "--marker ne s'applique pas à la commande live";
        QTest::newRow("an empty profile id")
            << QStringList{"record", "--demo", "--seconds", "1", "--profile="}
            << "--profile : identifiant vide";
        QTest::newRow("vehicle without a VIN") << QStringList{"vehicle", "--recalls"} << "VIN manquant";
        QTest::newRow("a 16-character VIN")
            << QStringList{"vehicle", "1G1ZC5EU7CF21438"}
            << "VIN de 17 caractères (chiffres et lettres) attendu, pas « 1G1ZC5EU7CF21438 »";
        QTest::newRow("a VIN that would leave the folder, English")
            << QStringList{"--lang", "en", "vehicle", "../../1G1ZC5EU7CF2"}
            << "a 17-character VIN (digits and letters) is expected, not “../../1G1ZC5EU7CF2”";
        QTest::newRow("two VINs") << QStringList{"vehicle", "1G1ZC5EU7CF214386", "1QEME85DEMO000085"}
                                  << "argument en trop : 1QEME85DEMO000085";
        QTest::newRow("vehicle takes no connection") << QStringList{"vehicle", "1G1ZC5EU7CF214386", "--demo"}
                                                     << "--demo ne s'applique pas à la commande vehicle";
        QTest::newRow("recalls of a connection")
            << QStringList{"info", "--demo", "--recalls"} << "--recalls ne s'applique pas à la commande info";
        QTest::newRow("logs takes no connection")
            << QStringList{"logs", "--demo"} << "--demo ne s'applique pas à la commande logs";
    }

    void badUsageExitsWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const auto run = runDiag(arguments);
        QEM_VERIFY_EXIT(run, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY2(run.errText().contains(QStringLiteral("qem_diag --help")), qPrintable(run.errText()));
        QVERIFY(!QFile::exists(qem_test::dataFilePath("reglages.json"))); // nothing ran
    }

    void infoDescribesTheDemoCar_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("ethanolLabel");
        QTest::newRow("fr") << "fr"
                            << "Simulateur QEM"
                            << "MODE DÉMO"
                            << "Taux d'éthanol";
        QTest::newRow("en") << "en"
                            << "QEM simulator"
                            << "DEMO MODE"
                            << "Ethanol content";
    }

    void infoDescribesTheDemoCar() {
        QFETCH(QString, language);
        QFETCH(QString, adapter);
        QFETCH(QString, status);
        QFETCH(QString, ethanolLabel);
        const auto run = runDiag({"info", "--demo", "--lang", language});
        QEM_VERIFY_EXIT(run, 0);
        const json info = run.json();
        QVERIFY2(!info.is_discarded(), run.out.constData());
        QCOMPARE(keysOf(info),
                 (std::set<std::string>{"port", "adapter", "protocol", "vin", "calibrations", "signals"}));
        QEM_COMPARE_JSON(info["vin"], json("1QEME85DEMO000085"));
        QEM_COMPARE_JSON(info["port"], json(nullptr));
        QEM_COMPARE_JSON(info["adapter"]["name"], json(text(adapter)));
        QVERIFY(info["adapter"].contains("identifier") && info["adapter"].contains("hardware"));
        QVERIFY(info["protocol"].is_string());
        QCOMPARE(info["calibrations"].size(), size_t(2));
        for (const json& module : info["calibrations"]) {
            QVERIFY(module["module"].is_string());
            QVERIFY(module["obd"].at(0)["calId"].is_string());
        }
        QCOMPARE(info["signals"].size(), size_t(17)); // the demo car has every signal
        QEM_COMPARE_JSON(info["signals"][0]["name"], json("eth"));
        QEM_COMPARE_JSON(info["signals"][0]["label"], json(text(ethanolLabel)));
        QVERIFY2(run.errText().contains(status), qPrintable(run.errText()));
        // The child used the test's private home: its settings are here.
        QVERIFY(QFile::exists(qem_test::dataFilePath("reglages.json")));
    }

    void unusableSettingsFileIsToldAndKept() {
        qem_test::writeFile(qem_test::dataFilePath("reglages.json"), R"({"clientName":"Léa",)");
        const auto run = runDiag({"info", "--demo"});
        QEM_VERIFY_EXIT(run, 0);
        QVERIFY2(run.errText().contains(QStringLiteral("conservé sous le nom reglages.json.illisible-")),
                 qPrintable(run.errText()));
        const QStringList kept = QDir(qem_test::dataFolderPath())
                                     .entryList({QStringLiteral("reglages.json.illisible-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(qem_test::readFile(qem_test::dataFilePath(kept.front())),
                 QByteArray(R"({"clientName":"Léa",)"));
    }

    void formulaIsEvaluatedOnTheGivenBytes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("locale"); // LC_ALL of the child; empty: inherited
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("value");   // stdout's "value", as JSON text
        QTest::addColumn<QString>("message"); // stderr
        QTest::newRow("oil pressure") << QStringList{"formula", "A*4.34-104.2", "64"} << "" << 0 << "329.8"
                                      << "";
        QTest::newRow("oil pressure under a French locale")
            << QStringList{"formula", "A*4.34-104.2", "64"} << "fr_FR.UTF-8" << 0 << "329.8"
            << "";
        QTest::newRow("two bytes, lower-case hex")
            << QStringList{"formula", "(256*A+B)/4", "1a", "F8"} << "" << 0 << "1726.0"
            << "";
        QTest::newRow("a leading minus after --")
            << QStringList{"formula", "--", "-A*2", "3"} << "" << 0 << "-6.0"
            << "";
        QTest::newRow("division by zero is null")
            << QStringList{"formula", "A/B", "1", "0"} << "" << 0 << "null"
            << "";
        QTest::newRow("incomplete formula") << QStringList{"formula", "A*4.34-", "64"} << "" << 1 << ""
                                            << "Formule incomplète";
        QTest::newRow("too short a reply, English")
            << QStringList{"--lang", "en", "formula", "A+B", "64"} << "" << 1 << ""
            << "Response too short";
        QTest::newRow("decimal comma under a French locale")
            << QStringList{"formula", "A*4,34", "64"} << "fr_FR.UTF-8" << 1 << ""
            << "Formule invalide : A*4,34";
    }

    void formulaIsEvaluatedOnTheGivenBytes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, locale);
        QFETCH(int, exitCode);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const QByteArray previous = qgetenv("LC_ALL");
        if (!locale.isEmpty())
            qputenv("LC_ALL", locale.toUtf8());
        const auto run = runDiag(arguments);
        qputenv("LC_ALL", previous);
        QEM_VERIFY_EXIT(run, exitCode);
        if (exitCode != 0) {
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(run.errText(), message + u'\n');
            return;
        }
        QCOMPARE(run.errText(), QString());
        const json result = run.json();
        QCOMPARE(keysOf(result), std::set<std::string>{"value"});
        QCOMPARE(QString::fromStdString(result["value"].dump()), value);
    }

    void profilesAreListedAndImported() {
        qem_test::writeFile(
            qem_test::dataFilePath("Profils/QEM/qem-4.qemprofile"),
            R"({"id": "qem-4", "name": "Préparé", "author": "Atelier QEM", "channels": ["rpm"]})");
        auto run = runDiag({"profiles"});
        QEM_VERIFY_EXIT(run, 0);
        json listed = run.json();
        QEM_COMPARE_JSON(listed["selected"], json("e85"));
        QCOMPARE(listed["profiles"].size(), size_t(6));
        QEM_COMPARE_JSON(
            listed["profiles"][1],
            json::parse(
                R"({"id": "e85", "name": "E85 / Carburant", "author": "QEM Zezidevevav",)"
                R"("source": "builtin", "channels": ["eth", "rpm", "speed", "load", "map", "throttle",)"
                R"("stft1", "ltft1", "stft2", "ltft2", "lambda", "timing", "knock", "ect", "iat"]})"));
        QEM_COMPARE_JSON(listed["profiles"][5],
                         json::parse(R"({"id": "qem-4", "name": "Préparé",)"
                                     R"("author": "Atelier QEM", "source": "shop", "channels": ["rpm"]})"));

        const QString file = qem_test::dataFolderPath() + QStringLiteral("-chosen/boost.qemprofile");
        qem_test::writeFile(file, R"({"id": "boost", "name": "Turbo", "channels": ["b"],)"
                                  R"("custom": [{"id": "b", "did": "2a", "formula": "A*2"}]})");
        run = runDiag({"profiles", "import", file});
        QEM_VERIFY_EXIT(run, 0);
        QCOMPARE(run.errText(), QStringLiteral("Profil « Turbo » importé.\n"));
        QEM_COMPARE_JSON(
            run.json(), json::parse(R"({"imported": {"id": "boost", "name": "Turbo",)"
                                    R"("author": "QEM Zezidevevav", "source": "user", "channels": ["b"]}})"));
        QVERIFY(QFile::exists(qem_test::dataFilePath("Profils/boost.qemprofile")));

        run = runDiag({"profiles", "--lang", "en"});
        QEM_VERIFY_EXIT(run, 0);
        listed = run.json();
        QEM_COMPARE_JSON(listed["selected"], json("boost"));
        QEM_COMPARE_JSON(listed["profiles"][1]["name"], json("E85 / Fuel"));
        QEM_COMPARE_JSON(listed["profiles"][6]["source"], json("user"));
    }

    void unreadableProfilesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("formula ending in an operator")
            << QByteArray(R"({"id": "x", "name": "X", "custom": [{"id": "c", "did": "1", "formula": "A+"}]})")
            << "fr"
            << "Profil illisible : Formule incomplète";
        QTest::newRow("built-in id, English")
            << QByteArray(R"({"id": "bilan", "name": "X"})") << "en"
            << "Unreadable profile: “bilan” is the id of a built-in profile";
    }

    void unreadableProfilesAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        QFETCH(QString, message);
        const QString file = qem_test::dataFolderPath() + QStringLiteral("-chosen/x.qemprofile");
        qem_test::writeFile(file, content);
        const auto run = runDiag({"profiles", "import", file, "--lang", language});
        QEM_VERIFY_EXIT(run, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.errText(), message + u'\n');
        QVERIFY(!QDir(qem_test::dataFilePath("Profils")).exists(QStringLiteral("x.qemprofile")));
    }

    void liveReplaysALog_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<double>("leastSeconds"); // real time the run takes at least
        QTest::newRow("as fast as possible") << QStringList{"--speed", "0"} << false << 0.0;
        QTest::newRow("8x, sealed") << QStringList{"--speed", "8"} << true << 4.5 / 8;
    }

    // Every line is a sample of the log: its time and the non-null values of
    // its built-in signals; the summary counts them.
    void liveReplaysALog() {
        QFETCH(QStringList, extra);
        QFETCH(bool, sealed);
        QFETCH(double, leastSeconds);
        QTemporaryDir dir;
        const qem_test::TestKeyPair keys = qem_test::makeKeyPair(2048, "atelier");
        const LogInfo log =
            qem_test::writeReviewLog(dir.filePath("logs"), sealed ? std::optional(keys.key) : std::nullopt);
        QStringList arguments{"live", "--replay", log.path};
        if (sealed)
            arguments << "--key" << keys.privatePath;
        QElapsedTimer clock;
        clock.start();
        const auto run = runDiag(arguments + extra);
        QEM_VERIFY_EXIT(run, 0);
        QVERIFY(double(clock.elapsed()) / 1000 >= leastSeconds);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        const DriveLog drive = qem_test::reviewDrive();
        QCOMPARE(lines.size(), qsizetype(drive.series->t.size() + 1));
        // The built-in signals in their order: rpm, speed, ect, lambda.
        const std::vector<std::pair<const char*, std::size_t>> columns{
            {"rpm", 0}, {"speed", 1}, {"ect", 3}, {"lambda", 2}};
        for (std::size_t i = 0; i < drive.series->t.size(); ++i) {
            json expected{{"t", drive.series->t[i]}};
            for (const auto& [name, column] : columns)
                if (std::isfinite(drive.series->columns[column][i]))
                    expected[name] = drive.series->columns[column][i];
            const json line = json::parse(lines[qsizetype(i)].toStdString(), nullptr, false);
            QVERIFY2(line == expected,
                     qPrintable(QString::fromStdString(line.dump() + " ≠ " + expected.dump())));
        }
        const json summary = json::parse(lines.last().toStdString(), nullptr, false);
        QCOMPARE(summary["summary"]["seconds"].get<double>(), 4.5);
        const json counted = summary["summary"]["updates"];
        QVERIFY2(counted == (json{{"rpm", 8}, {"speed", 10}, {"ect", 10}, {"lambda", 9}}),
                 counted.dump().c_str());
    }

    void aReplayNeedsTheWholeDrive() {
        QTemporaryDir dir;
        const qem_test::TestKeyPair keys = qem_test::makeKeyPair(2048, "atelier");
        const LogInfo log = qem_test::writeReviewLog(dir.filePath("logs"), keys.key);
        // Without the key only the digest opens: not a drive to replay.
        const auto run = runDiag({"live", "--replay", log.path, "--speed", "0"});
        QEM_VERIFY_EXIT(run, 1);
        QVERIFY2(run.errText().contains("clé privée"), qPrintable(run.errText()));
        QVERIFY(run.out.isEmpty());
        const auto missing = runDiag({"live", "--replay", dir.filePath("nowhere.qemlog")});
        QEM_VERIFY_EXIT(missing, 1);
        QVERIFY(missing.out.isEmpty());
    }

    void liveStreamsDemoValues_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("watched");
        QTest::newRow("every supported signal") << QStringList{} << QStringList{};
        QTest::newRow("chosen signals") << QStringList{"--signals", "rpm,eth"} << QStringList{"rpm", "eth"};
    }

    void liveStreamsDemoValues() {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, watched);
        const auto run = runDiag(QStringList{"live", "--demo", "--seconds", "2"} + extra);
        QEM_VERIFY_EXIT(run, 0);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QVERIFY2(lines.size() >= 3, run.out.constData());

        const json summary = json::parse(lines.last().toStdString(), nullptr, false);
        QVERIFY2(summary.contains("summary"), lines.last().constData());
        QVERIFY(summary["summary"]["seconds"].get<double>() >= 2.0);
        // The demo has no poll loop to measure.
        QVERIFY(summary["summary"]["polling"].is_null());
        const json& updates = summary["summary"]["updates"];
        const json& rates = summary["summary"]["per_second"];
        std::set<std::string> expectedKeys;
        for (const QString& name : watched)
            expectedKeys.insert(text(name));
        if (watched.isEmpty())
            QCOMPARE(updates.size(), size_t(17));
        else
            QCOMPARE(keysOf(updates), expectedKeys);
        QCOMPARE(keysOf(rates), keysOf(updates));

        std::map<std::string, int> linesWith;
        double lastT = -1;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const json line = json::parse(lines[i].toStdString(), nullptr, false);
            QVERIFY2(line.is_object() && line.contains("t"), lines[i].constData());
            QVERIFY(line["t"].get<double>() >= lastT);
            lastT = line["t"].get<double>();
            QVERIFY2(line.size() > 1, lines[i].constData()); // a line only when values arrived
            for (const auto& item : line.items()) {
                if (item.key() == "t")
                    continue;
                QVERIFY2(updates.contains(item.key()), lines[i].constData());
                QVERIFY(item.value().is_number());
                ++linesWith[item.key()];
            }
        }
        for (const std::string name : {"eth", "rpm"}) {
            QVERIFY(linesWith[name] > 0);
            // Several arrivals between two lines show once: lines never outnumber updates.
            QVERIFY(updates[name].get<int>() >= linesWith[name]);
            QVERIFY(rates[name].get<double>() > 0);
        }
        const json first = json::parse(lines.first().toStdString());
        QVERIFY(qAbs(first["eth"].get<double>() - 78.4) < 1.0); // the demo runs on E78
    }

    void codesOfTheDemoCar_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("lean");
        QTest::addColumn<QString>("misfire");
        QTest::newRow("fr") << "fr"
                            << "Moteur (ECM)"
                            << "Mélange trop pauvre (banc 2)"
                            << "Ratés d'allumage détectés cylindre 7";
        QTest::newRow("en") << "en"
                            << "Engine (ECM)"
                            << "System Too Lean (Bank 2)"
                            << "Cylinder 7 Misfire Detected";
    }

    void codesOfTheDemoCar() {
        QFETCH(QString, language);
        QFETCH(QString, module);
        QFETCH(QString, lean);
        QFETCH(QString, misfire);
        const auto run = runDiag({"codes", "--demo", "--lang", language});
        QEM_VERIFY_EXIT(run, 0);
        const json codes = run.json();
        QVERIFY2(!codes.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(codes["vin"], json("1QEME85DEMO000085"));
        QEM_COMPARE_JSON(codes["mil"], json(true));
        QVERIFY(codes["at"].is_string());
        QCOMPARE(codes["modules"].size(), size_t(1));
        const json& engine = codes["modules"][0];
        QEM_COMPARE_JSON(engine["module"], json(text(module)));
        QEM_COMPARE_JSON(engine["stored"],
                         json::parse(R"([{"code":"P0174","description":")" + text(lean) + R"("}])"));
        QEM_COMPARE_JSON(engine["pending"],
                         json::parse(R"([{"code":"P0307","description":")" + text(misfire) + R"("}])"));
        QEM_COMPARE_JSON(engine["permanent"], json::array());
        QEM_COMPARE_JSON(codes["freeze_frame"]["dtc"], json("P0174"));
        QEM_COMPARE_JSON(codes["freeze_frame"]["values"]["rpm"], json(2140.0));
        // The demo has only just started driving: none of its five periodic monitors is done.
        const json& readiness = codes["readiness"];
        QEM_COMPARE_JSON(readiness["ready"], json(false));
        QEM_COMPARE_JSON(readiness["not_ready"], json(5));
        QVERIFY(readiness["answer"].get<std::string>().starts_with("5 "));
        QCOMPARE(readiness["modules"].size(), size_t(2));
        QEM_COMPARE_JSON(readiness["modules"][0]["module"], json(text(module)));
        QEM_COMPARE_JSON(readiness["modules"][0]["ignition"], json("spark"));
        QEM_COMPARE_JSON(readiness["modules"][0]["since_clear"]["misfire"], json("complete"));
        QEM_COMPARE_JSON(readiness["modules"][0]["since_clear"]["catalyst"], json("incomplete"));
        QEM_COMPARE_JSON(readiness["modules"][0]["since_clear"]["secondary_air"], json("not_supported"));
        QEM_COMPARE_JSON(readiness["modules"][1]["since_clear"]["components"], json("complete"));
    }

    void recordSavesTheDemoDriveAndLogsListsIt_data() {
        QTest::addColumn<bool>("keyInstalled");
        QTest::newRow("sealed under the installed key") << true;
        QTest::newRow("no key: plain, and said so") << false;
    }

    void recordSavesTheDemoDriveAndLogsListsIt() {
        QFETCH(bool, keyInstalled);
        if (!keyInstalled)
            qputenv("QEM_LOG_KEY", "/nonexistent/qem_public_key.json");
        const auto run =
            runDiag({"record", "--demo", "--seconds", "1", "--profile", "temp", "--marker", "à-coup"});
        const auto listed = runDiag({"logs"});
        qunsetenv("QEM_LOG_KEY");
        QEM_VERIFY_EXIT(run, 0);
        const json info = run.json();
        QVERIFY2(!info.is_discarded(), run.out.constData());
        QCOMPARE(keysOf(info), (std::set<std::string>{"path", "date", "profile", "durationS", "vin",
                                                      "dtcCount", "encrypted", "sent"}));
        QEM_COMPARE_JSON(info["vin"], json("1QEME85DEMO000085"));
        QEM_COMPARE_JSON(info["profile"], json("Températures / refroidissement"));
        QEM_COMPARE_JSON(info["dtcCount"], json(2));
        QEM_COMPARE_JSON(info["encrypted"], json(keyInstalled));
        QVERIFY(info["durationS"].get<double>() >= 1.0);
        const QString path = QString::fromStdString(info["path"].get<std::string>());
        QVERIFY(path.contains("QEM_1QEME85DEMO000085_"));
        const QByteArray envelope = qem_test::readFile(path);
        QCOMPARE(envelope.left(8), QByteArray(keyInstalled ? "QEMLOG01" : "QEMRAW01"));
        QCOMPARE(run.errText().contains("Clé QEM non installée"), !keyInstalled);
        QVERIFY2(run.errText().contains("Log enregistré : " + path), qPrintable(run.errText()));
        if (!keyInstalled) {
            const std::optional<QByteArray> text = gunzip(envelope.mid(8), 1 << 24);
            const json log = json::parse(text->begin(), text->end());
            QEM_COMPARE_JSON(log["events"][0]["text"], json("à-coup"));
            const double at = log["events"][0]["t"].get<double>();
            QVERIFY2(at >= 0.45 && at <= 0.8, qPrintable(QString::number(at)));
            QVERIFY(log["t"].size() >= 5);
        }

        QEM_VERIFY_EXIT(listed, 0);
        const json list = listed.json();
        QEM_COMPARE_JSON(list["key"], keyInstalled ? json("dev") : json(nullptr));
        QCOMPARE(list["logs"].size(), std::size_t(1));
        QEM_COMPARE_JSON(list["logs"][0], info);
    }

    void recordEndedByASignalSavesTheDrive_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM: shutdown, kill") << SIGTERM;
        QTest::newRow("SIGHUP: the terminal closed") << SIGHUP;
        QTest::newRow("SIGINT: Ctrl+C") << SIGINT;
    }

    // A drive of ten minutes ended early by the session: the log is saved,
    // printed, listed, and it opens.
    void recordEndedByASignalSavesTheDrive() {
        QFETCH(int, signal);
        qem_test::ChildOptions options;
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            options.environment.insert(QLatin1String(name), qEnvironmentVariable(name));
        options.environment.insert(QStringLiteral("QEM_LOG_KEY"), QStringLiteral("/nonexistent/key.json"));
        const qem_test::DiagRun run{qem_test::runUntilSignalled(
            QStringLiteral(QEM_DIAG_PATH), {"record", "--demo", "--seconds", "600"},
            QStringLiteral("Enregistrement « ").toUtf8(), std::chrono::milliseconds(700), signal, options)};
        QEM_VERIFY_EXIT(run, 0);
        const json info = run.json();
        QVERIFY2(!info.is_discarded(), run.out.constData());
        const QString path = QString::fromStdString(info["path"].get<std::string>());
        QVERIFY2(run.errText().contains("Log enregistré : " + path), qPrintable(run.errText()));
        const json log = qem_test::openPlainLog(path);
        QVERIFY2(!log.is_discarded(), qPrintable(path));
        QVERIFY2(log["t"].size() >= 3, log.dump().substr(0, 400).c_str());
        QVERIFY(log["durationS"].get<double>() < 60);
        const auto listed = runDiag({"logs"});
        QEM_VERIFY_EXIT(listed, 0);
        QCOMPARE(listed.json()["logs"].size(), std::size_t(1));
    }

    // Six recordings of one car in one home at once: six logs, six paths.
    void recordingsAtOnceKeepEveryLog() {
        constexpr int kRuns = 6;
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < kRuns; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(QEM_DIAG_PATH), {"record", "--demo", "--seconds", "1"});
            runs.push_back(std::move(process));
        }
        std::set<std::string> printed;
        for (const auto& process : runs) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
            const QByteArray out = process->readAllStandardOutput();
            printed.insert(json::parse(out.begin(), out.end())["path"].get<std::string>());
        }
        QCOMPARE(printed.size(), std::size_t(kRuns));
        const auto listed = runDiag({"logs"});
        QEM_VERIFY_EXIT(listed, 0);
        QCOMPARE(listed.json()["logs"].size(), std::size_t(kRuns));
    }

    // A drive whose program ended between writing its envelope and naming it
    // is listed again at the next start, with its ".info" rebuilt.
    void aLogLeftUnderItsWritingNameIsFoundAtStart() {
        const auto run = runDiag({"record", "--demo", "--seconds", "1"});
        QEM_VERIFY_EXIT(run, 0);
        const QString path = QString::fromStdString(run.json()["path"].get<std::string>());
        const QFileInfo log(path);
        const QString part = log.absolutePath() + "/." + log.completeBaseName() + "-00112233aabb." +
                             QString::number(log.size()) + ".part";
        QVERIFY(QFile::rename(path, part));
        QVERIFY(QFile::remove(path + ".info"));
        QVERIFY(QFile::remove(path + ".bilan.json"));
        {
            QFile file(part);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-600),
                                     QFileDevice::FileModificationTime));
        }
        const auto listed = runDiag({"logs"});
        QEM_VERIFY_EXIT(listed, 0);
        const json logs = listed.json()["logs"];
        QCOMPARE(logs.size(), std::size_t(1));
        QEM_COMPARE_JSON(logs[0]["path"], json(text(path)));
        QEM_COMPARE_JSON(logs[0]["vin"], json("1QEME85DEMO000085"));
        QEM_COMPARE_JSON(logs[0]["encrypted"], json(true));
        QVERIFY(QFile::exists(path + ".info"));
        QVERIFY(!QFile::exists(part));
    }

    // The Logs folder cannot be written (a file has its name): qem_diag asks
    // where else to write the drive, and never says it is kept when it is not.
    void aLogThatCannotBeWrittenGoesWhereThePersonSays_data() {
        QTest::addColumn<QStringList>("answers"); // "BAD": a folder that cannot be written either
        QTest::addColumn<int>("exitCode");
        QTest::newRow("another folder") << QStringList{"ailleurs"} << 0;
        QTest::newRow("one that fails too, then another") << QStringList{"BAD", "ailleurs"} << 0;
        QTest::newRow("no answer: lost, and said so") << QStringList{} << 1;
        QTest::newRow("an empty answer gives up") << QStringList{""} << 1;
    }

    void aLogThatCannotBeWrittenGoesWhereThePersonSays() {
        QFETCH(QStringList, answers);
        QFETCH(int, exitCode);
        qem_test::writeFile(qem_test::dataFilePath("Logs"), "not a folder");
        const QTemporaryDir elsewhere;
        const QString bad = elsewhere.filePath("a-file");
        qem_test::writeFile(bad, "not a folder either");
        QByteArray typed;
        for (const QString& answer : answers)
            typed += (answer == "BAD"    ? bad
                      : answer.isEmpty() ? QString()
                                         : elsewhere.filePath(answer))
                         .toUtf8() +
                     "\n";
        const auto run = runDiag({"record", "--demo", "--seconds", "1"}, typed);
        QEM_VERIFY_EXIT(run, exitCode);
        const QString err = run.errText();
        QVERIFY2(err.contains("Dossier où écrire le log (Entrée pour abandonner)"), qPrintable(err));
        QVERIFY2(!err.contains(".part"), qPrintable(err));
        // Each failure told to the person once, on a line of its own.
        QCOMPARE(err.count("\nLe log n'a pas pu être enregistré"), int(answers.count("BAD")) + 1);
        if (exitCode != 0) {
            QCOMPARE(run.out, QByteArray());
            QVERIFY2(err.contains("Log non enregistré : l'enregistrement de ce trajet est perdu."),
                     qPrintable(err));
            return;
        }
        const QString path = QString::fromStdString(run.json()["path"].get<std::string>());
        QVERIFY2(path.startsWith(elsewhere.filePath("ailleurs") + "/QEM_1QEME85DEMO000085_"),
                 qPrintable(path));
        QVERIFY(qem_test::readFile(path).startsWith("QEMLOG01"));
        QVERIFY(err.contains("Log enregistré : " + path));
        QVERIFY(!err.contains("perdu"));
    }

    void recordWritesIntoTheFolderGiven() {
        const QTemporaryDir elsewhere;
        const auto run =
            runDiag({"record", "--demo", "--seconds", "1", "--folder", elsewhere.filePath("clé USB")});
        QEM_VERIFY_EXIT(run, 0);
        const QString path = QString::fromStdString(run.json()["path"].get<std::string>());
        QVERIFY2(path.startsWith(elsewhere.filePath("clé USB") + "/QEM_"), qPrintable(path));
        QVERIFY(QFileInfo::exists(path + ".info"));
        QVERIFY(!QDir(qem_test::dataFilePath("Logs")).exists() ||
                QDir(qem_test::dataFilePath("Logs")).entryList(QDir::Files).isEmpty());
    }

    void recordOfAnUnknownProfileFails() {
        const auto run = runDiag({"record", "--demo", "--seconds", "1", "--profile", "nope"});
        QEM_VERIFY_EXIT(run, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.errText().contains("Profil inconnu : nope"), qPrintable(run.errText()));
    }

    void clearingAsksFirst_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("--yes") << QStringList{"clear", "--demo", "--yes"} << QByteArray() << 0
                               << "Codes effacés.";
        QTest::newRow("confirmed") << QStringList{"clear", "--demo"} << QByteArray("oui\n") << 0
                                   << "Tapez « oui » pour confirmer";
        QTest::newRow("confirmed in English")
            << QStringList{"clear", "--demo", "--lang", "en"} << QByteArray("Yes\n") << 0 << "Codes cleared.";
        QTest::newRow("declined") << QStringList{"clear", "--demo"} << QByteArray("non\n") << 1
                                  << "Effacement annulé.";
        QTest::newRow("no answer") << QStringList{"--lang", "en", "clear", "--demo"} << QByteArray() << 1
                                   << "Clearing cancelled.";
    }

    void clearingAsksFirst() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, typed);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const auto run = runDiag(arguments, typed);
        QEM_VERIFY_EXIT(run, exitCode);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        if (exitCode != 0) {
            QCOMPARE(run.out, QByteArray());
            return;
        }
        const json result = run.json();
        QVERIFY2(!result.is_discarded(), run.out.constData());
        QEM_COMPARE_JSON(result["cleared"], json(true));
        // Read again after clearing: the demo car's codes are gone.
        QEM_COMPARE_JSON(result["codes"]["mil"], json(false));
        QEM_COMPARE_JSON(result["codes"]["modules"], json::array());
        QVERIFY(!result["codes"].contains("freeze_frame"));
        QEM_COMPARE_JSON(result["codes"]["readiness"]["not_ready"], json(5));
    }
};

QEM_TEST_MAIN(TestQemDiag)
#include "test_qem_diag.moc"
