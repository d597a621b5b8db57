#pragma once

#include "core/journals.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace qem_test {

// The data folder of the isolated test home (not created).
inline QString dataFolderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/QEM Zezidevevav");
}

inline QString dataFilePath(const QString& name) {
    return dataFolderPath() + u'/' + name;
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(path));
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Removes the whole data folder so a test starts from a first run.
inline void clearDataFolder() {
    QDir(dataFolderPath()).removeRecursively();
}

// A journal's lines after its header, without their time stamps.
inline QStringList journalTexts(const QString& journal) {
    QStringList texts;
    for (const QString& line : readJournal(journal).split(u'\n', Qt::SkipEmptyParts).mid(1))
        texts << line.section(u' ', 1);
    return texts;
}

} // namespace qem_test
