#include "single_instance.h"
#include "test_main.h"

#include <QFile>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

// One copy of the program per data folder; a later start wakes the first.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void laterStartAsksTheFirstToShowItself() {
        QTemporaryDir folder;
        auto first = std::make_unique<SingleInstance>(folder.path());
        QVERIFY(first->claim());
        QSignalSpy activated(first.get(), &SingleInstance::activationRequested);

        SingleInstance second(folder.path());
        QVERIFY(!second.claim());
        QTRY_COMPARE(activated.count(), 1);

        // Once the first copy has gone, the next start is the only copy again.
        first.reset();
        SingleInstance third(folder.path());
        QVERIFY(third.claim());
    }

    // A double click on a log while the program runs: the running copy opens it.
    void laterStartHandsItsLogToTheFirst() {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QSignalSpy opened(&first, &SingleInstance::logOpenRequested);
        const QString log = QStringLiteral("/home/léa/Logs reçus/QEM_VF3\t%0A.qemlog");
        SingleInstance second(folder.path());
        QVERIFY(!second.claim(log, QStringLiteral("/keys/atelier.pem")));
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(opened.first().at(0).toString(), log);
        QCOMPARE(opened.first().at(1).toString(), QStringLiteral("/keys/atelier.pem"));
        SingleInstance third(folder.path());
        QVERIFY(!third.claim());
        QTRY_COMPARE(activated.count(), 2);
        QCOMPARE(opened.count(), 1);
    }

    void otherFoldersAreOtherPrograms() {
        QTemporaryDir one;
        QTemporaryDir two;
        SingleInstance first(one.path());
        SingleInstance second(two.path());
        QVERIFY(first.serverName() != second.serverName());
        QVERIFY(first.claim());
        QVERIFY(second.claim());
    }

    void lockOfACrashedCopyIsTakenOver() {
        QTemporaryDir folder;
        QFile lock(folder.filePath(QStringLiteral("qem_obd.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The format QLockFile writes: process id, program name, host name.
        lock.write("2147483646\nqem_obd\n" + QHostInfo::localHostName().toUtf8() + "\n");
        lock.close();
        SingleInstance copy(folder.path());
        QVERIFY(copy.claim());
    }
};

QEM_TEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
