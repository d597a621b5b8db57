#include "link/obd_reply.h"
#include "test_main.h"

Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(QList<obd::ModuleReply>)

namespace {
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

char* toString(const std::optional<QByteArray>& value) {
    return qstrdup(value ? ("bytes " + value->toHex(' ')).constData() : "nothing");
}

char* toString(const QList<obd::ModuleReply>& modules) {
    QByteArray text;
    for (const auto& m : modules)
        text += m.id.toLatin1() + "=[" + m.data.toHex(' ') + "] ";
    return qstrdup(text.constData());
}

class TestObdReply : public QObject {
    Q_OBJECT
private slots:
    void cleanAndLines_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("spaces and case") << "41 0c 1a f8\r\r"
                                         << "410C1AF8\r\r" << QStringList{"410C1AF8"};
        QTest::newRow("searching and OK dropped")
            << "SEARCHING...\r41 00 BE 3E B8 11\r\r"
            << "SEARCHING...\r4100BE3EB811\r\r" << QStringList{"4100BE3EB811"};
        QTest::newRow("mixed line ends")
            << "OK\r\n7E8 03 41 0D 32\n\r7EA 03 41 0D 32\r"
            << "OK\r\n7E803410D32\n\r7EA03410D32\r" << QStringList{"7E803410D32", "7EA03410D32"};
        QTest::newRow("empty") << ""
                               << "" << QStringList{};
        QTest::newRow("only prompt noise") << "\r\r"
                                           << "\r\r" << QStringList{};
        QTest::newRow("bus init and error lines dropped")
            << "BUS INIT: ...OK\r41 0D 32 <DATA ERROR\rNO DATA\r41 0D 33\r"
            << "BUSINIT:...OK\r410D32<DATAERROR\rNODATA\r410D33\r" << QStringList{"410D33"};
    }

    void cleanAndLines() {
        QFETCH(QString, reply);
        QFETCH(QString, cleaned);
        QFETCH(QStringList, lines);
        QCOMPARE(obd::clean(reply), cleaned);
        QCOMPARE(obd::lines(reply), lines);
    }

    void merged_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("merged");
        QTest::newRow("multi-frame VIN, count line dropped")
            << "014\r0: 49 02 01 31 47 31\r1: 4A 43 35 34 34 34 52\r2: 37 32 35 32 33 36 37\r\r"
            << "490201314731"
               "4A433534343452"
               "37323532333637";
        QTest::newRow("single lines joined by line feeds") << "41 0C 1A F8\r41 0C 1B 00\r"
                                                           << "410C1AF8\n410C1B00";
        QTest::newRow("searching before frames") << "SEARCHING...\r00A\r0:49040143414C\r1:49440000\r"
                                                 << "49040143414C49440000";
        QTest::newRow("frame index past 9") << "0:4906\rA:1122\r"
                                            << "49061122";
        QTest::newRow("byte count cuts the padding") << "00A\r0: 43 04 01 71 01 74\r1: 03 00 04 20 AA AA AA\r"
                                                     << "43040171017403000420";
        QTest::newRow("frames in sequence-number order")
            << "014\r0: 49 02 01 31 47 31\r2: 37 32 35 32 33 36 37\r1: 4A 43 35 34 34 34 52\r"
            << "490201314731"
               "4A433534343452"
               "37323532333637";
        QTest::newRow("a missing frame ends the message")
            << "014\r0: 49 02 01 31 47 31\r2: 37 32 35 32 33 36 37\r"
            << "490201314731";
        QTest::newRow("two messages stay apart")
            << "008\r0: 43 03 01 71 01 74\r1: 03 00 55 55 55 55 55\r43 01 07 00\r"
            << "4303017101740300\n43010700";
        QTest::newRow("response pending left out") << "7F 09 78\r00A\r0:49040143414C\r7F 09 78\r1:49440000\r"
                                                   << "49040143414C49440000";
        QTest::newRow("response pending only") << "7F 01 78\r7F0178\r\r"
                                               << "";
        QTest::newRow("errors and non-hex lines only") << "NO DATA\rELM327 v1.5\r>\r"
                                                       << "";
    }

    void merged() {
        QFETCH(QString, reply);
        QFETCH(QString, merged);
        QCOMPARE(obd::merged(reply), merged);
    }

    void bytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pairs") << "1AF8" << hex("1af8");
        QTest::newRow("odd tail ignored") << "1AF" << hex("1a");
        QTest::newRow("stops at non-hex") << "1AF8ZZ00" << hex("1af8");
        QTest::newRow("lower case") << "0a0b" << hex("0a0b");
        QTest::newRow("empty") << "" << QByteArray();
    }

    void bytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(obd::bytes(text), bytes);
    }

    void payload_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<std::optional<QByteArray>>("data");
        QTest::newRow("spaced reply") << "41 0C 1A F8\r\r"
                                      << "410C" << std::optional(hex("1af8"));
        QTest::newRow("packed lower case") << "410c1af8\r\r"
                                           << "410C" << std::optional(hex("1af8"));
        QTest::newRow("odd position is not a match") << "7E8410C1AF8\r"
                                                     << "410C" << std::optional<QByteArray>();
        QTest::newRow("odd then even in next line") << "7E8410C1AF8\r410C0102\r"
                                                    << "410C" << std::optional(hex("0102"));
        QTest::newRow("searching line skipped") << "SEARCHING...\r41 52 55\r"
                                                << "4152" << std::optional(hex("55"));
        QTest::newRow("no data") << "NO DATA\r\r"
                                 << "410C" << std::optional<QByteArray>();
        QTest::newRow("negative response") << "7F 22 31\r"
                                           << "6212F3" << std::optional<QByteArray>();
        QTest::newRow("prefix only gives empty data") << "4100\r"
                                                      << "4100" << std::optional(QByteArray());
        QTest::newRow("answer after response pending") << "7F 01 78\r41 0C 1A F8\r"
                                                       << "410C" << std::optional(hex("1af8"));
        QTest::newRow("response pending only") << "7F 22 78\r7F 22 78\r"
                                               << "6212F3" << std::optional<QByteArray>();
        QTest::newRow("line flagged with a data error") << "41 0C 1A F8 <DATA ERROR\r"
                                                        << "410C" << std::optional<QByteArray>();
        QTest::newRow("frames after response pending, padding cut")
            << "7F 22 78\r009\r0: 62 F1 90 31 47 31\r1: 5A 42 35 AA AA AA AA\r"
            << "62F190" << std::optional(hex("3147315a4235"));
        QTest::newRow("multi-frame merged first")
            << "014\r0: 49 02 01 31 47 31\r1: 4A 43 35 34 34 34 52\r2: 37 32 35 32 33 36 37\r"
            << "490201" << std::optional(QByteArray("1G1JC5444R7252367"));
    }

    void payload() {
        QFETCH(QString, reply);
        QFETCH(QString, prefix);
        QFETCH(std::optional<QByteArray>, data);
        QCOMPARE(obd::payload(reply, prefix), data);
    }

    void isErrorReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("error");
        QTest::newRow("no data with space") << "NO DATA\r" << true;
        QTest::newRow("can error") << "CAN ERROR\r" << true;
        QTest::newRow("unknown command") << "?\r" << true;
        QTest::newRow("unable to connect") << "SEARCHING...\rUNABLE TO CONNECT\r" << true;
        QTest::newRow("stopped") << "STOPPED\r" << true;
        QTest::newRow("bus init error") << "BUS INIT: ...ERROR\r" << true;
        QTest::newRow("buffer full") << "7E8 10 14 49 02 01 31 47 31\rBUFFER FULL\r" << true;
        QTest::newRow("data error") << "41 0C 1A F8 <DATA ERROR\r" << true;
        QTest::newRow("receive error") << "<RX ERROR\r" << true;
        QTest::newRow("bus error") << "BUS ERROR\r" << true;
        QTest::newRow("feedback error") << "FB ERROR\r" << true;
        QTest::newRow("bus busy") << "BUS BUSY\r" << true;
        QTest::newRow("low voltage reset") << "LV RESET\r" << true;
        QTest::newRow("response pending is no error") << "7F 03 78\r" << false;
        QTest::newRow("bus init ok") << "BUS INIT: ...OK\r41 00 BE 3E B8 11\r" << false;
        QTest::newRow("positive") << "43 01 71\r" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isErrorReply() {
        QFETCH(QString, reply);
        QFETCH(bool, error);
        QCOMPARE(obd::isErrorReply(reply), error);
    }

    void byModule_data() {
        using M = obd::ModuleReply;
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<obd::ModuleReply>>("modules");
        QTest::newRow("two modules in order of appearance")
            << "7EA 04 43 01 07 00\r7E8 06 43 02 01 71 01 74\r"
            << QList<M>{{"7EA", hex("43010700")}, {"7E8", hex("430201710174")}};
        QTest::newRow("single frame length bounds the data")
            << "7E8 03 41 0D 32 00 00 00 00\r" << QList<M>{{"7E8", hex("410d32")}};
        QTest::newRow("first frame announcing 20 bytes then consecutive frames")
            << "7E8 10 14 49 02 01 31 47 31\r7E8 21 4A 43 35 34 34 34 52\r7E8 22 37 32 35 32 33 36 37\r"
            << QList<M>{{"7E8", hex("490201") + QByteArray("1G1JC5444R7252367")}};
        QTest::newRow("announced length cuts padding")
            << "7E8 10 08 49 04 01 41 42 43\r7E8 21 44 45 AA AA AA AA AA\r"
            << QList<M>{{"7E8", hex("4904014142434445")}};
        QTest::newRow("interleaved multi-frame from two modules")
            << "7E8 10 09 43 04 01 01 01 02\r7EA 10 09 43 04 02 01 02 02\r7E8 21 01 03 01 04\r7EA 21 02 03 "
               "02 04\r"
            << QList<M>{{"7E8", hex("430401010102010301")}, {"7EA", hex("430402010202020302")}};
        QTest::newRow("consecutive frame without first frame ignored")
            << "7E8 21 4A 43 35\r7EA 02 41 00\r" << QList<M>{{"7EA", hex("4100")}};
        QTest::newRow("flow control, short and non-hex lines skipped")
            << "7E8 30 00 00\r7E8\rNO DATA\r7E8 02 44 00\r" << QList<M>{{"7E8", hex("4400")}};
        QTest::newRow("later single frame replaces earlier data")
            << "7E8 02 41 01\r7E8 02 41 02\r" << QList<M>{{"7E8", hex("4102")}};
    }

    void byModule() {
        QFETCH(QString, reply);
        QFETCH(QList<obd::ModuleReply>, modules);
        QCOMPARE(obd::byModule(reply), modules);
    }

    // Real adapters: padding after the length, frames out of order or lost,
    // "response pending" before the answer, 29-bit identifiers.
    void byModuleCutsEachMessageToItsLength_data() {
        using M = obd::ModuleReply;
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("bits29");
        QTest::addColumn<QList<obd::ModuleReply>>("modules");
        const QString vinFrames =
            "10 14 49 02 01 31 47 31\r%1 21 4A 43 35 34 34 34 52\r%1 22 37 32 35 32 33 36 37";
        const QByteArray vin = hex("490201") + QByteArray("1G1JC5444R7252367");
        QTest::newRow("single frame padded with AA")
            << "7E8 04 43 01 01 71 AA AA AA\r" << false << QList<M>{{"7E8", hex("43010171")}};
        QTest::newRow("single frame padded with 55")
            << "7E8 02 44 00 55 55 55 55 55\r" << false << QList<M>{{"7E8", hex("4400")}};
        QTest::newRow("last consecutive frame padded with AA")
            << "7E8 10 0A 43 04 01 71 01 74\r7E8 21 03 00 04 20 AA AA AA\r" << false
            << QList<M>{{"7E8", hex("43040171017403000420")}};
        QTest::newRow("consecutive frames out of order")
            << "7E8 10 14 49 02 01 31 47 31\r7E8 22 37 32 35 32 33 36 37\r7E8 21 4A 43 35 34 34 34 52\r"
            << false << QList<M>{{"7E8", vin}};
        QTest::newRow("a lost frame ends the data before it, and the message is incomplete")
            << "7E8 10 14 49 02 01 31 47 31\r7E8 22 37 32 35 32 33 36 37\r" << false
            << QList<M>{{"7E8", hex("490201314731"), false}};
        QTest::newRow("sequence numbers wrap after F (fewer frames than announced)")
            <<
            [] {
                QString reply = "7E8 11 0A 49 04 10 00 00 00\r";
                for (int frame = 1; frame <= 17; ++frame)
                    reply += QStringLiteral("7E8 2%1 %2 %2 %2 %2 %2 %2 %2\r")
                                 .arg(frame % 16, 1, 16)
                                 .arg(frame, 2, 16, QLatin1Char('0'));
                return reply;
            }()
            << false
            << QList<M>{{"7E8",
                         [] {
                             QByteArray data = hex("490410000000");
                             for (int frame = 1; frame <= 17; ++frame)
                                 data += QByteArray(7, char(frame));
                             return data.left(0x10A);
                         }(),
                         false}};
        QTest::newRow("response pending, then the answer")
            << "7E8 03 7F 03 78 00 00 00 00\r7E8 06 43 02 01 71 01 74\r" << false
            << QList<M>{{"7E8", hex("430201710174")}};
        QTest::newRow("response pending only") << "7E8 03 7F 03 78\r7EA 03 7F 03 78\r" << false << QList<M>{};
        QTest::newRow("response pending of one module, answer of another")
            << "7E8 03 7F 09 78\r7EA 10 14 49 02 01 31 47 31\r7E8 " + vinFrames.arg("7E8") + "\r" << false
            << QList<M>{{"7EA", hex("490201314731"), false}, {"7E8", vin}};
        QTest::newRow("a frame flagged with a data error is dropped")
            << "7E8 06 43 02 01 71 01 74 <DATA ERROR\r7EA 04 43 01 07 00\r" << false
            << QList<M>{{"7EA", hex("43010700")}};
        QTest::newRow("odd digits on 11-bit: a broken line")
            << "7E80643020171017\r7EA0443010700\r" << false << QList<M>{{"7EA", hex("43010700")}};
        QTest::newRow("29-bit: engine multi-frame and transmission single frame")
            << "18DAF110 10 0A 43 04 01 71 01 74\r18DAF118 04 43 01 07 00 AA AA AA\r"
               "18DAF110 21 03 00 04 20 AA AA AA\r"
            << true << QList<M>{{"18DAF110", hex("43040171017403000420")}, {"18DAF118", hex("43010700")}};
        QTest::newRow("29-bit, spaces off, interleaved")
            << "18DAF1101014490201314731\r18DAF11810144902013147 31\r18DAF110214A433534343452\r"
               "18DAF118214A433534343452\r18DAF1102237323532333637\r18DAF1182237323532333637\r"
            << true << QList<M>{{"18DAF110", vin}, {"18DAF118", vin}};
        QTest::newRow("11-bit lines read as 29-bit are no frames")
            << "7E8 06 43 02 01 71 01 74\r" << true << QList<M>{};
    }

    void byModuleCutsEachMessageToItsLength() {
        QFETCH(QString, reply);
        QFETCH(bool, bits29);
        QFETCH(QList<obd::ModuleReply>, modules);
        QCOMPARE(obd::byModule(reply, bits29 ? obd::CanIds::bits29 : obd::CanIds::bits11), modules);
    }

    void messagesWithHeadersOff_data() {
        using M = obd::ModuleReply;
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<obd::ModuleReply>>("messages");
        QTest::newRow("each line is a message off CAN")
            << "43 01 71 00 00 00 00\r43 04 20 00 00 00 00\r"
            << QList<M>{{"", hex("43017100000000")}, {"", hex("43042000000000")}};
        QTest::newRow("byte counts start messages")
            << "00B\r0: 49 06 02 1A 2B 3C\r1: 4D 5E 6F 70 81 00 00\r007\r0: 49 06 01 C0 FF EE\r1: 01 00 00 "
               "00 00 00 00\r"
            << QList<M>{{"", hex("4906021a2b3c4d5e6f7081")}, {"", hex("490601c0ffee01")}};
        QTest::newRow("frames missing after a byte count: incomplete")
            << "00C\r0: 41 0D 32 0C 1A F8\r" << QList<M>{{"", hex("410D320C1AF8"), false}};
        QTest::newRow("frames without a byte count: frame 0 after frame 1 starts another")
            << "0:4906\r1:11\r0:4904\r1:22\r" << QList<M>{{"", hex("490611")}, {"", hex("490422")}};
    }

    void messagesWithHeadersOff() {
        QFETCH(QString, reply);
        QFETCH(QList<obd::ModuleReply>, messages);
        QCOMPARE(obd::messages(reply), messages);
    }

    // What a clone or its Bluetooth module adds to a reply goes; what
    // answers the command stays, in its lines (line ends become CR once
    // something went).
    void tidyReplyDropsWhatAnswersSomethingElse_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("dropped");
        QTest::newRow("nothing to drop") << "41 0C 1A F8\r\r"
                                         << "010C"
                                         << "010D"
                                         << "41 0C 1A F8\r\r" << QStringList{};
        QTest::newRow("echo of an AT command") << "ATE0\rOK\r\r"
                                               << "ATE0"
                                               << ""
                                               << "OK\r\r" << QStringList{"écho : ATE0"};
        QTest::newRow("echo of an OBD request") << "010C\r41 0C 1A F8\r\r"
                                                << "010C"
                                                << ""
                                                << "41 0C 1A F8\r\r" << QStringList{"écho : 010C"};
        QTest::newRow("echo with spaces, lower case") << "01 0c\r41 0C 1A F8\r"
                                                      << "010C"
                                                      << ""
                                                      << "41 0C 1A F8\r" << QStringList{"écho : 01 0c"};
        QTest::newRow("a reply line equal to the command later on is kept") << "OK\rATI\r"
                                                                            << "ATI"
                                                                            << ""
                                                                            << "OK\rATI\r" << QStringList{};
        QTest::newRow("Bluetooth chatter before the answer")
            << "+CONNECTING<<00:1D:A5:68:98:8B\r41 0D 32\r"
            << "010D"
            << ""
            << "41 0D 32\r" << QStringList{"bavardage Bluetooth : +CONNECTING<<00:1D:A5:68:98:8B"};
        QTest::newRow("CONNECT OK between echo and answer")
            << "\r\nCONNECT OK\r\nELM327 v1.5\r"
            << "ATI"
            << ""
            << "\r\r\rELM327 v1.5\r" << QStringList{"bavardage Bluetooth : CONNECT OK"};
        QTest::newRow("UNABLE TO CONNECT is an answer") << "UNABLE TO CONNECT\r"
                                                        << "0100"
                                                        << ""
                                                        << "UNABLE TO CONNECT\r" << QStringList{};
        QTest::newRow("a CAN frame twice, headers on")
            << "7E8 10 14 49 02 01 31 47 31\r7E8 21 5A 43 35 45 55 37\r7E8 21 5A 43 35 45 55 37\r7E8 22 43 "
               "46 32 31 34 33 38\r"
            << "0902"
            << ""
            << "7E8 10 14 49 02 01 31 47 31\r7E8 21 5A 43 35 45 55 37\r7E8 22 43 46 32 31 34 33 38\r"
            << QStringList{"trame en double : 7E8 21 5A 43 35 45 55 37"};
        QTest::newRow("a first frame twice, headers off: its byte count comes again")
            << "00A\r0:41 0D 32 0C 1A F8\r00A\r0:41 0D 32 0C 1A F8\r1:05 7B 00 00 00 00 00\r"
            << "010D0C05"
            << ""
            << "00A\r0:41 0D 32 0C 1A F8\r1:05 7B 00 00 00 00 00\r"
            << QStringList{"trame en double : 00A", "trame en double : 0:41 0D 32 0C 1A F8"};
        QTest::newRow("two messages of the same length are kept")
            << "00A\r0:41 0D 32 0C 1A F8\r1:05 7B 00 00 00 00 00\r00A\r0:41 0D 32 0C 1A F8\r1:05 7C 00 00 00 "
               "00 00\r"
            << "010D0C05"
            << ""
            << "00A\r0:41 0D 32 0C 1A F8\r1:05 7B 00 00 00 00 00\r00A\r0:41 0D 32 0C 1A F8\r1:05 7C 00 00 00 "
               "00 00\r"
            << QStringList{};
        QTest::newRow("a count line at the end is kept") << "00A\r0:41 0D 32 0C 1A F8\r00A"
                                                         << "010D0C05"
                                                         << ""
                                                         << "00A\r0:41 0D 32 0C 1A F8\r00A" << QStringList{};
        QTest::newRow("two modules with the same answer are not a repeat")
            << "7E8 03 41 0D 32\r7E9 03 41 0D 32\r"
            << "010D"
            << ""
            << "7E8 03 41 0D 32\r7E9 03 41 0D 32\r" << QStringList{};
        QTest::newRow("the previous request's answer first")
            << "41 0C 1A F8\r41 0D 32\r"
            << "010D"
            << "010C"
            << "41 0D 32\r" << QStringList{"réponse périmée : 41 0C 1A F8"};
        QTest::newRow("a late multi-frame answer with its byte count")
            << "00A\r0:41 0C 1A F8 05 7B\r1:0D 32 00 00 00 00 00\r41 11 33\r"
            << "0111"
            << "010C050D"
            << "41 11 33\r"
            << QStringList{"réponse périmée : 00A", "réponse périmée : 0:41 0C 1A F8 05 7B",
                           "réponse périmée : 1:0D 32 00 00 00 00 00"};
        QTest::newRow("a PID the grouped request names is not stale")
            << "41 0C 1A F8 05 7B\r"
            << "01050C"
            << "010C"
            << "41 0C 1A F8 05 7B\r" << QStringList{};
        QTest::newRow("the same request again: its answer is not stale") << "41 0C 1A F8\r"
                                                                         << "010C"
                                                                         << "010C"
                                                                         << "41 0C 1A F8\r" << QStringList{};
        QTest::newRow("after an AT command nothing is stale") << "41 0C 1A F8\r"
                                                              << "010D"
                                                              << "ATRV"
                                                              << "41 0C 1A F8\r" << QStringList{};
        QTest::newRow("headers on, another module's answer kept")
            << "7E8 04 41 0C 1A F8\r7E8 03 41 0D 32\r"
            << "010D"
            << "010C"
            << "7E8 04 41 0C 1A F8\r7E8 03 41 0D 32\r" << QStringList{};
        QTest::newRow("stale codes before pending codes")
            << "43 01 71 00 00 00 00\r47 03 00 00 00 00 00\r"
            << "07"
            << "03"
            << "47 03 00 00 00 00 00\r" << QStringList{"réponse périmée : 43 01 71 00 00 00 00"};
        QTest::newRow("everything at once")
            << "010D\r+BTSTATE:4\r41 0C 1A F8\r41 0D 32\r41 0D 32\r\r"
            << "010D"
            << "010C"
            << "41 0D 32\r\r"
            << QStringList{"écho : 010D", "bavardage Bluetooth : +BTSTATE:4", "réponse périmée : 41 0C 1A F8",
                           "trame en double : 41 0D 32"};
    }
    void tidyReplyDropsWhatAnswersSomethingElse() {
        QFETCH(QString, reply);
        QFETCH(QString, command);
        QFETCH(QString, previous);
        QFETCH(QString, text);
        QFETCH(QStringList, dropped);
        const obd::TidyReply tidy = obd::tidyReply(reply, command, previous);
        QCOMPARE(tidy.text, text);
        QCOMPARE(tidy.dropped, dropped);
    }

    // Requests that share their first PID (the poll loop's groups) cannot tell
    // a late answer by its prefix: the previous reply, repeated whole before
    // this one's answer, can.
    void tidyReplyDropsThePreviousReplyRepeated_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("previousReply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dropped");
        const QString grouped = QStringLiteral("00A\r0:41 0D 32 0C 1A F8\r1:05 7B 00 00 00 00 00\r");
        QTest::newRow("a grouped answer again, then this one")
            << grouped + "00A\r0:41 0D 33 0C 1B 00\r1:0F 44 00 00 00 00 00\r\r" << grouped
            << "00A\r0:41 0D 33 0C 1B 00\r1:0F 44 00 00 00 00 00\r\r" << 3;
        QTest::newRow("the same values twice: the second copy is the answer")
            << grouped + grouped << grouped << grouped << 3;
        QTest::newRow("the same answer alone is this answer") << grouped << grouped << grouped << 0;
        // An adapter told to wait for one frame stops after the first: the
        // whole answer that follows starts alike and is this one's.
        const QString cut = QStringLiteral("00A\r0:41 0D 32 0C 1A F8\r\r");
        QTest::newRow("the whole answer after a cut one") << grouped << cut << grouped << 0;
        QTest::newRow("a different start is kept") << "41 0D 33\r41 0C 1A F8\r"
                                                   << "41 0D 32\r"
                                                   << "41 0D 33\r41 0C 1A F8\r" << 0;
        QTest::newRow("no previous reply") << "41 0D 32\r41 0D 33\r"
                                           << ""
                                           << "41 0D 32\r41 0D 33\r" << 0;
    }
    void tidyReplyDropsThePreviousReplyRepeated() {
        QFETCH(QString, reply);
        QFETCH(QString, previousReply);
        QFETCH(QString, text);
        QFETCH(int, dropped);
        const obd::TidyReply tidy =
            obd::tidyReply(reply, QStringLiteral("010D0C0F"), QStringLiteral("010D0C05"), previousReply);
        QCOMPARE(tidy.text, text);
        QCOMPARE(int(tidy.dropped.size()), dropped);
    }

    void tidyReplyKeepsTheCommandsOwnAnswerWhole() {
        const obd::TidyReply tidy = obd::tidyReply(QStringLiteral("41 0D 32\r"), QStringLiteral("010D"),
                                                   QStringLiteral("010D"), QStringLiteral("41 0D 32\r"));
        QCOMPARE(tidy.text, QStringLiteral("41 0D 32\r"));
        QVERIFY(tidy.dropped.isEmpty());
    }

    void answerPrefix_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("PID") << "010C"
                             << "410C";
        QTest::newRow("with an answer count") << "01011"
                                              << "4101";
        QTest::newRow("several PIDs: the first") << "010C0D"
                                                 << "410C";
        QTest::newRow("freeze frame") << "020200"
                                      << "4202";
        QTest::newRow("identifier") << "22F190"
                                    << "62F190";
        QTest::newRow("service without PID") << "03"
                                             << "43";
        QTest::newRow("infotype") << "0902"
                                  << "4902";
        QTest::newRow("AT") << "ATDPN"
                            << "";
        QTest::newRow("ST") << "STI"
                            << "";
        QTest::newRow("too short for its PID") << "22F1"
                                               << "";
    }
    void answerPrefix() {
        QFETCH(QString, command);
        QFETCH(QString, prefix);
        QCOMPARE(obd::answerPrefix(command), prefix);
    }

    void responsePending_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("pending");
        QTest::newRow("7F 22 78") << hex("7f2278") << true;
        QTest::newRow("padded") << hex("7f227800") << true;
        QTest::newRow("another negative response") << hex("7f2231") << false;
        QTest::newRow("positive") << hex("620178") << false;
        QTest::newRow("short") << hex("7f22") << false;
    }

    void responsePending() {
        QFETCH(QByteArray, data);
        QFETCH(bool, pending);
        QCOMPARE(obd::isResponsePending(data), pending);
    }

    void hexTexts() {
        QCOMPARE(obd::hexByte(0x0C), QStringLiteral("0C"));
        QCOMPARE(obd::hexByte(0xAB), QStringLiteral("AB"));
        QCOMPARE(obd::hexWord(0x12F3), QStringLiteral("12F3"));
        QCOMPARE(obd::hexWord(0x00A0), QStringLiteral("00A0"));
    }
};

QEM_TEST_MAIN(TestObdReply)
#include "test_obd_reply.moc"
