#pragma once

#include <QString>
#include <optional>

// Plain-text journals in the data folder, written in French for support.
inline constexpr auto kErrorsJournal = "erreurs.txt";
inline constexpr auto kConnectionJournal = "connexion_obd.txt";
inline constexpr auto kDetectionJournal = "detection_adaptateur.txt";

// Empties the journal, writes "{header}\n" and flushes. The journal's path, or
// nothing when it cannot be written.
std::optional<QString> startJournal(const QString& fileName, const QString& header);

// Appends "{line time} {text}\n" to the journal at `path`. Never fails.
void journalLine(const QString& path, const QString& text);

// Appends `text` as it is; false when it could not be written.
bool appendJournalText(const QString& path, const QString& text);

// The journal's whole text, or "" when it is missing or unreadable.
QString readJournal(const QString& fileName);
