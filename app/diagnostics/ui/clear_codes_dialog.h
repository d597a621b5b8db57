#pragma once

class CodeReadings;
class Overlay;
class QWidget;
class ShellActions;

// Asks the user to confirm clearing the trouble codes. On confirmation the
// codes are cleared (and read again), and while `screen` is still shown a
// notice tells how it went. The dialog is a panel over the dimmed window,
// without a nested event loop; clicking beside it or Escape cancels, and it
// deletes itself once closed. Its buttons are named "cancelClearButton" and
// "confirmClearButton".
Overlay* clearWithConfirmation(CodeReadings& readings, ShellActions& shell, QWidget* screen);
