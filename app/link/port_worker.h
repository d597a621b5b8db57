#pragma once

#include <QCoroTask>

class QThreadPool;

// The one thread that opens and closes serial ports. Opening a Bluetooth port
// can block for 10 to 20 s while the radio link comes up, and closing one for
// seconds: never on the UI thread. One thread runs the jobs in the order they
// were queued, so a port is always closed before the next opening of it runs.
QThreadPool& portWorker();
// The thread of the automatic adapter search, which probes ports itself. Like
// the port worker, it never holds up the end of the program for long.
QThreadPool& searchWorker();

// Completes once every port job queued so far has run (a port just closed is
// free again).
QCoro::Task<> portWorkDone();
