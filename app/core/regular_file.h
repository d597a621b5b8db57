#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What reading a file the program did not write itself came to.
struct RegularFileRead {
    enum class Outcome {
        read,     // bytes holds the whole content
        missing,  // nothing by that name
        notAFile, // a folder, a FIFO, a device, a socket: never opened for reading
        tooLarge, // more than the caller's limit
        failed,   // the system refused (rights, an I/O error): error says why
    };
    Outcome outcome = Outcome::missing;
    QByteArray bytes;
    QString error;

    bool ok() const { return outcome == Outcome::read; }
    // Why nothing was read, in the user's language.
    QString why() const;
};

// The one way the program reads its files: a regular file of at most
// `maxBytes`, or why not. A FIFO in place of a file would block the reader
// for good and a device such as /dev/zero never ends, so the file is opened
// without waiting, checked to be a regular file, and read no further than the
// limit. Symbolic links are followed to what they name, which must be a
// regular file too. Qt resource paths (":/…") are read as they are.
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes);
