#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace {
constexpr QByteArrayView kActivate = "activate\n";
}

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

bool SingleInstance::claim() {
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            askRunningCopy();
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
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kActivate.toByteArray()))
                    emit activationRequested();
            });
        }
    });
}

// The running copy may still be starting: it listens a moment after it locks.
void SingleInstance::askRunningCopy() const {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate.data(), kActivate.size());
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}
