#include "test_main.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

// Runs the real program with --screenshot, as people do for docs and reports.
class TestScreenshot : public QObject {
    Q_OBJECT
    QTemporaryDir m_portTable;

private slots:
    void initTestCase() {
        // Never probe this machine's real serial ports: the test library lists none.
        QFile table(m_portTable.filePath(QStringLiteral("ports.json")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(R"({"ports": []})");
        table.close();
        qputenv("LIBSERIALPORT_PATH", QByteArray(FAKE_SERIALPORT_DIR));
        qputenv("QEM_FAKE_SERIAL_PORTS", QFile::encodeName(table.fileName()));
    }

    void writesPngOfTheDarkWindow() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("shot.png"));
        QProcess program;
        program.start(QStringLiteral(QEM_OBD_PATH),
                      {QStringLiteral("--demo"), QStringLiteral("--screenshot"), path,
                       QStringLiteral("--screenshot-delay"), QStringLiteral("200")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        const QImage shot(path);
        QVERIFY2(!shot.isNull(), qPrintable(program.readAllStandardError()));
        QVERIFY(shot.width() > 300 && shot.height() > 200);
        QCOMPARE(shot.pixelColor(2, 2), QColor(0x06, 0x07, 0x0A)); // the top bar's corner
    }

    void quitsAfterFirstFrameSayingWhen() {
        const qint64 launched = QDateTime::currentMSecsSinceEpoch();
        QProcess program;
        program.start(QStringLiteral(QEM_OBD_PATH),
                      {QStringLiteral("--demo"), QStringLiteral("--quit-after-first-frame")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QRegularExpression line(QStringLiteral("^first frame: (\\d+) ms after main, at (\\d+)$"),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        // Wall-clock instants: the frame while the program ran, main after its launch.
        const qint64 at = match.captured(2).toLongLong();
        QVERIFY(at <= QDateTime::currentMSecsSinceEpoch());
        QVERIFY(at - match.captured(1).toLongLong() >= launched);
    }

    void unwritablePathFails() {
        QProcess program;
        program.start(QStringLiteral(QEM_OBD_PATH),
                      {QStringLiteral("--screenshot"), QStringLiteral("/nonexistent-folder/shot.png"),
                       QStringLiteral("--screenshot-delay"), QStringLiteral("0")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains("Could not save the screenshot"));
    }

    void badCommandLineIsUsageError() {
        QProcess program;
        program.start(QStringLiteral(QEM_OBD_PATH), {QStringLiteral("--screenshot")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 2);
    }
};

QEM_TEST_MAIN(TestScreenshot)
#include "test_screenshot.moc"
