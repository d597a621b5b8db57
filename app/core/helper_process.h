#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <chrono>

// How a run of one of the desktop's small helper programs ended, as far as
// the caller waited for it.
struct HelperRun {
    enum class End {
        exited,        // it ended by itself: exitCode holds its code
        crashed,       // it was killed by a signal
        failedToStart, // missing, or not executable
        stillRunning,  // the wait passed first; it goes on and is never killed
    };
    End end = End::failedToStart;
    int exitCode = -1;
    QByteArray output; // its standard output, when it ended within the wait
};

// Starts `program` and completes once it has ended or `wait` has passed,
// whichever comes first, without blocking the thread. The process is watched
// through its own signals and deleted only once it has ended, however long
// after the caller stopped waiting (a mail helper may wait for the mail
// window it opened); the future completes from the event loop, never from
// inside a signal of the process.
QFuture<HelperRun> runHelper(const QString& program, const QStringList& arguments,
                             std::chrono::milliseconds wait);
