/*
 * Defines the logging category the recording code writes its messages to.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcRecording, "qem.rec")
