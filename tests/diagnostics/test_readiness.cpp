// Readiness monitors: every bit of service 01 PIDs 01 and 41 for both
// ignition types, the answers of several modules, and what the driver is told.

#include "core/texts.h"
#include "diagnostics/readiness.h"
#include "diagnostics/trouble_codes.h"
#include "test_main.h"

#include <QTest>

namespace {

QByteArray fourBytes(quint8 a, quint8 b, quint8 c, quint8 d) {
    QByteArray data;
    data.append(char(a)).append(char(b)).append(char(c)).append(char(d));
    return data;
}

// "misfire=complete" for every monitor that is not "not supported".
QString supported(const QList<MonitorStatus>& monitors) {
    QStringList parts;
    for (const MonitorStatus& m : monitors)
        if (m.state != MonitorState::notSupported)
            parts << monitorKey(m.monitor) + u'=' + monitorStateKey(m.state);
    return parts.join(u',');
}

QString keys(const QList<MonitorStatus>& monitors) {
    QStringList parts;
    for (const MonitorStatus& m : monitors)
        parts << monitorKey(m.monitor);
    return parts.join(u',');
}

const char* const kSparkC[] = {"catalyst",       "heated_catalyst", "evaporative_system",   "secondary_air",
                               "ac_refrigerant", "oxygen_sensor",   "oxygen_sensor_heater", "egr_vvt"};
// Bits 2 and 4 are reserved on compression engines.
const char* const kCompressionC[] = {"nmhc_catalyst",      "nox_scr", nullptr,
                                     "boost_pressure",     nullptr,   "exhaust_gas_sensor",
                                     "particulate_filter", "egr_vvt"};
const char* const kContinuousB[] = {"misfire", "fuel_system", "components"};

} // namespace

class TestReadiness : public QObject {
    Q_OBJECT

private slots:
    void init() { applyLanguage(QStringLiteral("fr")); }

    // One row per bit of A, B, C and D, for PID 01 and PID 41, spark and
    // compression: what that bit alone (with its monitor's "supported" bit
    // for an incomplete bit) changes in the decoded status.
    void everyBitIsDecoded_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("thisCycle");
        QTest::addColumn<bool>("compression");
        QTest::addColumn<bool>("mil");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("monitors");
        for (const bool thisCycle : {false, true}) {
            const char* pid = thisCycle ? "41" : "01";
            for (const bool compression : {false, true}) {
                const char* kind = compression ? "compression" : "spark";
                const quint8 ignition = compression ? 0x08 : 0x00;
                for (int bit = 0; bit < 8; ++bit) {
                    // Byte A: the lamp and the code count, read in PID 01 only.
                    const bool mil = !thisCycle && bit == 7;
                    const int count = !thisCycle && bit < 7 ? 1 << bit : 0;
                    QTest::addRow("%s %s A%d", pid, kind, bit)
                        << fourBytes(quint8(1 << bit), ignition, 0, 0) << thisCycle << compression << mil
                        << count << QString();
                    // Byte B: supported in 0-2, incomplete in 4-6, ignition in 3, 7 reserved.
                    QString b;
                    quint8 bByte = quint8(ignition | (1 << bit));
                    if (bit < 3) {
                        b = QLatin1String(kContinuousB[bit]) + QStringLiteral("=complete");
                    } else if (bit >= 4 && bit <= 6) {
                        QTest::addRow("%s %s B%d without its supported bit", pid, kind, bit)
                            << fourBytes(0, bByte, 0, 0) << thisCycle << compression << false << 0
                            << QString();
                        bByte |= quint8(1 << (bit - 4));
                        b = QLatin1String(kContinuousB[bit - 4]) + QStringLiteral("=incomplete");
                    }
                    if (bit != 3)
                        QTest::addRow("%s %s B%d", pid, kind, bit)
                            << fourBytes(0, bByte, 0, 0) << thisCycle << compression << false << 0 << b;
                    // Bytes C and D: supported and incomplete, named by the ignition type.
                    const char* name = compression ? kCompressionC[bit] : kSparkC[bit];
                    const QString c = name ? QLatin1String(name) + QStringLiteral("=complete") : QString();
                    const QString d = name ? QLatin1String(name) + QStringLiteral("=incomplete") : QString();
                    QTest::addRow("%s %s C%d", pid, kind, bit) << fourBytes(0, ignition, quint8(1 << bit), 0)
                                                               << thisCycle << compression << false << 0 << c;
                    QTest::addRow("%s %s D%d", pid, kind, bit)
                        << fourBytes(0, ignition, quint8(1 << bit), quint8(1 << bit)) << thisCycle
                        << compression << false << 0 << d;
                    QTest::addRow("%s %s D%d alone", pid, kind, bit)
                        << fourBytes(0, ignition, 0, quint8(1 << bit)) << thisCycle << compression << false
                        << 0 << QString();
                }
            }
        }
        QTest::newRow("01 compression B3 alone")
            << fourBytes(0, 0x08, 0, 0) << false << true << false << 0 << QString();
        QTest::newRow("01 all set, spark")
            << fourBytes(0xFF, 0xF7, 0xFF, 0x00) << false << false << true << 127
            << "misfire=incomplete,fuel_system=incomplete,components=incomplete,catalyst=complete,"
               "heated_catalyst=complete,evaporative_system=complete,secondary_air=complete,"
               "ac_refrigerant=complete,oxygen_sensor=complete,oxygen_sensor_heater=complete,egr_vvt="
               "complete";
        QTest::newRow("41 all set, compression: A ignored")
            << fourBytes(0xFF, 0x0F, 0xFF, 0xFF) << true << true << false << 0
            << "misfire=complete,fuel_system=complete,components=complete,nmhc_catalyst=incomplete,"
               "nox_scr=incomplete,boost_pressure=incomplete,exhaust_gas_sensor=incomplete,"
               "particulate_filter=incomplete,egr_vvt=incomplete";
    }
    void everyBitIsDecoded() {
        QFETCH(QByteArray, data);
        QFETCH(bool, thisCycle);
        QFETCH(bool, compression);
        QFETCH(bool, mil);
        QFETCH(int, count);
        QFETCH(QString, monitors);
        const auto status = decodeReadiness(data, thisCycle);
        QVERIFY(status);
        QCOMPARE(status->ignition, compression ? Ignition::compression : Ignition::spark);
        QCOMPARE(status->mil, mil);
        QCOMPARE(status->codeCount, count);
        QCOMPARE(supported(status->monitors), monitors);
    }

    void eachIgnitionTypeListsItsOwnMonitors_data() {
        QTest::addColumn<quint8>("b");
        QTest::addColumn<QString>("monitors");
        QTest::newRow("spark")
            << quint8(0x00)
            << "misfire,fuel_system,components,catalyst,heated_catalyst,evaporative_system,"
               "secondary_air,ac_refrigerant,oxygen_sensor,oxygen_sensor_heater,egr_vvt";
        QTest::newRow("compression") << quint8(0x08)
                                     << "misfire,fuel_system,components,nmhc_catalyst,nox_scr,boost_pressure,"
                                        "exhaust_gas_sensor,particulate_filter,egr_vvt";
    }
    void eachIgnitionTypeListsItsOwnMonitors() {
        QFETCH(quint8, b);
        QFETCH(QString, monitors);
        QCOMPARE(keys(decodeReadiness(fourBytes(0, b, 0, 0))->monitors), monitors);
    }

    void shortAnswersDecodeToNothing() {
        QVERIFY(!decodeReadiness(QByteArray()));
        QVERIFY(!decodeReadiness(QByteArray("\x81\x07\x65", 3)));
        QVERIFY(decodeReadiness(QByteArray("\x81\x07\x65\x00\x11", 5)));
    }

    // Every module's answer, named as its codes are; a module silent to 0141
    // keeps no driving-cycle status.
    void readsEveryModule_data() {
        QTest::addColumn<QString>("sinceClear");
        QTest::addColumn<QString>("thisCycle");
        QTest::addColumn<int>("bus");
        QTest::addColumn<QString>("expected"); // module:mil/count/ignition:monitors|cycle monitors
        QTest::newRow("11-bit, engine and transmission")
            << "7E8 06 41 01 81 07 65 21 00\r7EA 06 41 01 00 04 00 00 00\r"
            << "7E8 06 41 41 00 07 65 65 00\r" << int(ObdBus::can11)
            << "Moteur (ECM):1/1/spark:misfire=complete,fuel_system=complete,components=complete,"
               "catalyst=incomplete,evaporative_system=complete,oxygen_sensor=incomplete,"
               "oxygen_sensor_heater=complete|misfire=complete,fuel_system=complete,components=complete,"
               "catalyst=incomplete,evaporative_system=incomplete,oxygen_sensor=incomplete,"
               "oxygen_sensor_heater=incomplete;"
               "Boîte (TCM):0/0/spark:components=complete|none";
        QTest::newRow("29-bit, diesel engine from 18DAF111 and another module")
            << "18DAF111 06 41 01 00 0F E9 01\r18DAF11A 06 41 01 00 00 00 00\r"
            << "NO DATA\r" << int(ObdBus::can29)
            << "Module 18DAF111:0/0/compression:misfire=complete,fuel_system=complete,components=complete,"
               "nmhc_catalyst=incomplete,boost_pressure=complete,exhaust_gas_sensor=complete,"
               "particulate_filter=complete,egr_vvt=complete|none;"
               "Module 18DAF11A:0/0/spark:|none";
        QTest::newRow("J1850, headers off")
            << "41 01 82 07 E5 E5\r"
            << "41 41 00 07 E5 00\r" << int(ObdBus::nonCan)
            << "Moteur (PCM):1/2/spark:misfire=complete,fuel_system=complete,components=complete,"
               "catalyst=incomplete,evaporative_system=incomplete,oxygen_sensor=incomplete,"
               "oxygen_sensor_heater=incomplete,egr_vvt=incomplete|misfire=complete,fuel_system=complete,"
               "components=complete,catalyst=complete,evaporative_system=complete,oxygen_sensor=complete,"
               "oxygen_sensor_heater=complete,egr_vvt=complete";
        QTest::newRow("NO DATA") << "NO DATA\r"
                                 << "NO DATA\r" << int(ObdBus::can11) << "";
        QTest::newRow("a short answer is left out")
            << "7E8 05 41 01 00 07 65 00 00\r7EA 06 41 01 00 04 00 00 00\r"
            << "" << int(ObdBus::can11) << "Boîte (TCM):0/0/spark:components=complete|none";
        QTest::newRow("another PID's answer is not readiness") << "7E8 06 41 41 00 07 65 00 00\r"
                                                               << "" << int(ObdBus::can11) << "";
    }
    void readsEveryModule() {
        QFETCH(QString, sinceClear);
        QFETCH(QString, thisCycle);
        QFETCH(int, bus);
        QFETCH(QString, expected);
        QStringList parts;
        for (const ModuleReadiness& m : parseReadiness(sinceClear, thisCycle, ObdBus(bus)))
            parts << QStringLiteral("%1:%2/%3/%4:%5|%6")
                         .arg(m.module)
                         .arg(int(m.sinceClear.mil))
                         .arg(m.sinceClear.codeCount)
                         .arg(m.sinceClear.ignition == Ignition::spark ? "spark" : "compression",
                              supported(m.sinceClear.monitors),
                              m.thisCycle ? supported(m.thisCycle->monitors) : QStringLiteral("none"));
        QCOMPARE(parts.join(u';'), expected);
    }

    // The same monitor from two modules is ready only when both completed it.
    void theAnswerToTheInspectionQuestion_data() {
        QTest::addColumn<QString>("sinceClear");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("incomplete");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("resetLine");
        const QString allDone = QStringLiteral("7E8 06 41 01 00 07 65 00 00\r7EA 06 41 01 00 04 00 00 00\r");
        QTest::newRow("ready, French")
            << allDone << "fr" << true << 0 << "Prêt pour le contrôle technique"
            << "• Moniteurs terminés qui seront remis à zéro : Catalyseur, "
               "Système d'évaporation, Sonde à oxygène, Chauffage sonde à oxygène.";
        QTest::newRow("ready, English") << allDone << "en" << true << 0 << "Ready for the inspection"
                                        << "• Complete monitors that will be reset: Catalyst, Evaporative "
                                           "system, Oxygen sensor, Oxygen sensor heater.";
        QTest::newRow("one module still testing its catalyst")
            << "7E8 06 41 01 00 07 01 00 00\r7E9 06 41 01 00 00 05 01 00\r"
            << "fr" << false << 1 << "1 moniteur pas encore prêt"
            << "• Moniteurs terminés qui seront remis à zéro : Système d'évaporation.";
        QTest::newRow("after a clear, English") << "7E8 06 41 01 00 07 65 65 00\r"
                                                << "en" << false << 4 << "4 monitors not ready yet"
                                                << "";
        QTest::newRow("lamp on, monitors complete")
            << "7E8 06 41 01 81 07 01 00 00\r"
            << "fr" << false << 0 << "Voyant moteur allumé : pas prêt pour le contrôle technique"
            << "• Moniteurs terminés qui seront remis à zéro : Catalyseur.";
        QTest::newRow("no answer") << "NO DATA\r"
                                   << "en" << false << 0 << "Emissions monitors unknown"
                                   << "";
    }
    void theAnswerToTheInspectionQuestion() {
        QFETCH(QString, sinceClear);
        QFETCH(QString, lang);
        QFETCH(bool, ready);
        QFETCH(int, incomplete);
        QFETCH(QString, headline);
        QFETCH(QString, resetLine);
        applyLanguage(lang);
        const ReadinessSummary summary = summarizeReadiness(parseReadiness(sinceClear, {}, ObdBus::can11));
        QCOMPARE(summary.ready(), ready);
        QCOMPARE(summary.incomplete(), incomplete);
        QCOMPARE(readinessHeadline(summary), headline);
        QCOMPARE(resetMonitorsLine(summary), resetLine);
        QVERIFY(!readinessAdvice(summary).isEmpty());
        if (incomplete > 0)
            QVERIFY(readinessAdvice(summary).contains(lang == u"fr" ? QStringLiteral("quelques jours")
                                                                    : QStringLiteral("a few days")));
    }

    void jsonNamesEachMonitorState() {
        const auto modules = parseReadiness(QStringLiteral("7E8 06 41 01 81 07 21 01 00\r"),
                                            QStringLiteral("7E8 06 41 41 00 07 21 21 00\r"), ObdBus::can11);
        const ordered_json json = toJson(modules);
        QCOMPARE(int(json.size()), 1);
        QVERIFY(json[0]["module"] == "Moteur (ECM)");
        QVERIFY(json[0]["ignition"] == "spark");
        QVERIFY(json[0]["mil"] == true);
        QVERIFY(json[0]["codes"] == 1);
        QVERIFY(json[0]["since_clear"]["catalyst"] == "incomplete");
        QVERIFY(json[0]["since_clear"]["oxygen_sensor"] == "complete");
        QVERIFY(json[0]["since_clear"]["egr_vvt"] == "not_supported");
        QVERIFY(json[0]["this_cycle"]["oxygen_sensor"] == "incomplete");
        QVERIFY(toJson(parseReadiness(QStringLiteral("7E8 06 41 01 00 07 21 01 00\r"), {},
                                      ObdBus::can11))[0]["this_cycle"]
                    .is_null());
    }
};

QEM_TEST_MAIN(TestReadiness)
#include "test_readiness.moc"
