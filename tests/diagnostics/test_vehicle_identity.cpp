/*
 * Checks how a vehicle is identified, from raw replies to the JSON written for its modules.
 * Replies are text as an adapter prints it, and the can flag says whether numbered frames have to
 * be joined or separate lines read one by one. Calibration tests go through three steps: cut the
 * reply down to one answer, split it into ids and CVNs, and pair these by position. Further tests
 * merge those entries with manufacturer blocks and compare the exact JSON bytes, so key order and
 * omitted keys matter. Entries are written as short texts with bars to keep the tables readable.
 */
#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "test_main.h"

// Makes these types usable as table columns. An optional column lets a row state that no VIN is
// expected, which is different from expecting an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<ModuleCalibration>)

namespace {

// "12587603|1A2B3C4D" per entry, or "12587603|" without CVN.
QStringList describe(const QList<CalibrationId>& entries) {
    // The bar is written even without a CVN, so "12650088|" shows that the entry exists and its
    // CVN is missing. The label is left out, and an empty CVN would look the same as an absent
    // one.
    QStringList out;
    for (const CalibrationId& id : entries)
        out << id.calId + u'|' + id.cvn.value_or(QString());
    return out;
}

// Entries from "label|calId|cvn" texts; an empty cvn is none.
QList<CalibrationId> entries(const QStringList& texts) {
    // Each text needs both bars, because three parts are read without a check: "|1|" gives an
    // empty label, the id 1 and no CVN.
    QList<CalibrationId> list;
    for (const QString& text : texts) {
        const QStringList parts = text.split(u'|');
        list << CalibrationId{parts[0], parts[1],
                              parts[2].isEmpty() ? std::nullopt : std::optional(parts[2])};
    }
    return list;
}

// A message as an adapter prints it with headers off: byte count, then frames
// numbered 0 to F and on again from 0.
QString canFrames(const QByteArray& message) {
    // The first line is the byte count as three hexadecimal digits, so 115 bytes are announced as
    // 073.
    QString out = QStringLiteral("%1\r").arg(message.size(), 3, 16, QLatin1Char('0')).toUpper();
    // The first frame takes six bytes and the later ones seven. The step is evaluated before index
    // is raised, so the first move is 6 and the next goes from 6 to 13. Raising index first would
    // skip a byte.
    for (qsizetype at = 0, index = 0; at < message.size(); at += index == 0 ? 6 : 7, ++index) {
        const QByteArray frame = message.mid(at, index == 0 ? 6 : 7);
        out += QStringLiteral("%1: ").arg(index % 16, 1, 16).toUpper() +
               QString::fromLatin1(frame.toHex(' ').toUpper()) + u'\r';
    }
    return out;
}

QByteArray text(const ordered_json& json) {
    return jsonBytes(json);
}

// Most replies below spell this VIN in ASCII: 31 47 31 is 1G1, and the last bytes 35 37 are 57.
const QString kVin = QStringLiteral("1G1ZB5ST4JF123457");

} // namespace

class TestVehicleIdentity : public QObject {
    Q_OBJECT

private slots:
    // Module names and labels in the expected JSON are French, so the language is reset before
    // each row. One test further down switches it to English.
    void init() { applyLanguage(QStringLiteral("fr")); }

    // The first three and last four characters stay and each one between them becomes a dot, so
    // seventeen characters give ten dots. A missing or empty VIN shows a dash whatever the flag
    // says.
    void maskedVinHidesTheMiddle_data() {
        QTest::addColumn<std::optional<QString>>("vin");
        QTest::addColumn<bool>("mask");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no VIN") << std::optional<QString>() << true << "—";
        QTest::newRow("empty VIN") << std::optional(QString()) << false << "—";
        QTest::newRow("17 characters keep their length")
            << std::optional(QStringLiteral("1G1FE1R73J0123456")) << true << "1G1••••••••••3456";
        QTest::newRow("flag clear") << std::optional(QStringLiteral("1G1FE1R73J0123456")) << false
                                    << "1G1FE1R73J0123456";
        // Three and four characters already cover all seven, so nothing is left to hide. With
        // eight, exactly one dot appears.
        QTest::newRow("7 characters stay whole")
            << std::optional(QStringLiteral("ABCDEFG")) << true << "ABCDEFG";
        QTest::newRow("8 characters") << std::optional(QStringLiteral("ABCDEFGH")) << true << "ABC•EFGH";
    }

    void maskedVinHidesTheMiddle() {
        QFETCH(std::optional<QString>, vin);
        QFETCH(bool, mask);
        QFETCH(QString, expected);
        QCOMPARE(maskedVin(vin, mask), expected);
    }

    // Besides the length, each character has to be a digit or a capital from A to Z. The last
    // three rows have the right length and fail on one character only. É is a capital letter in
    // Unicode, so a general test for upper case would let it through.
    void completeVinIsSeventeenDigitsOrCapitals_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("complete");
        QTest::newRow("17 characters") << kVin << true;
        QTest::newRow("16 characters") << kVin.left(16) << false;
        QTest::newRow("18 characters") << kVin + u'8' << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("lower case") << kVin.toLower() << false;
        QTest::newRow("path separator") << QStringLiteral("1G1ZB5ST4JF12345\\") << false;
        QTest::newRow("punctuation") << QStringLiteral("1G1ZB5ST4JF12345:") << false;
        QTest::newRow("accented capital") << QStringLiteral("1G1ZB5ST4JF12345É") << false;
    }

    void completeVinIsSeventeenDigitsOrCapitals() {
        QFETCH(QString, vin);
        QFETCH(bool, complete);
        QCOMPARE(isCompleteVin(vin), complete);
    }

    void vinFromReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("can");
        QTest::addColumn<std::optional<QString>>("vin");
        const std::optional<QString> none;
        // 014 announces twenty bytes: 49 02 01 and seventeen characters. The frames carry six,
        // seven and seven of them, and the searching text before them is skipped.
        QTest::newRow("CAN multi-frame")
            << "SEARCHING...\r014\r0: 49 02 01 31 47 31\r1: 5A 42 35 53 54 34 4A\r2: 46 31 32 33 34 35 37\r\r"
            << true << std::optional(kVin);
        // The space in the middle of frame 1 splits the byte 34 into two halves. Spaces therefore
        // have to be removed before the digits are paired, and the letters accepted in either
        // case.
        QTest::newRow("CAN multi-frame, no spaces, lower case, line feeds")
            << "014\r\n0:490201314731\r\n1:5a423553543 44a\r\n2:46313233343537\r\n"
            << true << std::optional(kVin);
        // 017 is 23 bytes: the three that open the answer, three zeros and the seventeen
        // characters. The four zeros that end the last frame are past the count.
        QTest::newRow("leading zero bytes are dropped")
            << "017\r0: 49 02 01 00 00 00\r1: 31 47 31 5A 42 35 53\r2: 54 34 4A 46 31 32 33\r"
               "3: 34 35 37 00 00 00 00\r"
            << true << std::optional(kVin);
        QTest::newRow("without 490201 the whole reply is read, its last 17 characters kept")
            << "49 02 31 47 31 5A 42 35 53 54 34 4A 46 31 32 33 34 35 37\r" << true << std::optional(kVin);
        // 3F is a question mark and is dropped, which leaves sixteen characters. They are returned
        // as they are: this function does not insist on a full length, and isCompleteVin is the
        // check for that.
        QTest::newRow("punctuation bytes are no VIN characters")
            << "014\r0: 49 02 01 31 47 31\r1: 5A 42 35 53 54 34 4A\r2: 46 31 32 33 34 35 3F\r" << true
            << std::optional(QStringLiteral("1G1ZB5ST4JF12345"));
        QTest::newRow("two answering modules: the first one's VIN")
            << "014\r0: 49 02 01 31 47 31\r1: 5A 42 35 53 54 34 4A\r2: 46 31 32 33 34 35 37\r"
               "014\r0: 49 02 01 57 56 57\r1: 5A 5A 5A 31 4B 37 30\r2: 57 37 36 35 34 33 32\r"
            << true << std::optional(kVin);
        QTest::newRow("CAN NO DATA") << "NO DATA\r\r" << true << none;
        QTest::newRow("CAN negative response") << "7F 09 12\r" << true << none;
        // Off CAN, each line repeats 49 02 with a sequence number and carries four bytes. Five
        // lines give twenty bytes: three zeros and the seventeen characters.
        QTest::newRow("J1850 five lines")
            << "49 02 01 00 00 00 31\r49 02 02 47 31 5A 42\r49 02 03 35 53 54 34\r49 02 04 4A 46 31 32\r"
               "49 02 05 33 34 35 37\r\r"
            << false << std::optional(kVin);
        QTest::newRow("J1850 sixteen characters are kept")
            << "49 02 01 47 31 5A 42\r49 02 02 35 53 54 34\r49 02 03 4A 46 31 32\r49 02 04 33 34 35 37\r"
            << false << std::optional(QStringLiteral("G1ZB5ST4JF123457"));
        QTest::newRow("J1850 lines of another service are ignored")
            << "41 0D 00\r49 02 01 00 00 00 31\r" << false << std::optional(QStringLiteral("1"));
        QTest::newRow("J1850 error") << "NO DATA\r" << false << none;
        // 32 is the printable character 2, so without a check of the service and info type this
        // answer would be returned as a VIN of one character.
        QTest::newRow("CAN: another service's answer is no VIN") << "41 0D 32\r" << true << none;
        QTest::newRow("J1850: another service's answer is no VIN") << "41 0D 32\r" << false << none;
        QTest::newRow("CAN: response pending only") << "7F 09 78\r" << true << none;
        QTest::newRow("CAN: response pending, then the VIN")
            << "7F 09 78\r014\r0: 49 02 01 31 47 31\r1: 5A 42 35 53 54 34 4A\r2: 46 31 32 33 34 35 37\r"
            << true << std::optional(kVin);
        // The filler 55 is the letter U. If it were not cut at the announced 23 bytes, four of
        // them would join the text and push the real first characters out of the last seventeen.
        QTest::newRow("CAN: padding after the byte count is cut")
            << "017\r0: 49 02 01 00 00 00\r1: 31 47 31 5A 42 35 53\r2: 54 34 4A 46 31 32 33\r"
               "3: 34 35 37 55 55 55 55\r"
            << true << std::optional(kVin);
        // Frame 2 arrives before frame 1, and the numbers in front of the colons decide the order
        // in which the bytes are joined.
        QTest::newRow("CAN: frames in sequence-number order")
            << "014\r0: 49 02 01 31 47 31\r2: 46 31 32 33 34 35 37\r1: 5A 42 35 53 54 34 4A\r" << true
            << std::optional(kVin);
        // One damaged frame voids the whole VIN, because a VIN with a gap could pass for a
        // different one. The same goes for the reply cut short by a full buffer below.
        QTest::newRow("CAN: a frame with a data error gives no VIN")
            << "014\r0: 49 02 01 31 47 31\r1: 5A 42 35 53 54 34 4A <DATA ERROR\r2: 46 31 32 33 34 35 37\r"
            << true << none;
        QTest::newRow("CAN: buffer full is an error reply")
            << "014\r0: 49 02 01 31 47 31\rBUFFER FULL\r" << true << none;
        QTest::newRow("J1850: response pending, then the VIN")
            << "7F 09 78\r49 02 01 00 00 00 31\r49 02 02 47 31 5A 42\r49 02 03 35 53 54 34\r"
               "49 02 04 4A 46 31 32\r49 02 05 33 34 35 37\r"
            << false << std::optional(kVin);
    }

    void vinFromReply() {
        QFETCH(QString, reply);
        QFETCH(bool, can);
        QFETCH(std::optional<QString>, vin);
        QCOMPARE(identity::vinFromReply(reply, can), vin);
    }

    // The three blocks are joined in the order given: six, six and five characters make seventeen.
    void gmVinFromBlocks_data() {
        QTest::addColumn<QList<QByteArray>>("blocks");
        QTest::addColumn<std::optional<QString>>("vin");
        QTest::newRow("three blocks") << QList<QByteArray>{"1GNEK1", "3R5XJ4", "12345"}
                                      << std::optional(QStringLiteral("1GNEK13R5XJ412345"));
        // The length 7 is passed because a text starting with a zero byte would otherwise end at
        // once. The literal is split after \0 so that the 1 that follows is not read as part of
        // the octal escape.
        QTest::newRow("zero bytes and punctuation are dropped")
            << QList<QByteArray>{QByteArray("\0"
                                            "1GNEK1",
                                            7),
                                 "3R5X?J4", "12345"}
            << std::optional(QStringLiteral("1GNEK13R5XJ412345"));
        QTest::newRow("longer: the last 17") << QList<QByteArray>{"X1GNEK1", "3R5XJ4", "12345"}
                                             << std::optional(QStringLiteral("1GNEK13R5XJ412345"));
        // Unlike vinFromReply, this function gives no value when fewer than seventeen characters
        // remain.
        QTest::newRow("16 characters are no VIN")
            << QList<QByteArray>{"1GNEK1", "3R5XJ4", "1234"} << std::optional<QString>();
    }

    void gmVinFromBlocks() {
        QFETCH(QList<QByteArray>, blocks);
        QFETCH(std::optional<QString>, vin);
        QCOMPARE(identity::gmVin(blocks), vin);
    }

    // Ids are cut from the data in slices of sixteen bytes and CVNs in slices of four, then
    // matched by position. Each row passes both replies through the full chain of functions.
    void standardEntriesFromReplies_data() {
        QTest::addColumn<QString>("calIdReply");
        QTest::addColumn<QString>("cvnReply");
        QTest::addColumn<bool>("can");
        QTest::addColumn<QStringList>("expected");
        // 023 is 35 bytes: three to open the answer and two ids of sixteen. The second id begins
        // with the 31 that ends frame 2. The first CVN also crosses a frame border, with 4D
        // opening frame 1.
        QTest::newRow("CAN multi-frame, two ids and two CVNs")
            << "023\r0: 49 04 02 31 32 36\r1: 35 33 39 31 37 00 00\r2: 00 00 00 00 00 00 31\r"
               "3: 32 36 35 30 30 38 38\r4: 00 00 00 00 00 00 00\r5: 00 00 00 00 00 00 00\r\r"
            << "00B\r0: 49 06 02 1A 2B 3C\r1: 4D 5E 6F 70 81 00 00\r\r" << true
            << QStringList{"12653917|1A2B3C4D", "12650088|5E6F7081"};
        // The second id has no partner and stays in the list without a CVN, so ids are not lost
        // when fewer CVNs arrive.
        QTest::newRow("two ids and one CVN: the second has none")
            << "023\r0: 49 04 02 31 32 36\r1: 35 33 39 31 37 00 00\r2: 00 00 00 00 00 00 31\r"
               "3: 32 36 35 30 30 38 38\r4: 00 00 00 00 00 00 00\r5: 00 00 00 00 00 00 00\r\r"
            << "49 06 01 1A 2B 3C 4D\r" << true << QStringList{"12653917|1A2B3C4D", "12650088|"};
        // 01 and 7F are removed from inside the id and the spaces only from its ends. The two
        // literals in the expected value join into the single text "ABCD|".
        QTest::newRow("non-printable bytes dropped, spaces trimmed")
            << "013\r0: 49 04 01 20 41 42\r1: 01 43 44 7F 20 20 20\r2: 20 20 20 20 20 20 20\r"
            << "NO DATA\r" << true
            << QStringList{"AB"
                           "CD|"};
        // The slice made of zeros is removed before pairing, so the id that remains is first in
        // its list and receives the first CVN.
        QTest::newRow("a slice of padding only is no id")
            << "023\r0: 49 04 02 00 00 00\r1: 00 00 00 00 00 00 00\r2: 00 00 00 00 00 00 31\r"
               "3: 32 36 35 30 30 38 38\r4: 00 00 00 00 00 00 00\r5: 00 00 00 00 00 00 00\r"
            << "49 06 02 1A 2B 3C 4D 5E 6F 70 81\r" << true << QStringList{"12650088|1A2B3C4D"};
        // After the first id only the four bytes 41 42 43 44 remain, too few for a slice of
        // sixteen. In the same way 5E 6F does not make a second CVN.
        QTest::newRow("short trailing slices are ignored")
            << "017\r0: 49 04 01 31 32 36\r1: 35 33 39 31 37 00 00\r2: 00 00 00 00 00 00 41\r"
               "3: 42 43 44 00 00 00 00\r"
            << "49 06 01 1A 2B 3C 4D 5E 6F\r" << true << QStringList{"12653917|1A2B3C4D"};
        QTest::newRow("two answering modules: the first one's ids")
            << "013\r0: 49 04 01 31 30 33\r1: 37 33 39 34 31 31 33\r2: 00 00 00 00 00 00 00\r"
               "013\r0: 49 04 01 30 39 47\r1: 39 32 37 37 35 30 48\r2: 48 00 00 00 00 00 00\r"
            << "49 06 01 7B 3C 9A 12\r49 06 01 C0 FF EE 01\r" << true << QStringList{"1037394113|7B3C9A12"};
        // Three bytes and seven ids of sixteen make 115 bytes, or seventeen frames. The last one
        // is numbered 0 again, and it has to continue the message instead of starting a new one.
        QByteArray seven = QByteArray::fromHex("490407");
        QStringList sevenIds;
        for (int i = 1; i <= 7; ++i) {
            sevenIds << QStringLiteral("CAL000000000000%1|").arg(i);
            seven += "CAL000000000000" + QByteArray::number(i);
        }
        QTest::newRow("more than sixteen frames stay one message")
            << canFrames(seven) << "NO DATA\r" << true << sevenIds;
        // Four lines of four bytes make up the sixteen of one id. The third byte of a line is its
        // sequence number here, not a count.
        QTest::newRow("J1850 lines with sequence numbers")
            << "49 04 01 31 32 35 38\r49 04 02 37 36 30 33\r49 04 03 00 00 00 00\r49 04 04 00 00 00 00\r"
            << "49 06 01 7C 1D 0A 3B\r" << false << QStringList{"12587603|7C1D0A3B"};
        // The 49 03 line belongs to another info type and the last line has no data after its
        // number. Neither may add bytes, or the slices of sixteen would shift.
        QTest::newRow("J1850 count message and short lines are skipped")
            << "49 03 01 04\r49 04 01 31 32 35 38\r49 04 02 37 36 30 33\r49 04 03 00 00 00 00\r"
               "49 04 04 00 00 00 00\r49 04 05\r"
            << "NO DATA\r" << false << QStringList{"12587603|"};
        QTest::newRow("no data") << "NO DATA\r\r"
                                 << "" << true << QStringList{};
        QTest::newRow("another info type's answer") << "49 06 01 1A 2B 3C 4D\r"
                                                    << "" << true << QStringList{};
        QTest::newRow("count byte only") << "49 04 00\r"
                                         << "" << true << QStringList{};
        QTest::newRow("CAN: response pending before each answer")
            << "7F 09 78\r013\r0: 49 04 01 31 32 36\r1: 35 33 39 31 37 00 00\r2: 00 00 00 00 00 00 00\r"
            << "7F 09 78\r49 06 01 1A 2B 3C 4D\r" << true << QStringList{"12653917|1A2B3C4D"};
        QTest::newRow("CAN: response pending only") << "7F 09 78\r"
                                                    << "7F 09 78\r" << true << QStringList{};
        QTest::newRow("CAN: an answer beside another info type's is found")
            << "49 06 01 1A 2B 3C 4D\r013\r0: 49 04 01 31 32 36\r1: 35 33 39 31 37 00 00\r2: 00 00 00 00 00 "
               "00 00\r"
            << "NO DATA\r" << true << QStringList{"12653917|"};
    }

    void standardEntriesFromReplies() {
        QFETCH(QString, calIdReply);
        QFETCH(QString, cvnReply);
        QFETCH(bool, can);
        QFETCH(QStringList, expected);
        // A reply without a matching answer gives no value, which becomes empty data here. That in
        // turn yields an empty list, so a vehicle that reports ids but no CVNs still gets its
        // entries.
        const QByteArray calData = identity::infoTypeData(calIdReply, 0x04, can).value_or(QByteArray());
        const QByteArray cvnData = identity::infoTypeData(cvnReply, 0x06, can).value_or(QByteArray());
        QCOMPARE(describe(identity::paired(identity::calibrationIds(calData), identity::cvns(cvnData))),
                 expected);
    }

    void infoTypeDataIsCutToItsMessage_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("infoType");
        QTest::addColumn<QStringList>("cvns");
        // 00F is fifteen bytes: three to open the answer and three CVNs of four. The five AA bytes
        // that follow would be enough for a fourth CVN if they were not cut off.
        QTest::newRow("padding after the byte count makes no CVN")
            << "00F\r0: 49 06 03 1A 2B 3C\r1: 4D 5E 6F 70 81 0A 0B\r2: 0C 0D AA AA AA AA AA\r" << 0x06
            << QStringList{"1A2B3C4D", "5E6F7081", "0A0B0C0D"};
        // The second answer has no count line or frame number, so it is a message of its own. Only
        // the first matching answer is returned, and C0FFEE01 must not appear as a third CVN.
        QTest::newRow("two modules, the second's answer never joins the first's")
            << "00B\r0: 49 06 02 1A 2B 3C\r1: 4D 5E 6F 70 81 00 00\r49 06 01 C0 FF EE 01\r" << 0x06
            << QStringList{"1A2B3C4D", "5E6F7081"};
        QTest::newRow("an answer of the wrong info type is skipped")
            << "49 04 01 1A 2B 3C 4D\r49 06 01 C0 FF EE 01\r" << 0x06 << QStringList{"C0FFEE01"};
    }

    void infoTypeDataIsCutToItsMessage() {
        QFETCH(QString, reply);
        QFETCH(int, infoType);
        QFETCH(QStringList, cvns);
        QCOMPARE(
            identity::cvns(
                identity::infoTypeData(reply, static_cast<quint8>(infoType), true).value_or(QByteArray())),
            cvns);
    }

    // The first four bytes form one number, highest byte first: 00C01253 is 12587603 in decimal.
    void gmPartNumberIsBigEndianDecimal_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<std::optional<QString>>("partNumber");
        QTest::newRow("GM part number")
            << QByteArray::fromHex("00C01253") << std::optional(QStringLiteral("12587603"));
        // With all bits set, a signed conversion would give -1. The expected value is the largest
        // unsigned number of 32 bits.
        QTest::newRow("unsigned") << QByteArray::fromHex("FFFFFFFF")
                                  << std::optional(QStringLiteral("4294967295"));
        QTest::newRow("bytes after the fourth ignored")
            << QByteArray::fromHex("00C0125399") << std::optional(QStringLiteral("12587603"));
        QTest::newRow("three bytes") << QByteArray::fromHex("00C012") << std::optional<QString>();
    }

    void gmPartNumberIsBigEndianDecimal() {
        QFETCH(QByteArray, payload);
        QFETCH(std::optional<QString>, partNumber);
        QCOMPARE(identity::gmPartNumber(payload), partNumber);
    }

    // When the two lists hold the same numbers, the labels move onto the standard entries and the
    // gm list is left out. With a single difference, or unequal counts, both lists are kept as
    // read, so no label lands on the wrong entry.
    void gmLabelsAttachOnlyWhenEveryNumberMatches_data() {
        QTest::addColumn<QStringList>("obd");
        QTest::addColumn<QStringList>("gm");
        QTest::addColumn<QByteArray>("expected");
        const QStringList three{"|12587603|7C1D0A3B", "|12598104|00C0FFEE", "|12212156|"};
        const QStringList blocks{"OS|12587603|", "Moteur|12598104|", "Boîte|12212156|"};
        QTest::newRow("every part number matches")
            << three << blocks
            << QByteArray(R"({"module":"Moteur","obd":[)"
                          R"({"label":"OS","calId":"12587603","cvn":"7C1D0A3B"},)"
                          R"({"label":"Moteur","calId":"12598104","cvn":"00C0FFEE"},)"
                          R"({"label":"Boîte","calId":"12212156"}]})");
        QTest::newRow("one mismatch keeps both lists")
            << three << QStringList{"OS|12587603|", "Moteur|12598105|", "Boîte|12212156|"}
            << QByteArray(R"({"module":"Moteur","obd":[{"calId":"12587603","cvn":"7C1D0A3B"},)"
                          R"({"calId":"12598104","cvn":"00C0FFEE"},{"calId":"12212156"}],)"
                          R"("gm":[{"label":"OS","calId":"12587603"},{"label":"Moteur","calId":"12598105"},)"
                          R"({"label":"Boîte","calId":"12212156"}]})");
        QTest::newRow("other counts keep both lists")
            << three.mid(0, 1) << blocks.mid(0, 2)
            << QByteArray(
                   R"({"module":"Moteur","obd":[{"calId":"12587603","cvn":"7C1D0A3B"}],)"
                   R"("gm":[{"label":"OS","calId":"12587603"},{"label":"Moteur","calId":"12598104"}]})");
        // Ids are compared as numbers, so 09381344 equals 9381344. The output keeps the leading
        // zero as the standard entry wrote it.
        QTest::newRow("leading zeros are the same number")
            << QStringList{"|09381344|"} << QStringList{"OS|9381344|"}
            << QByteArray(R"({"module":"Moteur","obd":[{"label":"OS","calId":"09381344"}]})");
        // The whole id has to be a number. Reading only its leading digits would turn 1234ABCD
        // into 1234 and attach the label wrongly.
        QTest::newRow("a calibration id that is no number never matches")
            << QStringList{"|1234ABCD|"} << QStringList{"OS|1234|"}
            << QByteArray(
                   R"({"module":"Moteur","obd":[{"calId":"1234ABCD"}],"gm":[{"label":"OS","calId":"1234"}]})");
        QTest::newRow("GM blocks alone")
            << QStringList{} << blocks.mid(0, 1)
            << QByteArray(R"({"module":"Moteur","gm":[{"label":"OS","calId":"12587603"}]})");
        QTest::newRow("standard entries alone")
            << three.mid(2) << QStringList{}
            << QByteArray(R"({"module":"Moteur","obd":[{"calId":"12212156"}]})");
        QTest::newRow("nothing at all") << QStringList{} << QStringList{} << QByteArray();
    }

    void gmLabelsAttachOnlyWhenEveryNumberMatches() {
        QFETCH(QStringList, obd);
        QFETCH(QStringList, gm);
        QFETCH(QByteArray, expected);
        const auto engine = identity::engineCalibration(entries(obd), entries(gm));
        // With both lists empty there is no module at all, so the optional is tested before it is
        // read. Empty bytes then stand for that case in the table.
        QCOMPARE(engine ? text(toJson(*engine)) : QByteArray(), expected);
    }

    void engineModuleIsNamedInTheCurrentLanguage() {
        applyLanguage(QStringLiteral("en"));
        // One entry is passed because empty lists give no value, and the arrow reads the optional
        // without a check.
        QCOMPARE(identity::engineCalibration(entries({"|1|"}), {})->module, QStringLiteral("Engine"));
    }

    // The same modules are written in two forms. The nested one leaves out an empty label, a
    // missing CVN and an empty list. The flat one has one row per entry with fixed keys, so these
    // become an empty text and null, and the module name is repeated in every row.
    void calibrationJsonForms_data() {
        QTest::addColumn<QList<ModuleCalibration>>("modules");
        QTest::addColumn<QByteArray>("nested");
        QTest::addColumn<QByteArray>("rows");
        const ModuleCalibration engine{QStringLiteral("Moteur"),
                                       entries({"|12653917|1A2B3C4D", "|12650088|"}),
                                       entries({"Carburant|12212156|"})};
        const ModuleCalibration gearbox{
            QStringLiteral("Boîte de vitesses"), entries({"OS|24265053|0F1E2D3C"}), {}};
        QTest::newRow("no modules") << QList<ModuleCalibration>{} << QByteArray("[]") << QByteArray("[]");
        QTest::newRow("standard entries and GM blocks")
            << QList<ModuleCalibration>{engine, gearbox}
            << QByteArray(
                   R"([{"module":"Moteur","obd":[{"calId":"12653917","cvn":"1A2B3C4D"},{"calId":"12650088"}],)"
                   R"("gm":[{"label":"Carburant","calId":"12212156"}]},)"
                   R"({"module":"Boîte de vitesses","obd":[{"label":"OS","calId":"24265053","cvn":"0F1E2D3C"}]}])")
            << QByteArray(
                   R"([{"module":"Moteur","label":"","calId":"12653917","cvn":"1A2B3C4D"},)"
                   R"({"module":"Moteur","label":"","calId":"12650088","cvn":null},)"
                   R"({"module":"Moteur","label":"Carburant","calId":"12212156","cvn":null},)"
                   R"({"module":"Boîte de vitesses","label":"OS","calId":"24265053","cvn":"0F1E2D3C"}])");
        // The nested form still shows such a module, but the flat form has a row only for an
        // entry, so the module disappears from it.
        QTest::newRow("a module with no entries keeps only its name")
            << QList<ModuleCalibration>{{QStringLiteral("Moteur"), {}, {}}}
            << QByteArray(R"([{"module":"Moteur"}])") << QByteArray("[]");
    }

    void calibrationJsonForms() {
        QFETCH(QList<ModuleCalibration>, modules);
        QFETCH(QByteArray, nested);
        QFETCH(QByteArray, rows);
        QCOMPARE(text(toJson(modules)), nested);
        QCOMPARE(text(calibrationRows(modules)), rows);
    }
};

// The moc output for the class above is included after this line, as it needs the full class
// definition.
QEM_TEST_MAIN(TestVehicleIdentity)
#include "test_vehicle_identity.moc"
