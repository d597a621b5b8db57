#pragma once

#include "recording/log_files.h"

class LogStore;
class QDialog;
class QWidget;

// Asks before a saved log is deleted for good, naming it (profile, date,
// duration): a misclick must not lose a drive the shop has not received. On
// confirmation the log's files are deleted and the list reloaded. Window-modal
// without a nested event loop; deletes itself once closed. Its buttons are
// named "cancelDeleteButton" and "confirmDeleteButton".
QDialog* deleteWithConfirmation(LogStore& logs, const LogInfo& log, QWidget* parent);
