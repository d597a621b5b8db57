#include "diagnostics/freeze_frame.h"
#include "diagnostics/misfires.h"
#include "test_main.h"

#include <cmath>

namespace {

// "1:5/2" (cylinder, current count, average when given); "" for none.
QString text(const std::optional<MisfireCount>& count) {
    if (!count)
        return {};
    QString out = QStringLiteral("%1:%2").arg(count->cylinder).arg(count->current);
    if (count->average)
        out += QStringLiteral("/%1").arg(*count->average);
    return out;
}

QString idsText(const std::set<quint8>& ids) {
    QStringList out;
    for (const quint8 id : ids)
        out << QString::number(id, 16).toUpper();
    return out.join(u' ');
}

} // namespace

Q_DECLARE_METATYPE(Sig)

class TestFreezeFrameMisfires : public QObject {
    Q_OBJECT

private slots:
    void freezeFrameCodeFromTheFrameReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("code"); // empty: no frame
        QTest::newRow("P0174") << "42 02 00 01 74\r\r"
                               << "P0174";
        QTest::newRow("spaces off, lower case") << "420200c100\r"
                                                << "U0100";
        QTest::newRow("00 00: no frame stored") << "42 02 00 00 00\r"
                                                << "";
        QTest::newRow("frame number and one byte") << "42 02 00 01\r"
                                                   << "";
        QTest::newRow("first answering line wins") << "42 02 00 01 71\r42 02 00 00 00\r"
                                                   << "P0171";
        QTest::newRow("negative response") << "7F 02 12\r"
                                           << "";
        QTest::newRow("NO DATA") << "NO DATA\r"
                                 << "";
        QTest::newRow("response pending, then the answer") << "7F 02 78\r42 02 00 01 74\r"
                                                           << "P0174";
        QTest::newRow("response pending only") << "7F 02 78\r7F 02 78\r"
                                               << "";
        QTest::newRow("line flagged with a data error") << "42 02 00 01 74 <DATA ERROR\r"
                                                        << "";
    }
    void freezeFrameCodeFromTheFrameReply() {
        QFETCH(QString, reply);
        QFETCH(QString, code);
        QCOMPARE(freezeFrameCode(reply).value_or(QString()), code);
    }

    void freezeFrameValueAfterTheFrameNumber_data() {
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<double>("value"); // NaN: skipped
        const double none = std::nan("");
        QTest::newRow("rpm, two bytes") << Sig::rpm << "42 0C 00 0F A0\r" << 1000.0;
        QTest::newRow("coolant") << Sig::ect << "42 05 00 7B\r" << 83.0;
        QTest::newRow("timing") << Sig::timing << "42 0E 00 8C\r" << 6.0;
        QTest::newRow("fuel trim") << Sig::stft1 << "42 06 00 84\r" << 3.125;
        QTest::newRow("frame number only") << Sig::map << "42 0B 00\r" << none;
        QTest::newRow("too few bytes for the formula") << Sig::rpm << "42 0C 00 0F\r" << none;
        QTest::newRow("another PID's answer") << Sig::rpm << "42 0D 00 3C\r" << none;
        QTest::newRow("NO DATA") << Sig::speed << "NO DATA\r" << none;
    }
    void freezeFrameValueAfterTheFrameNumber() {
        QFETCH(Sig, sig);
        QFETCH(QString, reply);
        QFETCH(double, value);
        const auto read = freezeFrameValue(sig, reply);
        if (std::isnan(value))
            QVERIFY(!read);
        else
            QCOMPARE(read.value_or(-1e9), value);
    }

    void fuelSystemStatusOfEachBank_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("values");
        QTest::newRow("both banks in closed loop") << "42 03 00 02 02\r"
                                                   << "fuel_status1=2,fuel_status2=2";
        QTest::newRow("one bank, open loop when cold") << "42 03 00 01 00\r"
                                                       << "fuel_status1=1";
        QTest::newRow("bank 2 only") << "42 03 00 00 10\r"
                                     << "fuel_status2=16";
        QTest::newRow("frame number only") << "42 03 00\r"
                                           << "";
        QTest::newRow("NO DATA") << "NO DATA\r"
                                 << "";
        QTest::newRow("another PID") << "42 04 00 80\r"
                                     << "";
    }
    void fuelSystemStatusOfEachBank() {
        QFETCH(QString, reply);
        QFETCH(QString, values);
        QStringList parts;
        for (const auto& [name, value] : freezeFrameFuelStatus(reply))
            parts << name + u'=' + QString::number(value);
        QCOMPARE(parts.join(u','), values);
    }

    void fuelSystemStatusTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        QTest::newRow("1") << 1 << "Boucle ouverte (moteur froid)"
                           << "Open loop (engine cold)";
        QTest::newRow("2") << 2 << "Boucle fermée"
                           << "Closed loop";
        QTest::newRow("4") << 4 << "Boucle ouverte (charge ou décélération)"
                           << "Open loop (load or deceleration)";
        QTest::newRow("8") << 8 << "Boucle ouverte (défaut du système)"
                           << "Open loop (system fault)";
        QTest::newRow("16") << 16 << "Boucle fermée, sonde en défaut"
                            << "Closed loop, sensor fault";
        QTest::newRow("two bits at once") << 3 << ""
                                          << "";
        QTest::newRow("0") << 0 << ""
                           << "";
    }
    void fuelSystemStatusTexts() {
        QFETCH(int, code);
        QFETCH(QString, french);
        QFETCH(QString, english);
        applyLanguage(QStringLiteral("fr"));
        QCOMPARE(fuelStatusText(code).value_or(QString()), french);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(fuelStatusText(code).value_or(QString()), english);
        applyLanguage(QStringLiteral("fr"));
    }

    void freezeFrameJsonKeepsTheReadingOrder() {
        const FreezeFrame frame{QStringLiteral("P0174"),
                                {{QStringLiteral("rpm"), 1000.0},
                                 {QStringLiteral("speed"), 60.0},
                                 {QStringLiteral("ltft1"), 15.625}}};
        QCOMPARE(QString::fromStdString(toJson(frame).dump()),
                 QStringLiteral(R"({"dtc":"P0174","values":{"rpm":1000.0,"speed":60.0,"ltft1":15.625}})"));
        QCOMPARE(QString::fromStdString(toJson(FreezeFrame{QStringLiteral("P0300"), {}}).dump()),
                 QStringLiteral(R"({"dtc":"P0300","values":{}})"));
    }

    void monitorsFromTheSupportWord_data() {
        QTest::addColumn<QByteArray>("support"); // hex; "-" for no reply
        QTest::addColumn<QString>("ids");
        QTest::newRow("eleven monitors") << QByteArray("7FF00001") << "A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC";
        QTest::newRow("six cylinders") << QByteArray("7E000000") << "A2 A3 A4 A5 A6 A7";
        QTest::newRow("only the cylinder bits count")
            << QByteArray("FFFFFFFF") << "A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD";
        QTest::newRow("no bit set") << QByteArray("8007FFFF") << "A2 A3 A4 A5 A6 A7 A8 A9";
        QTest::newRow("short word") << QByteArray("7FF0") << "A2 A3 A4 A5 A6 A7 A8 A9";
        QTest::newRow("no reply") << QByteArray("-") << "A2 A3 A4 A5 A6 A7 A8 A9";
    }
    void monitorsFromTheSupportWord() {
        QFETCH(QByteArray, support);
        QFETCH(QString, ids);
        const auto payload = support == "-" ? std::nullopt : std::optional(QByteArray::fromHex(support));
        QCOMPARE(idsText(misfireMonitorIds(payload)), ids);
    }

    void misfireCountFromTestRecords_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("monitor");
        QTest::addColumn<QString>("count");
        QTest::newRow("current and average")
            << "46 A2 0B 24 00 02 00 00 FF FF A2 0C 24 00 05 00 00 FF FF\r" << 0xA2 << "1:5/2";
        QTest::newRow("multi-frame reply")
            << "013\r0: 46 A2 0B 24 00 02\r1: 00 00 FF FF A2 0C 24\r2: 00 05 00 00 FF FF 00\r" << 0xA2
            << "1:5/2";
        QTest::newRow("current only, no average") << "46 A3 0C 24 00 07 00 00 FF FF\r" << 0xA3 << "2:7";
        QTest::newRow("average only") << "46 A4 0B 24 00 01 00 00 FF FF\r" << 0xA4 << "3:0/1";
        QTest::newRow("16-bit count") << "46AD0C2401F40000FFFF\r" << 0xAD << "12:500";
        QTest::newRow("the last record of a test wins")
            << "46 A6 0C 24 00 07 00 00 FF FF A6 0C 24 00 09 00 00 FF FF\r" << 0xA6 << "5:9";
        QTest::newRow("records of another monitor skipped")
            << "46 A2 0B 24 00 02 00 00 FF FF A3 0C 24 00 05 00 00 FF FF\r" << 0xA2 << "1:0/2";
        QTest::newRow("other tests only") << "46 A7 0A 24 00 03 00 00 FF FF\r" << 0xA7 << "";
        QTest::newRow("incomplete record") << "46 A2 0C 24 00 05 00 00 FF\r" << 0xA2 << "";
        QTest::newRow("another monitor's reply") << "46 A3 0C 24 00 05 00 00 FF FF\r" << 0xA2 << "";
        QTest::newRow("NO DATA") << "NO DATA\r" << 0xA2 << "";
        QTest::newRow("byte count cuts the padding")
            << "013\r0: 46 A2 0B 24 00 02\r1: 00 00 FF FF A2 0C 24\r2: 00 05 00 00 FF FF AA\r" << 0xA2
            << "1:5/2";
        QTest::newRow("frames in sequence-number order")
            << "013\r0: 46 A2 0B 24 00 02\r2: 00 05 00 00 FF FF 00\r1: 00 00 FF FF A2 0C 24\r" << 0xA2
            << "1:5/2";
        QTest::newRow("a missing frame leaves no whole record")
            << "013\r0: 46 A2 0B 24 00 02\r2: 00 05 00 00 FF FF 00\r" << 0xA2 << "";
        QTest::newRow("response pending, then the answer")
            << "7F 06 78\r013\r0: 46 A2 0B 24 00 02\r1: 00 00 FF FF A2 0C 24\r2: 00 05 00 00 FF FF 00\r"
            << 0xA2 << "1:5/2";
        QTest::newRow("response pending only") << "7F 06 78\r" << 0xA2 << "";
        QTest::newRow("the first module's message only")
            << "00A\r0: 46 A2 0C 24 00 05\r1: 00 00 FF FF\r00A\r0: 46 A2 0C 24 00 63\r1: 00 00 FF FF\r"
            << 0xA2 << "1:5";
        QTest::newRow("a frame flagged with an error ends the message")
            << "013\r0: 46 A2 0B 24 00 02\r1: 00 00 FF FF A2 0C 24 <RX ERROR\r2: 00 05 00 00 FF FF 00\r"
            << 0xA2 << "";
    }
    void misfireCountFromTestRecords() {
        QFETCH(QString, reply);
        QFETCH(int, monitor);
        QFETCH(QString, count);
        QCOMPARE(text(parseMisfireReply(reply, static_cast<quint8>(monitor))), count);
    }
};

QEM_TEST_MAIN(TestFreezeFrameMisfires)
#include "test_freeze_frame_misfires.moc"
