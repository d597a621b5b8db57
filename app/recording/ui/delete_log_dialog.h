#pragma once

#include "recording/log_files.h"

class LogStore;
class Overlay;
class QWidget;

// Asks before a saved log is deleted for good, naming it (profile, date,
// duration): a misclick must not lose a drive the shop has not received. On
// confirmation the log's files are deleted and the list reloaded. A panel over
// the dimmed window that holds `parent` (not `parent` itself: the list of logs
// is rebuilt on any change), without a nested event loop; Escape or a click
// beside it cancels, and it deletes itself once closed. Its buttons are named
// "cancelDeleteButton" and "confirmDeleteButton".
Overlay* deleteWithConfirmation(LogStore& logs, const LogInfo& log, QWidget* parent);
