#pragma once

#include <QString>

// What became of a file given a new name that must not replace another.
enum class MoveOutcome {
    moved,
    nameTaken, // a file of that name exists (maybe created a moment ago by another program); `from` stays
    failed,
};

// Gives `from` the name `to` in the same folder, in one step that never
// replaces an existing `to`, even one another writer creates meanwhile.
// `error` receives the system's text when it fails. file_move_linux.cpp,
// file_move_win.cpp.
MoveOutcome moveWithoutReplacing(const QString& from, const QString& to, QString* error);
