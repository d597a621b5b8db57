#include "child_process.h"
#include "core/json.h"
#include "json_compare.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "recording/log_object.h"
#include "review_fixtures.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>

namespace {

struct Run : qem_test::ChildRun {
    QString errText() const { return QString::fromUtf8(err); }
    ordered_json json() const { return ordered_json::parse(out.begin(), out.end(), nullptr, false); }
};

Run logtool(const QStringList& arguments) {
    qem_test::ChildOptions options;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        options.environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    return {qem_test::runChild(QStringLiteral(QEM_LOGTOOL_PATH), arguments, options)};
}

ordered_json sampleLog() {
    DriveLog drive;
    drive.createdAt = QStringLiteral("2026-03-05T14:07:09.000");
    drive.durationS = 0.2;
    drive.vehicle = ordered_json{{"vin", "1QEME85DEMO000085"}};
    drive.profile = ordered_json{{"id", "e85"}, {"name", "E85"}, {"author", "QEM"}};
    drive.channels = {ChannelInfo{"rpm", "Régime", "tr/min", 0, 8000, 0}};
    auto series = std::make_shared<RecordedSeries>();
    series->t = {0, 0.1};
    series->columns = {{812, std::nan("")}};
    drive.series = series;
    return logObject(drive);
}

} // namespace

#define VERIFY_EXIT(run, code)                                                                               \
    QVERIFY2((run).finished && (run).exitCode == (code),                                                     \
             qPrintable(QStringLiteral("exit %1: %2").arg((run).exitCode).arg((run).errText())))

// The shop's tool, run as the shop runs it: a key pair, then the logs the
// program sealed under it opened, checked and described.
class TestQemLogtool : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_keys;
    LogKey m_key;

    QString writeSealed(const QString& name) {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        return writeLogFiles(sampleLog(), m_key, folder).path;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_keys = m_dir.filePath(QStringLiteral("keys"));
        const Run run =
            logtool({"keygen", "--out", m_keys, "--kid", "atelier-2026", "--email", "atelier@qem.fr"});
        VERIFY_EXIT(run, 0);
        const ordered_json made = run.json();
        QEM_COMPARE_JSON(made["kid"], ordered_json("atelier-2026"));
        QEM_COMPARE_JSON(made["bits"], ordered_json(3072));
        QVERIFY(run.errText().contains("QEM_LOG_KEY"));
        const DecodedLogKey decoded = decodeLogKey(qem_test::readFile(m_keys + "/qem_public_key.json"));
        QVERIFY2(decoded.key, qPrintable(decoded.problem));
        m_key = *decoded.key;
    }

    void keygenMakesAKeyTheProgramLoadsAndAPrivateFileOnlyItsOwnerReads() {
        QCOMPARE(m_key.kid, QStringLiteral("atelier-2026"));
        QCOMPARE(m_key.email, QStringLiteral("atelier@qem.fr"));
        QCOMPARE(m_key.n.size(), 384);
        QCOMPARE(m_key.e, QByteArray::fromHex("010001"));
        const QFileInfo privateKey(m_keys + "/qem_private_key.pem");
        const QFile::Permissions mode = privateKey.permissions();
        QVERIFY(mode.testFlag(QFile::ReadOwner) && mode.testFlag(QFile::WriteOwner));
        QVERIFY(!(mode & (QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)));
        QVERIFY(qem_test::readFile(privateKey.filePath()).startsWith("-----BEGIN PRIVATE KEY-----"));
        // Through the variable, the program takes it as its key.
        qputenv("QEM_LOG_KEY", QFile::encodeName(m_keys + "/qem_public_key.json"));
        QCOMPARE(loadLogKey(), std::optional(m_key));
        qunsetenv("QEM_LOG_KEY");
    }

    void keygenNeverReplacesAKey() {
        const QByteArray before = qem_test::readFile(m_keys + "/qem_private_key.pem");
        const Run run = logtool({"keygen", "--out", m_keys});
        VERIFY_EXIT(run, 1);
        QVERIFY2(run.errText().contains("existe déjà"), qPrintable(run.errText()));
        QCOMPARE(qem_test::readFile(m_keys + "/qem_private_key.pem"), before);
    }

    void openGivesTheLogsJson() {
        const QString log = writeSealed("open");
        const Run run = logtool({"open", log, "--key", m_keys + "/qem_private_key.pem"});
        VERIFY_EXIT(run, 0);
        QCOMPARE(run.out, jsonBytes(sampleLog()) + '\n');
        const QString out = m_dir.filePath("open/log.json");
        const Run toFile = logtool({"open", log, "--key=" + m_keys + "/qem_private_key.pem", "--out", out});
        VERIFY_EXIT(toFile, 0);
        QCOMPARE(toFile.out, QByteArray());
        QCOMPARE(qem_test::readFile(out), jsonBytes(sampleLog()));
    }

    void aPlainLogOpensWithoutKey() {
        const QString folder = m_dir.filePath("plain");
        QDir().mkpath(folder);
        const QString log = writeLogFiles(sampleLog(), std::nullopt, folder).path;
        const Run run = logtool({"open", log});
        VERIFY_EXIT(run, 0);
        QCOMPARE(run.out, jsonBytes(sampleLog()) + '\n');
        const Run info = logtool({"info", log});
        VERIFY_EXIT(info, 0);
        QCOMPARE(info.json().dump(), std::string(R"({"form":"QEMRAW01","fileBytes":)") +
                                         std::to_string(QFileInfo(log).size()) +
                                         R"(,"encrypted":false,"payloadBytes":)" +
                                         std::to_string(QFileInfo(log).size() - 8) + "}");
    }

    void infoDescribesTheEnvelopeWithoutAKey() {
        const QString log = writeSealed("info");
        const Run run = logtool({"info", log, "--lang", "en"});
        VERIFY_EXIT(run, 0);
        const ordered_json info = run.json();
        QEM_COMPARE_JSON(info["form"], ordered_json("QEMLOG01"));
        QEM_COMPARE_JSON(info["kid"], ordered_json("atelier-2026"));
        QEM_COMPARE_JSON(info["wrappedKeyBytes"], ordered_json(384));
        QEM_COMPARE_JSON(info["tagBytes"], ordered_json(16));
        QCOMPARE(info["nonce"].get<std::string>().size(), std::size_t(24));
        const qint64 size = QFileInfo(log).size();
        QEM_COMPARE_JSON(info["fileBytes"], ordered_json(size));
        QEM_COMPARE_JSON(info["ciphertextBytes"], ordered_json(size - (8 + 2 + 12 + 2 + 384 + 12 + 16)));
    }

    // The shop's scripts get the same CSV as the review's export: French
    // format by default in French, the other one when asked.
    void exportWritesTheDriveAsCsv_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("decimal");
        QTest::newRow("French default")
            << QStringList{} << QByteArray("Temps (s);Régime (tr/min)\r\n0,000;812\r\n0,100;\r\n") << "comma";
        QTest::newRow("points asked for")
            << QStringList{"--decimal", "point"}
            << QByteArray("Temps (s),Régime (tr/min)\r\n0.000,812\r\n0.100,\r\n") << "point";
        QTest::newRow("English default")
            << QStringList{"--lang", "en"}
            << QByteArray("Time (s),Régime (tr/min)\r\n0.000,812\r\n0.100,\r\n") << "point";
    }
    void exportWritesTheDriveAsCsv() {
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, expected);
        QFETCH(QString, decimal);
        const QString log = writeSealed("export");
        const QString csv = m_dir.filePath("export/drive.csv");
        const Run run = logtool(
            QStringList{"export", log, "--key", m_keys + "/qem_private_key.pem", "--csv", csv} + extra);
        VERIFY_EXIT(run, 0);
        QCOMPARE(qem_test::readFile(csv), QByteArray("\xEF\xBB\xBF") + expected);
        const ordered_json told = run.json();
        QEM_COMPARE_JSON(told["rows"], ordered_json(2));
        QEM_COMPARE_JSON(told["decimal"], ordered_json(utf8(decimal)));
    }

    void exportRefusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key for a sealed log")
            << QStringList{"--csv", "out.csv"} << 1 << "donnez la clé privée avec --key";
        QTest::newRow("no output") << QStringList{"--key", "k.pem"} << 2 << "--csv FICHIER est nécessaire";
        QTest::newRow("unknown decimal")
            << QStringList{"--csv", "o.csv", "--decimal", "dot"} << 2 << "n'est ni point ni comma";
    }
    void exportRefusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run run = logtool(QStringList{"export", writeSealed("refused")} + arguments);
        VERIFY_EXIT(run, code);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(!QFileInfo::exists("out.csv"));
    }

    // The trim table of the small drive worked out by hand (its cells are
    // checked one by one in the review's tests): the JSON the shop's scripts read.
    void tableGivesTheTrimTable() {
        const QString folder = m_dir.filePath("table");
        QDir().mkpath(folder);
        const QString log = writeLogFiles(logObject(qem_test::trimDrive()), m_key, folder).path;
        const Run run = logtool({"table", log, "--key", m_keys + "/qem_private_key.pem", "--x", "rpm", "--y",
                                 "load", "--x-breaks", "1000,2000,3000", "--y-breaks", "20 50 80", "--bank",
                                 "1", "--min-hits", "2", "--max-throttle-rate", "20"});
        VERIFY_EXIT(run, 0);
        const ordered_json table = run.json();
        QEM_COMPARE_JSON(table["x"],
                         (ordered_json{{"channel", "rpm"}, {"breaks", {1000.0, 2000.0, 3000.0}}}));
        QEM_COMPARE_JSON(table["y"]["breaks"], (ordered_json{20.0, 50.0, 80.0}));
        QEM_COMPARE_JSON(table["samples"], ordered_json(8));
        const ordered_json none = ordered_json{{"mean", nullptr}, {"count", 0}, {"state", nullptr}};
        QEM_COMPARE_JSON(table["cells"],
                         (ordered_json{{{{"mean", 4.75}, {"count", 4}, {"state", "ok"}}, none, none},
                                       {none, {{"mean", 3.0}, {"count", 2}, {"state", "ok"}}, none},
                                       {none, none, {{"mean", -7.0}, {"count", 2}, {"state", "rich"}}}}));
        // Default breakpoints: engine speed from 800 rpm, load by tens.
        const Run defaults =
            logtool({"table", log, "--key", m_keys + "/qem_private_key.pem", "--x", "rpm", "--y", "load"});
        VERIFY_EXIT(defaults, 0);
        QCOMPARE(defaults.json()["x"]["breaks"].front().get<double>(), 800.0);
        QCOMPARE(defaults.json()["y"]["breaks"].size(), std::size_t(10));
        QEM_COMPARE_JSON(defaults.json()["samples"], ordered_json(11));
    }

    void tableRefusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key for a sealed log")
            << QStringList{"--x", "rpm", "--y", "load"} << 1 << "donnez la clé privée avec --key";
        QTest::newRow("a channel the drive lacks")
            << QStringList{"--key", "KEY", "--x", "rpm", "--y", "map"} << 1 << "pas de voie « map »";
        QTest::newRow("no y axis") << QStringList{"--key", "KEY", "--x", "rpm"} << 2
                                   << "--y VOIE est nécessaire";
        QTest::newRow("breakpoints not rising")
            << QStringList{"--key", "KEY", "--x", "rpm", "--y", "load", "--x-breaks", "2000,1000"} << 2
            << "n'est pas une liste de nombres croissants";
        QTest::newRow("no hits") << QStringList{"--key", "KEY",  "--x",        "rpm",
                                                "--y",   "load", "--min-hits", "0"}
                                 << 2 << "--min-hits : « 0 » n'est pas un nombre d'au moins 1";
        QTest::newRow("a third bank")
            << QStringList{"--key", "KEY", "--x", "rpm", "--y", "load", "--bank", "3"} << 2
            << "--bank : 1, 2 ou both";
    }
    void tableRefusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        arguments.replaceInStrings(QStringLiteral("KEY"), m_keys + "/qem_private_key.pem");
        const Run run = logtool(QStringList{"table", writeSealed("table-refused")} + arguments);
        VERIFY_EXIT(run, code);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
        QVERIFY(run.out.isEmpty());
    }

    void badLogsAndKeysAreToldClearly_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("the development key instead of the shop's")
            << "dev key"
            << "Cette clé privée n'ouvre pas ce log : il a été scellé pour la clé « atelier-2026 »";
        QTest::newRow("no key for a sealed log") << "no key"
                                                 << "donnez la clé privée avec --key";
        QTest::newRow("a key file that is not one") << "bad key"
                                                    << "Clé privée illisible";
        QTest::newRow("a byte altered") << "tampered"
                                        << "Le log a été altéré ou est incomplet";
        QTest::newRow("the end cut off") << "truncated"
                                         << "Le log a été altéré ou est incomplet";
        QTest::newRow("cut inside its header") << "header"
                                               << "n'est pas un log QEM complet";
        QTest::newRow("missing file") << "missing"
                                      << "Log illisible";
        QTest::newRow("English") << "english"
                                 << "The log was altered or is incomplete";
    }

    void badLogsAndKeysAreToldClearly() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QString log = writeSealed("bad");
        QString key = m_keys + "/qem_private_key.pem";
        QByteArray envelope = qem_test::readFile(log);
        QStringList extra;
        if (change == "dev key")
            key = QStringLiteral(DEV_LOG_KEY_PEM);
        else if (change == "bad key")
            key = m_keys + "/qem_public_key.json";
        else if (change == "tampered" || change == "english")
            envelope[envelope.size() - 40] = char(envelope[envelope.size() - 40] ^ 0x80);
        else if (change == "truncated")
            envelope.chop(100);
        else if (change == "header")
            envelope.truncate(200);
        else if (change == "missing")
            log += ".absent";
        if (change == "english")
            extra << "--lang"
                  << "en";
        if (change != "missing")
            qem_test::writeFile(log, envelope);
        QStringList arguments{"open", log};
        if (change != "no key")
            arguments << "--key" << key;
        const Run run = logtool(arguments + extra);
        VERIFY_EXIT(run, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
    }

    void badUsageExitsWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << "commande manquante";
        QTest::newRow("unknown command") << QStringList{"decrypt", "x"} << "commande inconnue : decrypt";
        QTest::newRow("keygen without a folder") << QStringList{"keygen"} << "--out DOSSIER est nécessaire";
        QTest::newRow("open without a log") << QStringList{"open"} << "fichier de log manquant";
        QTest::newRow("option of another command")
            << QStringList{"info", "x", "--key", "k"} << "--key ne s'applique pas à la commande info";
        QTest::newRow("unknown option, English")
            << QStringList{"--lang", "en", "info", "--fast"} << "unknown option: --fast";
    }

    void badUsageExitsWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = logtool(arguments);
        VERIFY_EXIT(run, 2);
        QVERIFY2(run.errText().contains(message), qPrintable(run.errText()));
    }

    void helpExplainsTheCommands() {
        const Run run = logtool({"--help", "--lang", "en"});
        VERIFY_EXIT(run, 0);
        for (const char* fragment : {"keygen --out DIR", "open LOG", "info LOG", "0600", "Never replaces"})
            QVERIFY2(run.out.contains(fragment), fragment);
    }
};

QEM_TEST_MAIN(TestQemLogtool)
#include "test_qem_logtool.moc"
