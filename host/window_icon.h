#pragma once

#include <QIcon>

// The program's window icon, in the sizes a title bar, a task bar and a dock
// ask for. Each size is read from the program's resources when it is asked
// for and not kept: the window system keeps its own copy once it has it.
QIcon windowIcon();
