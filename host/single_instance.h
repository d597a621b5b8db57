#pragma once

#include <QLocalServer>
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
    // (it has been asked to show its window).
    bool claim();
    const QString& serverName() const { return m_serverName; }

signals:
    // A later start asked this copy to come to the front.
    void activationRequested();

private:
    void askRunningCopy() const;
    void acceptRequests();

    QLockFile m_lock;
    QString m_serverName;
    QLocalServer m_server;
};
