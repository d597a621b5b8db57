#pragma once

#include <QString>
#include <chrono>

class QWidget;

// Once `window` is on screen and has run for `delay`, saves it as a PNG at
// `path` and quits the application: 0 when saved, 1 otherwise. Open dialogs
// are drawn over it where they stand.
void saveScreenshotThenQuit(QWidget& window, const QString& path, std::chrono::milliseconds delay);

// After `delay`, clicks the visible button named `objectName` in `window` (its
// dialogs included); says so on the standard error when there is none.
void clickLater(QWidget& window, const QString& objectName, std::chrono::milliseconds delay);
