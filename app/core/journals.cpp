#include "journals.h"

#include "app_error.h"
#include "data_folder.h"
#include "regular_file.h"
#include "time_text.h"

#include <QFile>

namespace {

bool writeTo(const QString& path, QIODevice::OpenMode mode, const QString& text) {
    QFile file(path);
    if (!file.open(mode))
        return false;
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    return file.flush() && written;
}

std::optional<QString> journalPath(const QString& fileName) {
    try {
        return dataFile(fileName);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> startJournal(const QString& fileName, const QString& header) {
    const auto path = journalPath(fileName);
    if (!path || !writeTo(*path, QIODevice::WriteOnly | QIODevice::Truncate, header + u'\n'))
        return std::nullopt;
    return path;
}

void journalLine(const QString& path, const QString& text) {
    writeTo(path, QIODevice::Append, lineTimeText(std::chrono::system_clock::now()) + u' ' + text + u'\n');
}

bool appendJournalText(const QString& path, const QString& text) {
    return writeTo(path, QIODevice::Append, text);
}

QString readJournal(const QString& fileName) {
    const auto path = journalPath(fileName);
    if (!path)
        return {};
    // The journals are trimmed well below this.
    const RegularFileRead file = readRegularFile(*path, 16 * 1024 * 1024);
    return file.ok() ? QString::fromUtf8(file.bytes) : QString();
}
