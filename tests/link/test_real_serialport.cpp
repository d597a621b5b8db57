// The program's link code on the system's real libserialport: real_link_check
// runs through run_with_real_serialport.sh, which shows it the simulator's pty as
// a real serial device (root only; skipped with the runner's reason elsewhere).

#include "child_process.h"
#include "sim_process.h"
#include "test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>

namespace {

using qem_test::ChildRun;

// The system's library, never the test build the environment may point at.
ChildRun runProgram(const QString& program, const QStringList& args, const QStringList& unset = {}) {
    qem_test::ChildOptions options;
    options.environment.remove(QStringLiteral("LIBSERIALPORT_PATH"));
    for (const QString& name : unset)
        options.environment.remove(name);
    return qem_test::runChild(program, args, options);
}

} // namespace

class TestRealSerialport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLibrary library(QStringLiteral("serialport"), 0);
        if (!library.load())
            QSKIP(qPrintable(QStringLiteral("the system's libserialport is not installed: ") +
                             library.errorString()));
        library.unload();
    }

    void readsTheCarThroughTheRealLibrary_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("baud");
        QTest::newRow("adapter at 115200") << QStringList{} << 115200;
        QTest::newRow("adapter at 38400") << QStringList{"--baud", "38400"} << 38400;
    }

    void readsTheCarThroughTheRealLibrary() {
        QFETCH(QStringList, simArgs);
        QFETCH(int, baud);
        qem_test::SimProcess sim(QStringLiteral(ELM327_SIM_PATH));
        QVERIFY2(sim.start(QStringLiteral(SIM_SCENARIOS_DIR "/flex_fuel_can11.json"), simArgs),
                 qPrintable(sim.errorString()));

        const ChildRun run = runProgram(
            QStringLiteral(RUNNER_SCRIPT),
            {sim.slavePath(), QStringLiteral("auto"), QStringLiteral("--"), QStringLiteral(REAL_LINK_CHECK)});
        if (run.exitCode == 77)
            QSKIP(run.err.trimmed().constData());
        QVERIFY2(run.exitCode == 0, run.err.constData());

        QJsonParseError error;
        const QJsonObject line = QJsonDocument::fromJson(run.out.trimmed(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
        QVERIFY2(line.value(QStringLiteral("port")).toString().startsWith(QLatin1String("/dev/ttyS")),
                 run.out.constData());
        QCOMPARE(line.value(QStringLiteral("adapter")).toString(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(line.value(QStringLiteral("protocol")).toString(),
                 QStringLiteral("AUTO, ISO 15765-4 (CAN 11/500)"));
        QCOMPARE(line.value(QStringLiteral("baud")).toInt(), baud);
        QCOMPARE(line.value(QStringLiteral("pid_0c")).toString(), QStringLiteral("1AF8"));
    }

    void failuresExitWithTheReason_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing device")
            << QStringList{"/dev/ttyQEMmissing0"} << 1 << "Impossible d'ouvrir /dev/ttyQEMmissing0 : ";
        QTest::newRow("no device") << QStringList{} << 2 << "usage: real_link_check";
    }

    void failuresExitWithTheReason() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        const ChildRun run =
            runProgram(QStringLiteral(REAL_LINK_CHECK), args, {QStringLiteral("QEM_REAL_SERIAL_DEVICE")});
        QCOMPARE(run.exitCode, exitCode);
        // The reason starts a line of its own (log lines may come before it).
        QVERIFY2((u'\n' + QString::fromUtf8(run.err)).contains(u'\n' + reason), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }
};

QEM_TEST_MAIN(TestRealSerialport)
#include "test_real_serialport.moc"
