#pragma once

class QThreadPool;

// The threads of the program's own background work: loading keys and code
// databases, sealing and writing logs, handing a mail to the mail program.
// Kept apart from Qt's global pool, which Qt's raster painting waits on for
// its large fills: a job of ours queued there (a slow disk, a mail window left
// open for minutes) would hold up every repaint of the window meanwhile.
// The end of the program waits for the jobs still running, so a log being
// written is never cut short.
QThreadPool& backgroundPool();
