#include "diagnostics/grouped_pids.h"
#include "test_main.h"

using Outcome = GroupedReply::Outcome;
using PidData = std::map<quint8, QByteArray>;

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(AnswerCount)
Q_DECLARE_METATYPE(PidData)

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

class TestGroupedPids : public QObject {
    Q_OBJECT
private slots:
    void requestNamesEveryPidThenTheCountHint_data() {
        QTest::addColumn<QList<quint8>>("pids");
        QTest::addColumn<AnswerCount>("count");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("frames");
        // Speed 1 byte, engine speed 2, coolant 1, voltage 2, lambda 2, fuel 1.
        const QList<quint8> six{0x0D, 0x0C, 0x05, 0x42, 0x44, 0x2F};
        QTest::newRow("one answer") << QList<quint8>{0x0D, 0x0C, 0x05, 0x42} << AnswerCount::one
                                    << "010D0C05421" << 2;
        QTest::newRow("single frame: seven bytes")
            << QList<quint8>{0x0D, 0x05, 0x0F} << AnswerCount::frames << "010D050F1" << 1;
        QTest::newRow("eight bytes take two frames")
            << QList<quint8>{0x0D, 0x0C, 0x42} << AnswerCount::frames << "010D0C422" << 2;
        QTest::newRow("six PIDs: 16 bytes, three frames")
            << six << AnswerCount::frames << "010D0C0542442F3" << 3;
        QTest::newRow("no count") << six << AnswerCount::none << "010D0C0542442F" << 3;
    }

    void requestNamesEveryPidThenTheCountHint() {
        QFETCH(QList<quint8>, pids);
        QFETCH(AnswerCount, count);
        QFETCH(QString, request);
        QFETCH(int, frames);
        QCOMPARE(groupedRequest(pids, count), request);
        QCOMPARE(framesOfAnswer(pids), frames);
    }

    void whatCameBackIsKeptForTheJournal_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("firstFrameOf");
        QTest::addColumn<QString>("journal");
        QTest::newRow("the adapter refuses") << "?\r\r" << Outcome::refused << 0 << "?";
        QTest::newRow("the car has nothing") << "NO DATA\r\r" << Outcome::noData << 0 << "NO DATA";
        QTest::newRow("a frame-counting adapter: the first frame alone")
            << "00C\r0:410D320C1AF8\r\r" << Outcome::malformed << 2 << "00C 0:410D320C1AF8";
        QTest::newRow("a frame lost in the middle is not a first frame alone")
            << "014\r0:410D320C1AF8\r2:4280004200000\r" << Outcome::malformed << 0
            << "014 0:410D320C1AF8 2:4280004200000";
        QTest::newRow("whole") << "00C\r0: 41 0D 32 0C 1A F8\r1: 44 80 00 42 38 40 00\r\r"
                               << Outcome::answered << 0
                               << "00C 0: 41 0D 32 0C 1A F8 1: 44 80 00 42 38 40 00";
        QTest::newRow("nothing at all") << "\r\r" << Outcome::noData << 0 << "(rien)";
    }

    void whatCameBackIsKeptForTheJournal() {
        QFETCH(QString, reply);
        QFETCH(Outcome, outcome);
        QFETCH(int, firstFrameOf);
        QFETCH(QString, journal);
        const GroupedReply read = parseGroupedReply(reply, {0x0D, 0x0C, 0x44, 0x42});
        QCOMPARE(read.outcome, outcome);
        QCOMPARE(read.firstFrameOf, firstFrameOf);
        QCOMPARE(replyForJournal(read.text), journal);
    }

    void replyIsReadPerPidWithItsLength_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<PidData>("data");
        // Speed (1 byte), engine speed (2), commanded lambda (2), voltage (2).
        const PidData all{{0x0D, hex("32")}, {0x0C, hex("1AF8")}, {0x44, hex("8000")}, {0x42, hex("3840")}};
        auto row = [](const char* name, const char* reply, Outcome outcome, const PidData& data) {
            QTest::newRow(name) << QString::fromLatin1(reply) << outcome << data;
        };
        row("multi-frame reply: each value in its own PID",
            "00C\r0: 41 0D 32 0C 1A F8\r1: 44 80 00 42 38 40 00\r\r", Outcome::answered, all);
        row("spaces off, frames as the adapter prints them", "00C\r0:410D320C1AF8\r1:44800042384000\r",
            Outcome::answered, all);
        row("in another order than asked", "00C\r0: 41 42 38 40 44 80\r1: 00 0C 1A F8 0D 32 00\r",
            Outcome::answered, all);
        row("a PID left out is missing, the others read", "41 0D 32 42 38 40\r", Outcome::answered,
            {{0x0D, hex("32")}, {0x42, hex("3840")}});
        row("a second module's answer does not replace the first's", "41 0D 32 0C 1A F8\r41 0D 00\r",
            Outcome::answered, {{0x0D, hex("32")}, {0x0C, hex("1AF8")}});
        row("NO DATA", "NO DATA\r\r", Outcome::noData, {});
        row("a refusal", "7F 01 12\r", Outcome::noData, {});
        row("an empty reply", "\r\r", Outcome::noData, {});
        row("a one-byte PID read as two would shift the rest: malformed", "41 0D 32 0C 1A\r",
            Outcome::malformed, {});
        row("a stray byte after the last PID", "41 0D 32 0C 1A F8 00\r", Outcome::malformed, {});
        row("a PID not asked", "41 0D 32 05 7B\r", Outcome::malformed, {});
        row("a PID twice", "41 0D 32 0D 32\r", Outcome::malformed, {});
        row("a frame lost on the line", "00C\r0: 41 0D 32 0C 1A F8\r\r", Outcome::malformed, {});
        row("a later message malformed spoils the whole reply", "41 0D 32\r41 0C 1A\r", Outcome::malformed,
            {});
    }

    void replyIsReadPerPidWithItsLength() {
        QFETCH(QString, reply);
        QFETCH(Outcome, outcome);
        QFETCH(PidData, data);
        const GroupedReply read = parseGroupedReply(reply, {0x0D, 0x0C, 0x44, 0x42});
        QCOMPARE(read.outcome, outcome);
        QCOMPARE(read.data, data);
    }
};

QEM_TEST_MAIN(TestGroupedPids)
#include "test_grouped_pids.moc"
