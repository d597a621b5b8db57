#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>

// One copy of the program per data folder: two copies would search the same
// ports and write the same journals. The first copy holds a lock file in the
// data folder and listens on a local socket named after that folder; a later
// start asks it to come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);

    // True when this is the only copy; false when another copy holds the lock
    // (it has been asked to show its window, and to open `log` for review
    // when one is given, with the shop's key file `keyPath`).
    bool claim(const QString& log = {}, const QString& keyPath = {});
    const QString& serverName() const { return m_serverName; }

signals:
    // A later start asked this copy to come to the front.
    void activationRequested();
    // A later start asked this copy to review a log (the key file may be empty).
    void logOpenRequested(const QString& log, const QString& keyPath);

private:
    void askRunningCopy(const QByteArray& request) const;
    void readRequests(QLocalSocket* socket);
    void acceptRequests();

    QLockFile m_lock;
    QString m_serverName;
    QLocalServer m_server;
};
