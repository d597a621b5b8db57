#pragma once

// Runs the built qem_diag (QEM_DIAG_PATH, from tests/tools/CMakeLists.txt) in a
// child process that shares the test's private home, so it reads and writes
// the test's data folder and never the real one.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace qem_test {

struct DiagRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString errText() const { return QString::fromUtf8(err); }
    // stdout as one JSON value; a discarded value when it does not parse.
    nlohmann::ordered_json json() const {
        return nlohmann::ordered_json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    }
};

// `input` is what the person types; stdin is closed after it, so a question
// never waits for ever. `limitMs` only guards against a hung child.
inline DiagRun runDiag(const QStringList& arguments, const QByteArray& input = {}, int limitMs = 60000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QEM_DIAG_PATH), arguments);
    DiagRun run;
    if (!process.waitForStarted(limitMs))
        return run;
    process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(limitMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace qem_test

// Fails the test with the child's stderr when it did not end with `code`.
#define QEM_VERIFY_EXIT(run, code)                                                                           \
    do {                                                                                                     \
        QVERIFY2((run).finished, qPrintable(QStringLiteral("qem_diag did not finish: ") + (run).errText())); \
        QVERIFY2(                                                                                            \
            (run).exitCode == (code),                                                                        \
            qPrintable(QStringLiteral("exit %1, stderr: %2").arg((run).exitCode).arg((run).errText())));     \
    } while (false)

// Compares JSON values by their text, so a failure shows both.
#define QEM_COMPARE_JSON(actual, expected)                                                                   \
    QCOMPARE(QString::fromStdString((actual).dump()),                                                        \
             QString::fromStdString(nlohmann::ordered_json(expected).dump()))
