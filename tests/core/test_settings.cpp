#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/settings_store.h"
#include "test_files.h"
#include "test_main.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <unistd.h>

Q_DECLARE_METATYPE(Settings)

// Failure messages show the whole record.
char* toString(const Settings& settings) {
    return qstrdup(serialiseSettings(settings).constData());
}

namespace {

QString settingsPath() {
    return qem_test::dataFilePath(QStringLiteral("reglages.json"));
}

QStringList keptCopies() {
    return QDir(qem_test::dataFolderPath()).entryList({QStringLiteral("reglages.json.*")}, QDir::Files);
}

} // namespace

// Arrays nested `depth` deep.
QByteArray nestedArrays(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init() { qem_test::clearDataFolder(); }

    void readingRules_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Settings>("expected");

        const Settings defaults;
        auto with = [](auto change) {
            Settings s;
            change(s);
            return s;
        };

        QTest::newRow("empty object") << QByteArray("{}") << defaults;
        QTest::newRow("not an object") << QByteArray("[1,2]") << defaults;
        QTest::newRow("all keys") << QByteArray(
                                         R"({"clientName":"Léa","clientPhone":"0601","clientEmail":"l@x.fr",
            "profileId":"custom","simpleMode":false,"vehicleName":"Golf","lastPort":"/dev/ttyUSB0",
            "installId":"abc","consentAt":"2025-01-01","consentAsked":true,"language":"en","multiPid":false,
            "shopKeyPath":"/home/atelier/qem_private_key.pem"})")
                                  << with([](Settings& s) {
                                         s.clientName = QStringLiteral("Léa");
                                         s.clientPhone = "0601";
                                         s.clientEmail = "l@x.fr";
                                         s.profileId = "custom";
                                         s.simpleMode = false;
                                         s.vehicleName = "Golf";
                                         s.lastPort = "/dev/ttyUSB0";
                                         s.installId = "abc";
                                         s.consentAt = "2025-01-01";
                                         s.consentAsked = true;
                                         s.language = "en";
                                         s.multiPid = false;
                                         s.shopKeyPath = "/home/atelier/qem_private_key.pem";
                                     });
        QTest::newRow("extra keys ignored") << QByteArray(R"({"oldKey":42,"clientName":"A","theme":{"x":1}})")
                                            << with([](Settings& s) { s.clientName = "A"; });
        QTest::newRow("null keeps default")
            << QByteArray(R"({"profileId":null,"language":null})") << defaults;
        QTest::newRow("simpleMode 0 is true") << QByteArray(R"({"simpleMode":0})") << defaults;
        QTest::newRow("simpleMode no is true") << QByteArray(R"({"simpleMode":"no"})") << defaults;
        QTest::newRow("consentAsked 1 is false") << QByteArray(R"({"consentAsked":1})") << defaults;
        QTest::newRow("multiPid 0 is true") << QByteArray(R"({"multiPid":0})") << defaults;
        QTest::newRow("multiPid only false turns it off")
            << QByteArray(R"({"multiPid":false})") << with([](Settings& s) { s.multiPid = false; });
        QTest::newRow("language 1 becomes text")
            << QByteArray(R"({"language":1})") << with([](Settings& s) { s.language = "1"; });
        QTest::newRow("wrong type stops reading, keeps what came before")
            << QByteArray(
                   R"({"clientName":"A","clientPhone":"B","clientEmail":7,"profileId":"p","simpleMode":false})")
            << with([](Settings& s) {
                   s.clientName = "A";
                   s.clientPhone = "B";
               });
        QTest::newRow("order is the record's, not the file's")
            << QByteArray(R"({"lastPort":5,"clientName":"A","vehicleName":"V"})") << with([](Settings& s) {
                   s.clientName = "A";
                   s.vehicleName = "V";
               });
        QTest::newRow("invalid JSON part-way")
            << QByteArray(R"({"clientName":"A","clientPhone":)") << defaults;
        QTest::newRow("not UTF-8") << QByteArray("{\"clientName\":\"\xff\xfe\"}") << defaults;
    }

    void readingRules() {
        QFETCH(QByteArray, file);
        QFETCH(Settings, expected);
        qem_test::writeFile(qem_test::dataFilePath("reglages.json"), file);
        QCOMPARE(loadSettings(), expected);
    }

    void missingFileGivesDefaults() { QCOMPARE(loadSettings(), Settings{}); }

    // Known keys in their order, then what a newer version wrote, kept as it was.
    void saveWritesEveryKeyInOrderAndKeepsUnknownOnes() {
        qem_test::writeFile(settingsPath(), R"({"legacy":true,"clientName":"Zoé","later":{"a":[1,2]}})");
        SettingsStore store;
        store.load();
        QVERIFY(store.change([](Settings& s) { s.language = "en"; }));

        const QByteArray written = qem_test::readFile(settingsPath());
        QCOMPARE(written,
                 QByteArray(R"({"clientName":"Zoé","clientPhone":"","clientEmail":"","profileId":"e85",)"
                            R"("simpleMode":true,"vehicleName":"","lastPort":"","installId":"",)"
                            R"("consentAt":"","consentAsked":false,"language":"en","multiPid":true,)"
                            R"("shopKeyPath":"","legacy":true,"later":{"a":[1,2]}})"));
        QCOMPARE(loadSettings(), store.settings());
        QCOMPARE(store.loadNotice(), std::nullopt);
    }

    void undecodableFileIsKeptBesideThenRepaired_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Settings>("expected");
        const auto with = [](auto change) {
            Settings s;
            change(s);
            return s;
        };
        QTest::newRow("invalid JSON") << QByteArray(R"({"clientName":"A","clientPhone":)") << Settings{};
        QTest::newRow("not an object") << QByteArray("[1,2]") << Settings{};
        QTest::newRow("empty file") << QByteArray() << Settings{};
        QTest::newRow("wrong type part-way keeps the keys before it")
            << QByteArray(
                   R"({"clientName":"Léa","lastPort":"COM3","installId":"x","consentAt":5,"language":"en"})")
            << with([](Settings& s) {
                   s.clientName = QStringLiteral("Léa");
                   s.lastPort = "COM3";
                   s.installId = "x";
               });
        const QString id = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b");
        QTest::newRow("wrong type before the installation id keeps it")
            << QByteArray(
                   R"({"clientName":5,"lastPort":"COM3","installId":"0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b"})")
            << with([&id](Settings& s) { s.installId = id; });
        QTest::newRow("cut short after the installation id keeps it")
            << QByteArray("{\"installId\" : \"0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b\", \"clientName\":\"Lé")
            << with([&id](Settings& s) { s.installId = id; });
        QTest::newRow("nested too deep, the installation id inside")
            << ("{\"installId\":\"0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b\",\"x\":" + nestedArrays(100) + "}")
            << with([&id](Settings& s) { s.installId = id; });
    }

    void undecodableFileIsKeptBesideThenRepaired() {
        QFETCH(QByteArray, file);
        QFETCH(Settings, expected);
        qem_test::writeFile(settingsPath(), file);
        SettingsStore store;
        store.load();
        QCOMPARE(store.settings(), expected);

        // The original bytes, whole, beside the file, under a dated name.
        const QStringList kept = keptCopies();
        QCOMPARE(kept.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^reglages\\.json\\.illisible-\\d{8}_\\d{6}$"))
                     .match(kept[0])
                     .hasMatch(),
                 qPrintable(kept[0]));
        QCOMPARE(qem_test::readFile(qem_test::dataFilePath(kept[0])), file);
        QCOMPARE(store.keptCopy().value_or(QString()),
                 QDir::toNativeSeparators(qem_test::dataFilePath(kept[0])));
        const QString notice = store.loadNotice().value_or(QString());
        QVERIFY2(notice.contains(kept[0]), qPrintable(notice));

        // What could be read replaces the broken file: the next start is quiet.
        QCOMPARE(qem_test::readFile(settingsPath()), serialiseSettings(expected));
        SettingsStore next;
        next.load();
        QCOMPARE(next.settings(), expected);
        QCOMPARE(next.loadNotice(), std::nullopt);
        QCOMPARE(keptCopies().size(), 1);
    }

    // A damaged file that cannot be replaced (read-only) is found damaged at
    // every start: its copy is made once, not at each of them.
    void aDamagedFileThatStaysDamagedIsKeptOnce() {
        const QByteArray damaged = "{\"clientName\":\"Léa\",\"clientPhone\":";
        qem_test::writeFile(settingsPath(), damaged);
        const auto stillDamaged = [damaged](const QString&) {
            return FileBytes{true, damaged, QString()};
        };
        for (int start = 0; start < 3; ++start) {
            SettingsStore store(stillDamaged);
            store.load();
            QVERIFY(store.keptCopy());
            QCOMPARE(keptCopies().size(), 1);
            QCOMPARE(qem_test::readFile(*store.keptCopy()), damaged);
        }
    }

    void unreadableFileIsNeverWrittenOver_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a folder named reglages.json") << "folder";
        QTest::newRow("no read permission") << "mode 000";
    }

    void unreadableFileIsNeverWrittenOver() {
        QFETCH(QString, how);
        const QByteArray stored = R"({"clientName":"Léa","language":"en","installId":"x"})";
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(settingsPath()));
        } else {
            if (geteuid() == 0)
                QSKIP("root reads files whatever their mode; the injected reader test covers this path");
            qem_test::writeFile(settingsPath(), stored);
            QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::Permissions()));
        }

        SettingsStore store;
        store.load();
        QCOMPARE(store.settings(), Settings{});
        const QString notice = store.loadNotice().value_or(QString());
        QVERIFY2(notice.contains(QStringLiteral("reglages.json n'a pas pu être lu")), qPrintable(notice));
        QVERIFY(!store.change([](Settings& s) { s.installId = QStringLiteral("new"); }));
        QCOMPARE(store.settings().installId, QStringLiteral("new")); // kept in memory for this run
        QVERIFY(keptCopies().isEmpty());

        if (how == QLatin1String("folder")) {
            QVERIFY(QFileInfo(settingsPath()).isDir());
        } else {
            QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(qem_test::readFile(settingsPath()), stored);
        }
    }

    void passingReadFailureOnlyDelaysTheSave() {
        // A file another program locks for a moment (antivirus, a synced
        // folder): the first two reads fail, then it reads again.
        qem_test::writeFile(settingsPath(),
                            R"({"clientName":"Léa","simpleMode":false,"lastPort":"COM3","installId":"x"})");
        int failures = 2;
        SettingsStore store([&failures](const QString& path) {
            if (failures > 0) {
                --failures;
                return FileBytes{true, std::nullopt, QStringLiteral("Permission denied")};
            }
            return readFileBytes(path);
        });
        store.load();
        QCOMPARE(store.settings(), Settings{});
        QVERIFY(store.loadNotice().value_or(QString()).contains(QStringLiteral("(Permission denied)")));
        const QByteArray before = qem_test::readFile(settingsPath());
        QVERIFY(!store.change([](Settings& s) { s.language = "en"; }));
        QCOMPARE(qem_test::readFile(settingsPath()), before);

        // Readable again: the changes of this run go onto what the file holds.
        QVERIFY(store.change([](Settings& s) { s.profileId = "custom"; }));
        Settings expected;
        expected.clientName = QStringLiteral("Léa");
        expected.simpleMode = false;
        expected.lastPort = "COM3";
        expected.installId = "x";
        expected.language = "en";
        expected.profileId = "custom";
        QCOMPARE(loadSettings(), expected);
        QCOMPARE(store.settings(), expected);
    }

    void storesChangingDifferentKeysKeepBoth() {
        qem_test::writeFile(settingsPath(), R"({"clientName":"Léa","installId":"x"})");
        // qem_diag and the window, both started on the same file.
        SettingsStore diag;
        SettingsStore window;
        diag.load();
        window.load();

        QVERIFY(diag.change([](Settings& s) { s.lastPort = "COM4"; }));
        QVERIFY(window.change([](Settings& s) {
            s.language = "en";
            s.clientName = QStringLiteral("Léa Martin");
        }));
        QVERIFY(diag.change([](Settings& s) { s.simpleMode = false; }));

        Settings expected;
        expected.clientName = QStringLiteral("Léa Martin");
        expected.installId = "x";
        expected.lastPort = "COM4";
        expected.language = "en";
        expected.simpleMode = false;
        QCOMPARE(loadSettings(), expected);
        QCOMPARE(diag.settings(), expected); // each save takes what the other stored
        QCOMPARE(window.settings().lastPort, QStringLiteral("COM4"));
    }

    void firstStoredInstallIdIsKept() {
        // Two programs starting together on a fresh install each draw one.
        SettingsStore first;
        SettingsStore second;
        first.load();
        second.load();
        QVERIFY(first.change([](Settings& s) { s.installId = "first"; }));
        QVERIFY(second.change([](Settings& s) { s.installId = "second"; }));
        QCOMPARE(second.settings().installId, QStringLiteral("first"));
        QCOMPARE(loadSettings().installId, QStringLiteral("first"));
    }

    void everyChangedKeyIsMerged() {
        const QByteArray all =
            R"({"clientName":"Léa","clientPhone":"0601","clientEmail":"l@x.fr","profileId":"custom",)"
            R"("simpleMode":false,"vehicleName":"Golf","lastPort":"COM3","installId":"abc",)"
            R"("consentAt":"2025-01-01","consentAsked":true,"language":"en","multiPid":false,)"
            R"("shopKeyPath":"/home/atelier/qem_private_key.pem"})";
        const Settings mine = parseSettings(all);
        Settings base;
        base.clientName = "other";
        QCOMPARE(serialiseSettings(mergeSettingsChanges(base, Settings{}, mine)), all);
        // Keys this program left alone keep what the file holds.
        QCOMPARE(mergeSettingsChanges(mine, Settings{}, Settings{}), mine);
    }

    void installIdIsVersion4Uuid() {
        const QRegularExpression form(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(form.match(newInstallId()).hasMatch());
        QVERIFY(newInstallId() != newInstallId());

        // Only the version and variant bits change; every other bit is the source's, leading zeros kept.
        QCOMPARE(newInstallId([](int n) { return QByteArray(n, '\xff'); }),
                 QStringLiteral("ffffffff-ffff-4fff-bfff-ffffffffffff"));
        QCOMPARE(newInstallId([](int n) { return QByteArray(n, '\0'); }),
                 QStringLiteral("00000000-0000-4000-8000-000000000000"));
    }

    void dataFolderCreatesNestedSubFolders() {
        const QString path = dataFolder(QStringLiteral("Profils\\QEM"));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir::fromNativeSeparators(path), qem_test::dataFolderPath() + "/Profils/QEM");
        QCOMPARE(dataFolder(), QDir::toNativeSeparators(qem_test::dataFolderPath()));
    }

    void unusableDocumentsFolderFailsClearly() {
        // Documents exists as a file: the data folder cannot be created.
        const QString documents = QFileInfo(qem_test::dataFolderPath()).absolutePath();
        QDir(documents).removeRecursively();
        qem_test::writeFile(documents, "not a folder");
        QVERIFY_THROWS_EXCEPTION(FolderError, dataFolder());
        QCOMPARE(loadSettings(), Settings{});
        SettingsStore store;
        store.load();
        QCOMPARE(store.loadNotice(), std::nullopt);                     // no folder, so no file to tell about
        QVERIFY(!store.change([](Settings& s) { s.language = "en"; })); // silently not saved
        QCOMPARE(store.settings().language, QStringLiteral("en"));
        QFile::remove(documents);
    }
};

QEM_TEST_MAIN(TestSettings)
#include "test_settings.moc"
