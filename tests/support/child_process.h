#pragma once

// Runs a program to its end for a test: what it printed and how it ended.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qem_test {

struct ChildRun {
    // Ended by itself (not killed after the limit, not crashed).
    bool finished = false;
    // -1 when it did not end normally.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

struct ChildOptions {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString workingFolder;
    // What the person types; stdin is closed after it, so a question never waits for ever.
    QByteArray input;
    // Only guards against a hung child.
    int limitMs = 60000;
};

inline ChildRun runChild(const QString& program, const QStringList& arguments,
                         const ChildOptions& options = {}) {
    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (!options.workingFolder.isEmpty())
        process.setWorkingDirectory(options.workingFolder);
    process.start(program, arguments);
    ChildRun run;
    if (!process.waitForStarted(options.limitMs)) {
        run.err = "did not start: " + process.errorString().toUtf8();
        return run;
    }
    process.write(options.input);
    process.closeWriteChannel();
    if (!process.waitForFinished(options.limitMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish: " + process.errorString().toUtf8();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace qem_test
