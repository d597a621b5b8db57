#include "regular_file.h"

#include "texts.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

RegularFileRead outcome(RegularFileRead::Outcome kind, QString error = {}) {
    RegularFileRead read;
    read.outcome = kind;
    read.error = std::move(error);
    return read;
}

// The content of an opened file, at most `maxBytes` of it.
RegularFileRead readOpened(QFile& file, qint64 maxBytes) {
    RegularFileRead read;
    // One byte more than allowed tells a file that grew past the limit.
    read.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return outcome(RegularFileRead::Outcome::failed, file.errorString());
    if (read.bytes.size() > maxBytes)
        return outcome(RegularFileRead::Outcome::tooLarge);
    read.outcome = RegularFileRead::Outcome::read;
    return read;
}

} // namespace

QString RegularFileRead::why() const {
    switch (outcome) {
    case Outcome::read:
        break;
    case Outcome::missing:
        return ::tr(QStringLiteral("fichier introuvable"), QStringLiteral("file not found"));
    case Outcome::notAFile:
        return ::tr(QStringLiteral("ce n'est pas un fichier ordinaire"),
                    QStringLiteral("not a regular file"));
    case Outcome::tooLarge:
        return ::tr(QStringLiteral("fichier trop volumineux"), QStringLiteral("file too large"));
    case Outcome::failed:
        return error;
    }
    return {};
}

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    if (path.startsWith(u':')) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            return outcome(RegularFileRead::Outcome::missing);
        return readOpened(resource, maxBytes);
    }
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return outcome(RegularFileRead::Outcome::missing);
    if (!info.isFile())
        return outcome(RegularFileRead::Outcome::notAFile);
    if (info.size() > maxBytes)
        return outcome(RegularFileRead::Outcome::tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return outcome(RegularFileRead::Outcome::failed, file.errorString());
    return readOpened(file, maxBytes);
#else
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return outcome(RegularFileRead::Outcome::missing);
        return outcome(RegularFileRead::Outcome::failed, QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return outcome(RegularFileRead::Outcome::notAFile);
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        return outcome(RegularFileRead::Outcome::tooLarge);
    }
    // A regular file reads the same either way; the usual blocking reads are
    // what QFile expects.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return outcome(RegularFileRead::Outcome::failed, file.errorString());
    }
    return readOpened(file, maxBytes);
#endif
}
