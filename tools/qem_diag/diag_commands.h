#pragma once

#include "diag_options.h"

#include <QCoroTask>

// Exit codes: what a script checks.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // something the user must act on
inline constexpr int kExitUsage = 2;

// Carries out the command and gives the exit code. A failure the user must
// act on has already been told on stderr when this gives kExitFailure; other
// failures escape as exceptions.
QCoro::Task<int> runCommand(DiagOptions options);
