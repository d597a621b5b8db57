#pragma once

#include <QCoroTask>

class QThreadPool;

// The one thread that opens and closes serial ports. Opening a Bluetooth port
// can block for 10 to 20 s while the radio link comes up, and closing one for
// seconds: never on the UI thread. One thread runs the jobs in the order they
// were queued, so a port is always closed before the next opening of it runs.
QThreadPool& portWorker();

// Completes once every port job queued so far has run (a port just closed is
// free again).
QCoro::Task<> portWorkDone();
