#include "child_process.h"
#include "core/data_folder.h"
#include "fake_ports.h"
#include "plain_log.h"
#include "recording/log_files.h"
#include "simulators.h"
#include "single_instance.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <csignal>

using json = nlohmann::ordered_json;

// The real program started and ended as people do it.
class TestProgramLifetime : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::Simulators m_sims;
    QTemporaryDir m_shots;

    QString shot(const char* name) const { return m_shots.filePath(QString::fromLatin1(name)); }

    static QString logsFolder() { return dataFolder() + QStringLiteral("/Logs"); }

private slots:
    void cleanup() {
        m_sims.clear();
        m_ports.setPorts(json::array());
        QDir(logsFolder()).removeRecursively();
        QFile::remove(dataFolder() + QStringLiteral("/reglages.json"));
    }

    void endingTheSessionMidDriveSavesTheDrive_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM: shutdown, kill") << SIGTERM;
        QTest::newRow("SIGHUP: logout") << SIGHUP;
        QTest::newRow("SIGINT: Ctrl+C in the terminal") << SIGINT;
    }

    // The REC button of the advanced screen starts a drive; the session ends
    // under it: the process ends by itself and the drive is a log that opens.
    void endingTheSessionMidDriveSavesTheDrive() {
        QFETCH(int, signal);
        qem_test::writeFile(dataFolder() + QStringLiteral("/reglages.json"), R"({"simpleMode":false})");
        qem_test::ChildOptions options;
        options.environment.insert(QStringLiteral("QEM_LOG_KEY"), QStringLiteral("/nonexistent/key.json"));
        options.environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qem.rec.info=true"));
        const qem_test::ChildRun run = qem_test::runUntilSignalled(
            QStringLiteral(QEM_OBD_PATH),
            {QStringLiteral("--demo"), QStringLiteral("--click"), QStringLiteral("recButton@200")},
            "recording started", std::chrono::milliseconds(800), signal, options);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, 0);

        const QList<LogInfo> logs = listLogs(logsFolder());
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs[0].vin, std::optional<QString>(QStringLiteral("1QEME85DEMO000085")));
        QVERIFY2(logs[0].profile != QStringLiteral("—"), "the .info was not written");
        const json log = qem_test::openPlainLog(logs[0].path);
        QVERIFY2(!log.is_discarded(), qPrintable(logs[0].path));
        QVERIFY2(log["t"].size() >= 3, log.dump().substr(0, 400).c_str());
        QVERIFY(log["durationS"].get<double>() >= 0.5);
    }

    // Answered like any desktop program's, with no window and no display.
    void helpVersionAndNoDisplayAnswerWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "qem_obd (QEM Zoro) 1.0.0\n"
                                   << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "qem_obd — diagnostic OBD-II"
                                << "";
        QTest::newRow("no display") << QStringList{"--demo"} << 1 << ""
                                    << "qem_obd a besoin d'une session de bureau";
        QTest::newRow("bad option") << QStringList{"--window-size", "big"} << 2 << ""
                                    << "qem_obd: --window-size";
    }
    void helpVersionAndNoDisplayAnswerWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        qem_test::ChildOptions options;
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            options.environment.remove(QLatin1String(variable));
        const qem_test::ChildRun run = qem_test::runChild(QStringLiteral(QEM_OBD_PATH), arguments, options);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, exitCode);
        // What each stream must begin with; nothing at all for an empty one.
        const auto begins = [](const QByteArray& printed, const QString& start) {
            return start.isEmpty() ? printed.isEmpty() : QString::fromUtf8(printed).startsWith(start);
        };
        QVERIFY2(begins(run.out, out), run.out.constData());
        QVERIFY2(begins(run.err, err), run.err.constData());
    }

    void secondStartShowsTheFirstWindowAndEnds() {
        QProcess first;
        first.start(QStringLiteral(QEM_OBD_PATH),
                    {QStringLiteral("--demo"), QStringLiteral("--screenshot"), shot("first.png"),
                     QStringLiteral("--screenshot-delay"), QStringLiteral("8000")});
        QVERIFY(first.waitForStarted());
        // Ready once it listens for later starts.
        const QString server = SingleInstance(dataFolder()).serverName();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&server] {
                QLocalSocket probe;
                probe.connectToServer(server);
                return probe.waitForConnected(100);
            }(),
            15000);

        const qem_test::ChildRun second = qem_test::runChild(
            QStringLiteral(QEM_OBD_PATH), {QStringLiteral("--screenshot"), shot("second.png"),
                                           QStringLiteral("--screenshot-delay"), QStringLiteral("0")});
        QVERIFY2(second.finished, second.err.constData());
        QCOMPARE(second.exitCode, 0);
        QVERIFY(!QFile::exists(shot("second.png"))); // it never made a window of its own

        first.kill();
        first.waitForFinished();
    }

    // The search runs on a worker that probes silent ports for many seconds:
    // closing the window must not leave the process holding them.
    void quittingDuringASearchEndsPromptly() {
        json ports = json::array();
        for (const char* name : {"COM3", "COM4", "COM5", "COM6"})
            ports.push_back(
                qem_test::FakePorts::usbPort(QString::fromLatin1(name), m_sims.start({"--silent"})));
        m_ports.setPorts(ports);

        QElapsedTimer clock;
        clock.start();
        const qem_test::ChildRun run = qem_test::runChild(
            QStringLiteral(QEM_OBD_PATH), {QStringLiteral("--screenshot"), shot("searching.png"),
                                           QStringLiteral("--screenshot-delay"), QStringLiteral("1500")});
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(shot("searching.png")));
        // Searching the four ports alone takes about ten seconds.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QFile journal(dataFolder() + QStringLiteral("/detection_adaptateur.txt"));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QVERIFY(journal.readAll().contains("ports à tester"));
    }
};

QEM_TEST_MAIN(TestProgramLifetime)
#include "test_program_lifetime.moc"
