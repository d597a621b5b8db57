#include "file_move.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The last resort on a file system without renameat2 flags nor hard links:
// the new name is created exclusively, so it still replaces nothing.
MoveOutcome copyToNewName(const QString& from, const QString& to, QString* error) {
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return MoveOutcome::failed;
    }
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFile::exists(to))
            return MoveOutcome::nameTaken;
        *error = target.errorString();
        return MoveOutcome::failed;
    }
    const QByteArray content = source.readAll();
    if (target.write(content) != content.size() || !target.flush() || ::fsync(target.handle()) != 0) {
        *error = target.errorString();
        target.close();
        target.remove();
        return MoveOutcome::failed;
    }
    target.close();
    source.remove();
    return MoveOutcome::moved;
}

} // namespace

MoveOutcome moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;
    if (errno == EEXIST)
        return MoveOutcome::nameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *error = systemText(errno);
        return MoveOutcome::failed;
    }
    // A file system that knows no flags for rename: a hard link never replaces either.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return MoveOutcome::moved;
    }
    if (errno == EEXIST)
        return MoveOutcome::nameTaken;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
        *error = systemText(errno);
        return MoveOutcome::failed;
    }
    return copyToNewName(from, to, error);
}
