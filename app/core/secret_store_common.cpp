#include "core/regular_file.h"
#include "core/secret_file.h"
#include "secret_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// What both platforms share: the private file.
QString SecretStore::privateFilePath() const {
    return QDir(m_folder).filePath(QStringLiteral("session.secret"));
}

namespace secret_file {

// Written readable and writable by the user alone before any byte lands in it.
bool write(const QString& path, const QString& secret) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray bytes = secret.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    return file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

std::optional<QString> read(const QString& path) {
    const RegularFileRead file = readRegularFile(path, 64 * 1024);
    if (!file.ok())
        return std::nullopt;
    const QString secret = QString::fromUtf8(file.bytes);
    return secret.isEmpty() ? std::nullopt : std::optional(secret);
}

} // namespace secret_file
