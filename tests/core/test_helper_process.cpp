/*
 * Runs real shell commands through runHelper and checks the HelperRun it answers with: how the
 * helper ended, its exit code and its output. The run function here waits for one answer before
 * going on, while the last test keeps two futures open at once. The commands need a POSIX sh on
 * the path.
 */
#include "await.h"
#include "core/helper_process.h"
#include "test_main.h"

#include <QCoroFuture>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

// Lets the enum be used as a data column.
Q_DECLARE_METATYPE(HelperRun::End)

namespace {
// Takes the future by value, so the coroutine keeps its own handle while it is suspended.
QCoro::Task<HelperRun> awaitRun(QFuture<HelperRun> run) {
    co_return co_await run;
}
HelperRun run(const QString& program, const QStringList& arguments, std::chrono::milliseconds wait) {
    return qem_test::await(awaitRun(runHelper(program, arguments, wait)));
}
} // namespace

// The desktop's helpers (xdg-mime, xdg-email, reg) are run without blocking
// and without ever being killed: what the caller learns of each way they end.
class TestHelperProcess : public QObject {
    Q_OBJECT

private slots:
    void eachWayOfEndingIsTold_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<HelperRun::End>("end");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        // Only standard output is expected back: "noise" goes to standard error and must not
        // appear.
        QTest::newRow("exit 0 with output")
            << "sh" << QStringList{"-c", "printf 'thunderbird.desktop\\n'; echo noise >&2"}
            << HelperRun::End::exited << 0 << QByteArray("thunderbird.desktop\n");
        QTest::newRow("exit 3") << "sh" << QStringList{"-c", "exit 3"} << HelperRun::End::exited << 3
                                << QByteArray();
        // $$ is the shell's own process number, so it kills itself.
        QTest::newRow("killed") << "sh" << QStringList{"-c", "kill -9 $$"} << HelperRun::End::crashed << 9
                                << QByteArray();
        QTest::newRow("missing program")
            << "qem-no-such-helper" << QStringList{} << HelperRun::End::failedToStart << -1 << QByteArray();
    }
    void eachWayOfEndingIsTold() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(HelperRun::End, end);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        const HelperRun result = run(program, arguments, 5s);
        QCOMPARE(result.end, end);
        // After a crash the exit code is not compared, so the 9 in that row is not checked.
        if (end != HelperRun::End::crashed)
            QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.output, output);
    }

    // Past the wait the caller goes on; the helper is left to end by itself.
    void aHelperThatStaysIsLeftRunning() {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ended"));
        // The argument after the script becomes $0, which passes the path without quoting trouble.
        // The wait ends at 100 ms, the file comes at about 500 ms.
        const HelperRun result =
            run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.5; : > \"$0\""), marker},
                100ms);
        QCOMPARE(result.end, HelperRun::End::stillRunning);
        QVERIFY(!QFile::exists(marker));
        // The file can appear only if the helper was left alive.
        QTRY_VERIFY(QFile::exists(marker));
    }

    // Two runs at once each get their own answer.
    void runsAtOnceKeepTheirOwnResults() {
        QFuture<HelperRun> slow =
            runHelper(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; exit 4")}, 5s);
        QFuture<HelperRun> quick =
            runHelper(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 5")}, 5s);
        // The later, faster run is awaited first; mixed-up answers would swap 5 and 4.
        QCOMPARE(qem_test::await(awaitRun(quick)).exitCode, 5);
        QCOMPARE(qem_test::await(awaitRun(slow)).exitCode, 4);
    }
};

QEM_TEST_MAIN(TestHelperProcess)
#include "test_helper_process.moc"
