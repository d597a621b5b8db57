#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "diagnostics/code_reports.h"
#include "diagnostics/freeze_frame.h"
#include "diagnostics/trouble_codes.h"
#include "test_main.h"

#include <QTemporaryDir>

namespace {

// "P0171@Moteur (ECM), P0700@Boîte (TCM)"
QString summary(const QList<TroubleCode>& codes) {
    QStringList parts;
    for (const TroubleCode& code : codes)
        parts << code.code + u'@' + code.module;
    return parts.join(QStringLiteral(", "));
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

Q_DECLARE_METATYPE(ObdBus)

class TestTroubleCodes : public QObject {
    Q_OBJECT

private slots:
    // The databases come from the program's resources, as at start-up.
    void initTestCase() { loadCodeDescriptions(); }
    void init() { applyLanguage(QStringLiteral("fr")); }

    void decodesTwoBytes_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("code"); // empty: none
        QTest::newRow("powertrain") << 0x01 << 0x71 << "P0171";
        QTest::newRow("chassis") << 0x41 << 0x23 << "C0123";
        QTest::newRow("network") << 0xC1 << 0x00 << "U0100";
        QTest::newRow("body, manufacturer digit") << 0x91 << 0x2A << "B112A";
        QTest::newRow("digit 3, hex letters") << 0x3F << 0xFF << "P3FFF";
        QTest::newRow("leading zeros kept") << 0x00 << 0x01 << "P0001";
        QTest::newRow("00 00 is no code") << 0x00 << 0x00 << "";
    }
    void decodesTwoBytes() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QString, code);
        QCOMPARE(decodeCode(static_cast<quint8>(a), static_cast<quint8>(b)).value_or(QString()), code);
    }

    void describesFromTheDatabaseOrFallback_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("French database") << "fr"
                                         << "P0171"
                                         << "Mélange trop pauvre (banc 1)";
        QTest::newRow("English database") << "en"
                                          << "P0171"
                                          << "System Too Lean (Bank 1)";
        QTest::newRow("English network code") << "en"
                                              << "U0100"
                                              << R"(Lost Communication With ECM/PCM "A")";
        QTest::newRow("French, outside the database")
            << "fr"
            << "P1234"
            << "Groupe motopropulseur (dosage air / carburant) — code constructeur, description à vérifier";
        QTest::newRow("English, outside the database")
            << "en"
            << "P1234"
            << "Powertrain (fuel and air metering) — manufacturer code, description to be confirmed";
    }
    void describesFromTheDatabaseOrFallback() {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, description);
        applyLanguage(language);
        QCOMPARE(describe(code), description);
        QCOMPARE((TroubleCode{code, QStringLiteral("Moteur (ECM)")}.description()), description);
    }

    void fallbackFromTheCodeCharacters_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        const QString toCheck = QStringLiteral(", description à vérifier");
        QTest::newRow("U generic, English") << "en"
                                            << "U0100"
                                            << "Network communication — generic code";
        QTest::newRow("U manufacturer, French") << "fr"
                                                << "U3000"
                                                << "Réseau de communication — code constructeur";
        QTest::newRow("C") << "fr"
                           << "C0035"
                           << "Châssis — code générique";
        QTest::newRow("B") << "en"
                           << "B1001"
                           << "Body — manufacturer code";
        QTest::newRow("unknown letter") << "en"
                                        << "X2000"
                                        << "Network communication — generic code";
        QTest::newRow("area 2") << "fr"
                                << "P2299"
                                << "Groupe motopropulseur (dosage air / carburant) — "
                                   "code générique" +
                                       toCheck;
        QTest::newRow("area 3") << "en"
                                << "P3399"
                                << "Powertrain (ignition / misfire) — manufacturer code, description to be "
                                   "confirmed";
        QTest::newRow("area 4") << "fr"
                                << "P0499"
                                << "Groupe motopropulseur (antipollution) — code générique" + toCheck;
        QTest::newRow("area 5") << "fr"
                                << "P0599"
                                << "Groupe motopropulseur (vitesse / ralenti / entrées) — code générique" +
                                       toCheck;
        QTest::newRow("area 6") << "en"
                                << "P1699"
                                << "Powertrain (computer / outputs) — manufacturer code, description to be "
                                   "confirmed";
        QTest::newRow("area 8") << "fr"
                                << "P0899"
                                << "Groupe motopropulseur (boîte de vitesses) — code générique" + toCheck;
        QTest::newRow("area A") << "en"
                                << "P0A99"
                                << "Powertrain (other) — generic code, description to be confirmed";
        QTest::newRow("too short") << "fr"
                                   << "P017"
                                   << "Code inconnu";
        QTest::newRow("too long, English") << "en"
                                           << "P01711"
                                           << "Unknown code";
    }
    void fallbackFromTheCodeCharacters() {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, description);
        applyLanguage(language);
        QCOMPARE(fallbackDescription(code), description);
    }

    void missingDatabasesLeaveTheFallback() {
        QTemporaryDir empty;
        const CodeDescriptions none = CodeDescriptions::fromFolder(empty.path());
        QVERIFY(none.french.isEmpty() && none.english.isEmpty());
        QCOMPARE(none.describe(QStringLiteral("P0171")), fallbackDescription(QStringLiteral("P0171")));
    }

    void readsADatabaseFile_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<QStringList>("entries"); // "code=description"
        QTest::newRow("codes and texts") << QByteArray(R"({"P0171": "Trop pauvre", "U0100": "Perte ECM"})")
                                         << QStringList{"P0171=Trop pauvre", "U0100=Perte ECM"};
        QTest::newRow("values that are not text become their JSON text")
            << QByteArray(R"({"P0001": 5, "P0002": true, "P0003": null, "P0004": ["a"]})")
            << QStringList{"P0001=5", "P0002=true", "P0003=null", R"(P0004=["a"])"};
        QTest::newRow("an object value keeps its keys in written order")
            << QByteArray(R"({"P0171": "Trop pauvre", "P0005": {"b": 1, "a": [{"z": 0, "y": 1}]}})")
            << QStringList{"P0005={\"b\":1,\"a\":[{\"z\":0,\"y\":1}]}", "P0171=Trop pauvre"};
        QTest::newRow("a code written twice keeps its last text")
            << QByteArray(R"({"P0171": "a", "P0171": "b"})") << QStringList{"P0171=b"};
        QTest::newRow("codes in any order, one of them twice")
            << QByteArray(
                   R"({"U0100": "x", "B1000": "y", "P0171": "a", "C0035": "z", "P0171": "b", "P0": ""})")
            << QStringList{"B1000=y", "C0035=z", "P0171=b", "P0=", "U0100=x"};
        QTest::newRow("not an object") << QByteArray(R"(["P0171"])") << QStringList{};
        QTest::newRow("text after the object") << QByteArray(R"({"P0171": "a"} x)") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("{\"P0171\": ") << QStringList{};
        QTest::newRow("missing file") << QByteArray() << QStringList{};
    }
    void readsADatabaseFile() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        const QString path = content.isEmpty() ? dir.filePath(QStringLiteral("none.json"))
                                               : writeFile(dir, QStringLiteral("dtc.json"), content);
        const CodeDatabase database = readCodeDatabase(path);
        QStringList found;
        for (const QString& code : database.codes())
            found << code + u'=' + database.find(code).value_or(QStringLiteral("(lost)"));
        found.sort();
        QCOMPARE(database.size(), entries.size());
        // Before, between (a longer code after a shorter one) and after the codes.
        for (const char* absent : {"A", "P01711", "P017", "Z"})
            QVERIFY2(!database.find(QString::fromLatin1(absent)), absent);
        QCOMPARE(found, entries);
    }

    void moduleNamesFollowTheIdentifier_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        QTest::newRow("7E8") << "7E8"
                             << "Moteur (ECM)"
                             << "Engine (ECM)";
        QTest::newRow("7E9") << "7E9"
                             << "Calculateur 7E9"
                             << "Module 7E9";
        QTest::newRow("7EA") << "7EA"
                             << "Boîte (TCM)"
                             << "Transmission (TCM)";
        QTest::newRow("7EB") << "7EB"
                             << "Calculateur 7EB"
                             << "Module 7EB";
        QTest::newRow("other") << "7EC"
                               << "Module 7EC"
                               << "Module 7EC";
    }
    void moduleNamesFollowTheIdentifier() {
        QFETCH(QString, id);
        QFETCH(QString, french);
        QFETCH(QString, english);
        QCOMPARE(moduleName(id), french);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(moduleName(id), english);
    }

    void parsesOneServiceReply_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("positive");
        QTest::addColumn<ObdBus>("bus");
        QTest::addColumn<QString>("codes");
        const auto can11 = ObdBus::can11;
        const auto can29 = ObdBus::can29;
        const auto j1850 = ObdBus::nonCan;
        QTest::newRow("two modules with headers on")
            << "fr"
            << "7E8 06 43 02 01 71 01 74\r7EA 04 43 01 07 00\r\r" << 0x43 << can11
            << "P0171@Moteur (ECM), P0174@Moteur (ECM), P0700@Boîte (TCM)";
        QTest::newRow("two modules, English, spaces off")
            << "en"
            << "7E806430201710174\r7EA0443010700\r" << 0x43 << can11
            << "P0171@Engine (ECM), P0174@Engine (ECM), P0700@Transmission (TCM)";
        QTest::newRow("first and consecutive frames")
            << "fr"
            << "7E8 10 0A 47 04 01 71 01 74\r7E8 21 03 00 04 20 00 00 00\r" << 0x47 << can11
            << "P0171@Moteur (ECM), P0174@Moteur (ECM), P0300@Moteur (ECM), P0420@Moteur (ECM)";
        QTest::newRow("interleaved modules")
            << "fr"
            << "7E8 10 08 43 03 01 71 01 74\r7EA 04 43 01 07 00\r7E8 21 03 00 00 00 00 00 00\r" << 0x43
            << can11 << "P0171@Moteur (ECM), P0174@Moteur (ECM), P0300@Moteur (ECM), P0700@Boîte (TCM)";
        QTest::newRow("consecutive frame without a first frame")
            << "fr"
            << "7E9 21 01 71 01 74 00 00 00\r" << 0x43 << can11 << "";
        QTest::newRow("same code twice in a module, and in another module")
            << "fr"
            << "7E8 06 43 02 01 71 01 71\r7EB 04 43 01 01 71\r" << 0x43 << can11
            << "P0171@Moteur (ECM), P0171@Calculateur 7EB";
        QTest::newRow("a module refusing the service")
            << "fr"
            << "7E8 03 7F 03 11\r7EA 04 43 01 07 00\r" << 0x43 << can11 << "P0700@Boîte (TCM)";
        QTest::newRow("no codes") << "fr"
                                  << "7E8 02 43 00\r" << 0x43 << can11 << "";
        QTest::newRow("NO DATA") << "fr"
                                 << "NO DATA\r\r" << 0x47 << can11 << "";
        QTest::newRow("error text beside an answer")
            << "fr"
            << "7E8 04 4A 01 01 71\rCAN ERROR\r" << 0x4A << can11 << "P0171@Moteur (ECM)";
        QTest::newRow("another service's answer") << "fr"
                                                  << "43 01 71 00 00 00 00\r" << 0x47 << j1850 << "";
        QTest::newRow("question mark") << "fr"
                                       << "?\r" << 0x43 << j1850 << "";
        QTest::newRow("J1850 pairs, 00 00 skipped")
            << "fr"
            << "43 01 71 00 00 00 00\r" << 0x43 << j1850 << "P0171@Moteur (PCM)";
        QTest::newRow("J1850 messages in order, English")
            << "en"
            << "43 01 71 01 74 03 00\r43 04 20 00 00 00 00\r" << 0x43 << j1850
            << "P0171@Engine (PCM), P0174@Engine (PCM), P0300@Engine (PCM), P0420@Engine (PCM)";
        QTest::newRow("J1850 duplicate in one message")
            << "fr"
            << "47 01 71 01 71 00 00\r" << 0x47 << j1850 << "P0171@Moteur (PCM)";
        QTest::newRow("29-bit CAN skips the count byte")
            << "fr"
            << "18DAF110 06 43 02 01 71 01 74\r" << 0x43 << can29 << "P0171@Moteur (ECM), P0174@Moteur (ECM)";
        QTest::newRow("the same bytes read as J1850 pairs")
            << "fr"
            << "43 02 01 71 01 74\r" << 0x43 << j1850 << "P0201@Moteur (PCM), C3101@Moteur (PCM)";
        QTest::newRow("29-bit CAN multi-frame")
            << "fr"
            << "18DAF110 10 0A 43 04 01 71 01 74\r18DAF110 21 03 00 04 20 00 00 00\r" << 0x43 << can29
            << "P0171@Moteur (ECM), P0174@Moteur (ECM), P0300@Moteur (ECM), P0420@Moteur (ECM)";
    }

    // What real adapters send: padding, frames out of order, two modules on
    // 29-bit CAN, "response pending" before the answer, error words, headers on
    // off CAN. Padding never becomes a code and modules never merge.
    void parsesRepliesAsAdaptersSendThem_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("positive");
        QTest::addColumn<ObdBus>("bus");
        QTest::addColumn<QString>("codes");
        const auto can11 = ObdBus::can11;
        const auto can29 = ObdBus::can29;
        const auto nonCan = ObdBus::nonCan;
        const QString engineCodes =
            "P0171@Moteur (ECM), P0174@Moteur (ECM), P0300@Moteur (ECM), P0420@Moteur (ECM)";
        QTest::newRow("29-bit: engine multi-frame and transmission 43 01 07 00")
            << "18DAF110 10 0A 43 04 01 71 01 74\r18DAF118 04 43 01 07 00 AA AA AA\r"
               "18DAF110 21 03 00 04 20 AA AA AA\r"
            << 0x43 << can29 << engineCodes + ", P0700@Boîte (TCM)";
        QTest::newRow("29-bit, transmission first, spaces off, padding 55")
            << "18DAF11804430107005555 55\r18DAF110100A430401710174\r18DAF1102103000420555555\r" << 0x43
            << can29 << "P0700@Boîte (TCM), " + engineCodes;
        QTest::newRow("29-bit, another module's address")
            << "18DAF128 04 47 01 C1 00 00 00 00\r" << 0x47 << can29 << "U0100@Module 18DAF128";
        for (const char* padding : {"00", "AA", "55"}) {
            QTest::newRow(qPrintable(QStringLiteral("11-bit single frame padded with %1").arg(padding)))
                << QStringLiteral("7E8 04 43 01 01 71 %1 %1 %1\r7EA 02 43 00 %1 %1 %1 %1 %1\r").arg(padding)
                << 0x43 << can11 << "P0171@Moteur (ECM)";
            QTest::newRow(qPrintable(QStringLiteral("11-bit multi-frame padded with %1").arg(padding)))
                << QStringLiteral("7E8 10 0A 43 04 01 71 01 74\r7E8 21 03 00 04 20 %1 %1 %1\r").arg(padding)
                << 0x43 << can11 << engineCodes;
        }
        QTest::newRow("consecutive frames out of order")
            << "7E8 10 0E 43 06 01 71 01 74\r7E8 22 42 AA AA AA AA AA AA\r7E8 21 03 00 04 20 C1 00 04\r"
            << 0x43 << can11 << engineCodes + ", U0100@Moteur (ECM), P0442@Moteur (ECM)";
        QTest::newRow("a lost frame: the codes before it")
            << "7E8 10 0E 43 06 01 71 01 74\r7E8 22 42 AA AA AA AA AA AA\r" << 0x43 << can11
            << "P0171@Moteur (ECM), P0174@Moteur (ECM)";
        QTest::newRow("response pending, then the answer")
            << "7E8 03 7F 03 78\r7E8 06 43 02 01 71 01 74\r" << 0x43 << can11
            << "P0171@Moteur (ECM), P0174@Moteur (ECM)";
        QTest::newRow("response pending only") << "7E8 03 7F 07 78 AA AA AA AA\r" << 0x47 << can11 << "";
        QTest::newRow("29-bit response pending, then the answer")
            << "18DAF110 03 7F 0A 78\r18DAF110 04 4A 01 04 20\r" << 0x4A << can29 << "P0420@Moteur (ECM)";
        QTest::newRow("a frame with a data error is dropped")
            << "7E8 06 43 02 01 71 01 74 <DATA ERROR\r7EA 04 43 01 07 00\r" << 0x43 << can11
            << "P0700@Boîte (TCM)";
        for (const char* error : {"BUFFER FULL", "<RX ERROR", "CAN ERROR", "BUS ERROR", "FB ERROR",
                                  "BUS BUSY", "LV RESET", "STOPPED"})
            QTest::newRow(error) << QString::fromLatin1(error) + "\r" << 0x43 << can11 << "";
        QTest::newRow("buffer full after a first frame: the codes it held")
            << "7E8 10 0E 43 06 01 71 01 74\rBUFFER FULL\r" << 0x43 << can11
            << "P0171@Moteur (ECM), P0174@Moteur (ECM)";
        QTest::newRow("J1850 with headers on")
            << "48 6B 10 43 01 71 01 74 03 00 5C\r48 6B 10 43 04 20 00 00 00 00 A1\r" << 0x43 << nonCan
            << "P0171@Moteur (PCM), P0174@Moteur (PCM), P0300@Moteur (PCM), P0420@Moteur (PCM)";
        QTest::newRow("KWP with headers on")
            << "87 F1 10 47 01 71 00 00 00 00 C2\r" << 0x47 << nonCan << "P0171@Moteur (PCM)";
        QTest::newRow("ISO 9141, bus init, response pending, headers off")
            << "BUS INIT: ...OK\r7F 03 78\r43 01 71 00 00 00 00\r" << 0x43 << nonCan << "P0171@Moteur (PCM)";
        QTest::newRow("off CAN, another service's answer with headers on")
            << "48 6B 10 41 01 43 07 65 00 7A\r" << 0x43 << nonCan << "";
    }
    void parsesRepliesAsAdaptersSendThem() {
        QFETCH(QString, reply);
        QFETCH(int, positive);
        QFETCH(ObdBus, bus);
        QFETCH(QString, codes);
        QCOMPARE(summary(parseCodes(reply, static_cast<quint8>(positive), bus)), codes);
    }

    void clearIsConfirmedByAnAnswerBeginningWith44_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("44") << "44\r\r" << true;
        QTest::newRow("one module refuses, another confirms") << "7F 04 22\r44\r" << true;
        QTest::newRow("response pending, then 44") << "7F 04 78\r44\r" << true;
        QTest::newRow("searching first") << "SEARCHING...\r44\r" << true;
        QTest::newRow("refused") << "7F 04 22\r" << false;
        QTest::newRow("response pending only") << "7F 04 78\r" << false;
        QTest::newRow("44 inside another answer") << "41 0D 44\r43 01 44 00\r" << false;
        QTest::newRow("44 inside a negative response") << "7F 44 22\r" << false;
        QTest::newRow("NO DATA") << "NO DATA\r" << false;
        QTest::newRow("STOPPED") << "STOPPED\r" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void clearIsConfirmedByAnAnswerBeginningWith44() {
        QFETCH(QString, reply);
        QFETCH(bool, confirmed);
        QCOMPARE(isClearConfirmed(reply), confirmed);
    }
    void parsesOneServiceReply() {
        QFETCH(QString, language);
        QFETCH(QString, reply);
        QFETCH(int, positive);
        QFETCH(ObdBus, bus);
        QFETCH(QString, codes);
        applyLanguage(language);
        QCOMPARE(summary(parseCodes(reply, static_cast<quint8>(positive), bus)), codes);
    }

    void recognisesGatewayProtectedVins_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("Dodge 2018") << "2C3CDXHG5JH123456" << true;
        QTest::newRow("Dodge 2017") << "2C3CDXHG5HH123456" << false;
        QTest::newRow("Jeep 2018") << "1C4RJFAG5JC123456" << true;
        QTest::newRow("RAM 2030") << "3C6UR5FL6YG123456" << true;
        QTest::newRow("2031 letter Z is no model year") << "3C6UR5FL6ZG123456" << false;
        QTest::newRow("2010 or 2040") << "2C3CDXHG5AH123456" << false;
        QTest::newRow("not North American") << "4C3CDXHG5JH123456" << false;
        QTest::newRow("not Chrysler group") << "1G1ZC5EU7JF214386" << false;
        QTest::newRow("16 characters") << "2C3CDXHG5JH12345" << false;
        QTest::newRow("18 characters") << "2C3CDXHG5JH1234567" << false;
        QTest::newRow("no VIN") << "" << false;
    }
    void recognisesGatewayProtectedVins() {
        QFETCH(QString, vin);
        QFETCH(bool, isProtected);
        QCOMPARE(isGatewayProtected(vin), isProtected);
    }

    void explainsARefusedClear_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("vin");
        QTest::addColumn<QString>("message");
        QTest::newRow("gateway, French")
            << "fr"
            << "2C3CDXHG5JH123456"
            << "Effacement refusé : depuis 2018, les Dodge, RAM, Jeep et Chrysler ont une passerelle de "
               "sécurité (SGW) qui bloque l'effacement des codes par les outils non autorisés. La lecture "
               "des "
               "codes fonctionne. Contactez QEM pour l'effacement.";
        QTest::newRow("gateway, English")
            << "en"
            << "2C3CDXHG5JH123456"
            << "Clearing refused: since 2018, Dodge, RAM, Jeep and Chrysler vehicles have a security gateway "
               "(SGW) that blocks code clearing by unauthorized tools. Reading codes works. Contact QEM to "
               "clear the codes.";
        QTest::newRow("engine off hint, French")
            << "fr"
            << "2C3CDXHG5HH123456"
            << "Le calculateur a refusé l'effacement (moteur à l'arrêt, contact mis ?)";
        QTest::newRow("engine off hint without VIN, English")
            << "en"
            << ""
            << "The ECU refused to clear the codes (engine off, ignition on?)";
    }
    void explainsARefusedClear() {
        QFETCH(QString, language);
        QFETCH(QString, vin);
        QFETCH(QString, message);
        applyLanguage(language);
        QCOMPARE(clearRefusedMessage(vin), message);
    }

    void prefixesFailures() {
        const QString failure = QStringLiteral("Port fermé");
        QCOMPARE(readFailedMessage(failure), QStringLiteral("Lecture impossible : Port fermé"));
        QCOMPARE(clearFailedMessage(failure), QStringLiteral("Effacement impossible : Port fermé"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(readFailedMessage(failure), QStringLiteral("Unable to read: Port fermé"));
        QCOMPARE(clearFailedMessage(failure), QStringLiteral("Unable to clear: Port fermé"));
    }

    void scanJsonHasItsKeysInOrder() {
        TroubleCodeScan scan;
        scan.at = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123));
        scan.mil = true;
        scan.stored = {{QStringLiteral("P0171"), QStringLiteral("Moteur (ECM)")}};
        scan.permanent = {{QStringLiteral("P1234"), QStringLiteral("Module 7EC")}};
        const char* expected =
            R"x({"at":"2026-03-01T14:05:09.123","mil":true,)x"
            R"x("stored":[{"code":"P0171","module":"Moteur (ECM)","description":)x"
            R"x("Mélange trop pauvre (banc 1)"}],)x"
            R"x("pending":[],)x"
            R"x("permanent":[{"code":"P1234","module":"Module 7EC","description":)x"
            R"x("Groupe motopropulseur (dosage air / carburant) — code constructeur, description à vérifier"}]})x";
        QCOMPARE(QString::fromStdString(toJson(scan).dump()), QString::fromUtf8(expected));
        // Descriptions are chosen when the form is made, not when the codes were read.
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(qstr(toJson(scan)["stored"][0]["description"]), QStringLiteral("System Too Lean (Bank 1)"));
    }

    void reportsListCodeTexts_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("withFrame");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("clearedEvent");
        QTest::newRow("VIN, frame, cleared")
            << "1G1ZC5EU7CF214386" << true << true
            << R"({"vin":"1G1ZC5EU7CF214386","mil":true,"stored":["P0171","P0174"],"pending":[],)"
               R"("permanent":["P0171"],"freeze":{"dtc":"P0171","values":{"rpm":1000.0,"ect":83.0}},)"
               R"("cleared":true})"
            << R"({"ok":true,"vin":"1G1ZC5EU7CF214386"})";
        QTest::newRow("no VIN, no frame")
            << "" << false << false
            << R"({"vin":null,"mil":true,"stored":["P0171","P0174"],"pending":[],"permanent":["P0171"],)"
               R"("freeze":null,"cleared":false})"
            << R"({"ok":false,"vin":null})";
    }
    void reportsListCodeTexts() {
        QFETCH(QString, vin);
        QFETCH(bool, withFrame);
        QFETCH(bool, cleared);
        QFETCH(QString, report);
        QFETCH(QString, clearedEvent);
        TroubleCodeScan scan;
        scan.mil = true;
        scan.stored = {{QStringLiteral("P0171"), QStringLiteral("Moteur (ECM)")},
                       {QStringLiteral("P0174"), QStringLiteral("Moteur (ECM)")}};
        scan.permanent = {{QStringLiteral("P0171"), QStringLiteral("Moteur (ECM)")}};
        std::optional<FreezeFrame> frame;
        if (withFrame)
            frame = FreezeFrame{QStringLiteral("P0171"),
                                {{QStringLiteral("rpm"), 1000.0}, {QStringLiteral("ect"), 83.0}}};
        QCOMPARE(QString::fromStdString(reportDtcMembers(vin, scan, frame, cleared).dump()), report);
        QCOMPARE(QString::fromStdString(codesReadEventData(scan).dump()),
                 QStringLiteral(R"({"memorises":["P0171","P0174"],"en_attente":[],"permanents":["P0171"]})"));
        QCOMPARE(QString::fromStdString(codesClearedEventData(cleared, vin).dump()), clearedEvent);
    }
};

QEM_TEST_MAIN(TestTroubleCodes)
#include "test_trouble_codes.moc"
