#pragma once

// Runs a program to its end for a test: what it printed and how it ended.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <signal.h>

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

// Starts a program, waits until its stderr holds `ready`, lets it run for
// `then` more, sends it `signal` and waits for its end: how a shutdown, a
// logout or `kill` ends a program mid-task. Not finished when `ready` never
// came or it did not end by itself.
inline ChildRun runUntilSignalled(const QString& program, const QStringList& arguments,
                                  const QByteArray& ready, std::chrono::milliseconds then, int signal,
                                  const ChildOptions& options = {}) {
    QProcess process;
    process.setProcessEnvironment(options.environment);
    process.start(program, arguments);
    ChildRun run;
    if (!process.waitForStarted(options.limitMs)) {
        run.err = "did not start: " + process.errorString().toUtf8();
        return run;
    }
    QByteArray err;
    QDeadlineTimer limit(options.limitMs);
    while (!err.contains(ready) && !limit.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    if (!err.contains(ready)) {
        process.kill();
        process.waitForFinished();
        run.err = err + "\nnever printed: " + ready;
        return run;
    }
    QTest::qWait(int(then.count()));
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(options.limitMs)) {
        process.kill();
        process.waitForFinished();
        run.err = err + "\ndid not finish after the signal";
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = err + process.readAllStandardError();
    return run;
}

} // namespace qem_test
