#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace {
constexpr QByteArrayView kActivate = "activate\n";
// "open-log TAB path TAB key LF", the paths percent-encoded (no tab or line end inside).
constexpr QByteArrayView kOpenLog = "open-log";
// A request line longer than this is not one.
constexpr qsizetype kMaxRequest = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_lock(QDir(dataFolder).filePath(QStringLiteral("qem_obd.lock"))),
      m_serverName(QStringLiteral("qem-zoro-") +
                   QString::fromLatin1(QCryptographicHash::hash(QDir::cleanPath(dataFolder).toUtf8(),
                                                                QCryptographicHash::Sha256)
                                           .toHex()
                                           .left(24))) {
    // A lock left by a copy that crashed is recognised by its dead process,
    // never by its age: a copy may run for days.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::claim(const QString& log, const QString& keyPath) {
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            QByteArray request = kActivate.toByteArray();
            if (!log.isEmpty())
                request += kOpenLog.toByteArray() + '\t' + QUrl::toPercentEncoding(log) + '\t' +
                           QUrl::toPercentEncoding(keyPath) + '\n';
            askRunningCopy(request);
            return false;
        }
        // A folder we cannot write: run without the guard rather than not at all.
        return true;
    }
    acceptRequests();
    return true;
}

void SingleInstance::acceptRequests() {
    // The lock proves no other copy listens: a socket file left by a crash goes.
    QLocalServer::removeServer(m_serverName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_serverName))
        return;
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        }
    });
}

// Whole lines only: a request may arrive in pieces.
void SingleInstance::readRequests(QLocalSocket* socket) {
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (line + '\n' == kActivate.toByteArray()) {
            emit activationRequested();
            continue;
        }
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3 && parts[0] == kOpenLog.toByteArray() && !parts[1].isEmpty())
            emit logOpenRequested(QUrl::fromPercentEncoding(parts[1]), QUrl::fromPercentEncoding(parts[2]));
    }
    if (pending.size() > kMaxRequest)
        pending.clear();
    socket->setProperty("pending", pending);
}

// The running copy may still be starting: it listens a moment after it locks.
void SingleInstance::askRunningCopy(const QByteArray& request) const {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            socket.write(request);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}
