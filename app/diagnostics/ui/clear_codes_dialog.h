#pragma once

class CodeReadings;
class QDialog;
class QWidget;
class ShellActions;

// Asks the user to confirm clearing the trouble codes. On confirmation the
// codes are cleared (and read again), and while `screen` is still shown a
// notice tells how it went. The dialog is window-modal but opened without a
// nested event loop; it deletes itself once closed. Its buttons are named
// "cancelClearButton" and "confirmClearButton".
QDialog* clearWithConfirmation(CodeReadings& readings, ShellActions& shell, QWidget* screen);
