#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

class QWidget;

// Once `window` is on screen and has run for `delay`, saves it as a PNG at
// `path` and quits the application: 0 when saved, 1 otherwise. Open dialogs
// are drawn over it where they stand.
void saveScreenshotThenQuit(QWidget& window, const QString& path, std::chrono::milliseconds delay);

// After `delay`, clicks the visible button named `objectName` in `window` (its
// dialogs included); says so on the standard error when there is none.
void clickLater(QWidget& window, const QString& objectName, std::chrono::milliseconds delay);

// Quits the application with 0 once `window` has painted its first frame on
// screen, after writing "first frame: N ms after main, at T" to the standard
// output: N since `mainStarted`, T the wall clock then (both in milliseconds
// since the epoch), so a caller can count from the process's launch.
void quitAfterFirstFrame(QWidget& window, qint64 mainStarted);
