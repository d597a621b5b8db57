#pragma once

#include "review/drive.h"

#include <QByteArray>
#include <QString>
#include <vector>

// How a spreadsheet of the user's language reads a CSV file without being
// asked: French ones split on semicolons and read decimal commas, English
// ones split on commas and read decimal points.
enum class CsvDecimal { point, comma };

// The format a spreadsheet in the program's current language opens directly.
CsvDecimal csvDecimalForLanguage();

// One row per sample: the time in seconds, then one column per channel of
// `channels` (indexes into drive.channels, in that order) headed by its label
// and unit; a null is an empty cell. UTF-8 with a byte-order mark, so that
// spreadsheets read accented labels; CR LF line ends.
QByteArray driveCsv(const Drive& drive, const std::vector<std::size_t>& channels, CsvDecimal decimal);

// Every channel of the drive, in its order.
std::vector<std::size_t> allChannels(const Drive& drive);

// Writes the CSV to `path` through a save file (never half a file). Throws
// AppError with the reason in the user's language.
void writeDriveCsv(const QString& path, const Drive& drive, const std::vector<std::size_t>& channels,
                   CsvDecimal decimal);
