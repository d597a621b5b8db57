#pragma once

#include "recording/delivery.h"
#include "recording/log_files.h"

#include <functional>

class BackendClient;
class Delivery;
class QWidget;
class ShellActions;

// Called once a send has ended: with the delivery's outcome, or nothing when
// the user cancelled the description or the log was already on its way.
using SendLogFinished = std::function<void(const std::optional<DeliveryOutcome>&)>;

// The "send to QEM" of a saved log: when someone is signed in, the
// SendReportDialog asks for a description first; then the log is delivered
// and a notice says how. `from` is the widget that asked (the card, the pane):
// the dialog belongs to its window and the notice to the shell, so both
// outlive it; `finished` is skipped once it is gone.
void sendLog(Delivery& delivery, const BackendClient& backend, ShellActions& shell, const LogInfo& log,
             QWidget* from, SendLogFinished finished = {});
