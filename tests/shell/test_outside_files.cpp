#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/cloud_config.h"
#include "cloud/kept_calls.h"
#include "core/texts.h"
#include "fifo_trap.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "shell/app_controller.h"
#include "test_files.h"
#include "test_main.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>

using qem_backend::LocalBackend;

namespace {

// 60,000 nested arrays: 120 KB that a recursive copy or write cannot survive.
QByteArray deepValue() {
    return QByteArray(60000, '[') + QByteArray(60000, ']');
}

QString sessionPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/session.json");
}

} // namespace

// Every file the window reads as it starts, replaced by what a hostile or
// broken world leaves there: a FIFO (a reader that opens it waits for good)
// or JSON nested far too deep. The program starts all the same and treats the
// file as unreadable.
class TestOutsideFiles : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    QTemporaryDir m_folder;
    QString m_cloudJson;

    // The path of each file read at start.
    QString pathOf(const QString& file) const {
        if (file == u"reglages.json")
            return qem_test::dataFilePath(QStringLiteral("reglages.json"));
        if (file == u"session.json")
            return sessionPath();
        if (file == u"cloud.json")
            return m_folder.filePath(QStringLiteral("named-cloud.json"));
        if (file == u"log key")
            return m_folder.filePath(QStringLiteral("key.json"));
        if (file == u"profile")
            return qem_test::dataFilePath(QStringLiteral("Profils/mine.qemprofile"));
        if (file == u"log info")
            return qem_test::dataFilePath(QStringLiteral("Logs/QEM_NOVIN_20250101_101010.qemlog.info"));
        return {};
    }

    // A session that restoring would use, were the file readable.
    void writeSoundSession() {
        qem_test::writeFile(
            sessionPath(), QByteArray::fromStdString(ordered_json{
                               {"refresh", "not-a-token"}, {"account", {{"userId", "u"}, {"email", "a@b.c"}}}}
                                                         .dump()));
    }

private slots:
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(m_backend.start());
        m_cloudJson = m_folder.filePath(QStringLiteral("cloud.json"));
        qem_test::writeFile(
            m_cloudJson,
            QByteArray::fromStdString(
                ordered_json{{"url", m_backend.url()}, {"anonKey", m_backend.anonKey()}}.dump()));
    }

    void init() {
        applyLanguage(QStringLiteral("fr"));
        qem_test::clearDataFolder();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        qputenv(kCloudJsonVariable, QFile::encodeName(m_cloudJson));
        qunsetenv(kLogKeyVariable);
    }

    void startsWhateverLiesInPlaceOfItsFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fifo");
        for (const char* file :
             {"reglages.json", "session.json", "cloud.json", "log key", "profile", "log info"})
            QTest::newRow(qPrintable(QStringLiteral("FIFO as %1").arg(QLatin1String(file))))
                << QString::fromLatin1(file) << true;
        for (const char* file : {"reglages.json", "session.json", "cloud.json", "profile", "log info"})
            QTest::newRow(qPrintable(QStringLiteral("deep JSON as %1").arg(QLatin1String(file))))
                << QString::fromLatin1(file) << false;
    }
    void startsWhateverLiesInPlaceOfItsFiles() {
        QFETCH(QString, file);
        QFETCH(bool, fifo);
        const QString path = pathOf(file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (file == u"cloud.json")
            qputenv(kCloudJsonVariable, QFile::encodeName(path));
        if (file == u"log key")
            qputenv(kLogKeyVariable, QFile::encodeName(path));
        if (file == u"log info")
            qem_test::writeFile(path.chopped(5), QByteArray("\x1f\x8b", 2));
        std::unique_ptr<qem_test::FifoTrap> trap;
        if (fifo) {
            trap = std::make_unique<qem_test::FifoTrap>(path);
            QVERIFY(trap->made());
        } else if (file == u"session.json") {
            // Deep where a member is taken from it.
            qem_test::writeFile(path, "{\"refresh\":" + deepValue() + ",\"account\":{\"userId\":\"u\"}}");
        } else {
            qem_test::writeFile(path, "{\"clientName\":" + deepValue() + ",\"profile\":" + deepValue() +
                                          ",\"id\":\"p\",\"url\":" + deepValue() + "}");
        }
        if (file != u"session.json")
            writeSoundSession();

        {
            AppController controller;
            qem_test::await(controller.waitInitialised());
            qem_test::await(controller.restoreSessionAtStart());
            QVERIFY(!controller.session().account());
            // What the key load on its worker does with the file is over before the check.
            QVERIFY(!controller.logs().key() || file != u"log key");
            QCOMPARE(controller.logs().logs().size(), file == u"log info" ? 1 : 0);
            if (file == u"cloud.json")
                QVERIFY(!controller.backend().isConfigured());
            if (file == u"reglages.json")
                QCOMPARE(controller.settings().clientName, QString());
        }
        if (trap) {
            QTest::qWait(300);
            QVERIFY2(!trap->held(), "the FIFO was held open as a file");
        }
    }
};

QEM_TEST_MAIN(TestOutsideFiles)
#include "test_outside_files.moc"
