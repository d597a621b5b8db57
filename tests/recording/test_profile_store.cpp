#include "cloud/telemetry.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "recording/profile_store.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QSignalSpy>

namespace {

QByteArray profileText(const QByteArray& id, const QByteArray& name, const QByteArray& extra = {}) {
    return "{\"id\": \"" + id + "\", \"name\": \"" + name + '"' +
           (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

QString userPath(const QString& name) {
    return qem_test::dataFilePath(QStringLiteral("Profils/") + name);
}

QString shopPath(const QString& name) {
    return qem_test::dataFilePath(QStringLiteral("Profils/QEM/") + name);
}

QStringList filesIn(const QString& folder) {
    return QDir(qem_test::dataFilePath(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

ordered_json row(const ordered_json& id, const ordered_json& profile, bool forVehicle = false) {
    return {{"id", id}, {"profile", profile}, {"for_vehicle", forVehicle}};
}

ordered_json shopProfile(const char* id, const char* name) {
    return {{"format", 1},
            {"id", id},
            {"name", name},
            {"custom", ordered_json::array({{{"id", "p"}, {"did", "115c"}}})}};
}

} // namespace

// The profile list, its selection, imports and the shop's updates, on a
// temporary data folder.
class TestProfileStore : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Telemetry> m_telemetry;
    std::optional<QString> m_vin;
    std::unique_ptr<ProfileStore> m_store;
    QStringList m_notices;

    void makeStore() {
        m_store = std::make_unique<ProfileStore>(*m_settings, *m_telemetry, [this] { return m_vin; });
        connect(m_store.get(), &ProfileStore::notice, this,
                [this](const QString& text) { m_notices << text; });
        m_store->loadProfiles();
    }

    QStringList listedIds() const {
        QStringList ids;
        for (const LogProfile& p : m_store->profiles())
            ids << p.id;
        return ids;
    }

    QStringList selectionEvents() const {
        QStringList ids;
        for (const ordered_json& record : m_telemetry->queuedEvents())
            if (record["event"] == "profil")
                ids << qstr(record["data"]["id"]);
        return ids;
    }

    // A profile file outside the data folder, as the file picker hands it over.
    QString outsideFile(const QByteArray& content) {
        const QString path = qem_test::dataFolderPath() + QStringLiteral("-import/chosen.qemprofile");
        qem_test::writeFile(path, content);
        return path;
    }

    QString importFailure(const QString& path) {
        try {
            m_store->importProfile(path);
        } catch (const ProfileError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

private slots:
    void init() {
        qem_test::clearDataFolder();
        QDir(qem_test::dataFolderPath() + QStringLiteral("-import")).removeRecursively();
        applyLanguage(QStringLiteral("fr"));
        m_settings = std::make_unique<SettingsStore>();
        m_settings->load();
        m_telemetry = std::make_unique<Telemetry>();
        m_vin = QStringLiteral("VF1AAAAA555555555");
        m_notices.clear();
        makeStore();
    }

    void cleanup() { m_store.reset(); }

    void listsBuiltInThenShopThenUserProfiles() {
        qem_test::writeFile(shopPath("qem-7.qemprofile"), profileText("qem-7", "Préparé"));
        qem_test::writeFile(shopPath("qem-3.json"), profileText("qem-3", "Atelier"));
        qem_test::writeFile(userPath("zed.qemprofile"), profileText("zed", "Zed"));
        qem_test::writeFile(userPath("alpha.json"), profileText("alpha", "alpha"));
        qem_test::writeFile(userPath("Beta.qemprofile"), profileText("beta", "Beta"));
        // Shadowed: a built-in id, a shop id.
        qem_test::writeFile(userPath("e85.qemprofile"), profileText("e85", "Mon E85"));
        qem_test::writeFile(userPath("copie.qemprofile"), profileText("qem-7", "Copie"));
        // Not profiles: other extensions (case counts), unreadable files, folders.
        qem_test::writeFile(userPath("notes.txt"), profileText("notes", "Notes"));
        qem_test::writeFile(userPath("upper.QEMPROFILE"), profileText("upper", "Upper"));
        qem_test::writeFile(userPath("broken.qemprofile"), "{\"id\": ");
        qem_test::writeFile(
            userPath("bad-ecu.qemprofile"),
            profileText("bad", "Bad", R"("custom": [{"id": "c", "did": "1", "ecu": "7E0\r"}])"));
        QDir().mkpath(userPath("dossier.qemprofile"));
        m_store->loadProfiles();

        QCOMPARE(listedIds(), (QStringList{"bilan", "e85", "misfire", "temp", "full", "qem-3", "qem-7",
                                           "beta", "zed", "alpha"}));
        QCOMPARE(m_store->profileById("e85")->name, QStringLiteral("E85 / Carburant"));
        QCOMPARE(m_store->profileById("qem-7")->name, QStringLiteral("Préparé"));
        QCOMPARE(m_store->sourceOf(*m_store->profileById("e85")), ProfileSource::builtIn);
        QCOMPARE(m_store->sourceOf(*m_store->profileById("qem-7")), ProfileSource::shop);
        QCOMPARE(m_store->sourceOf(*m_store->profileById("zed")), ProfileSource::user);
        QVERIFY(!m_store->profileById("qem-7")->builtIn);
    }

    void builtInNamesFollowTheLanguageOnReload() {
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(m_store->profiles().first().name, QStringLiteral("Bilan QEM (diag en roulant)"));
        m_store->loadProfiles();
        QCOMPARE(m_store->profiles().first().name, QStringLiteral("QEM report (driving diagnosis)"));
    }

    void selectionIsSavedAndAnnouncedWhenItChanges() {
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("e85"));
        QSignalSpy changed(m_store.get(), &ProfileStore::changed);
        QVERIFY(m_store->selectProfile(QStringLiteral("temp")));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("temp"));
        QCOMPARE(m_settings->settings().profileId, QStringLiteral("temp"));
        QCOMPARE(loadSettings().profileId, QStringLiteral("temp"));
        QVERIFY(m_store->selectProfile(QStringLiteral("temp")));
        QCOMPARE(selectionEvents(), QStringList{"temp"}); // the same one again is no new choice
        QCOMPARE(changed.count(), 2);

        QVERIFY(!m_store->selectProfile(QStringLiteral("nowhere")));
        QCOMPARE(m_settings->settings().profileId, QStringLiteral("temp"));
    }

    void aVanishedSelectionFallsBackToTheFirstProfile() {
        qem_test::writeFile(userPath("mine.qemprofile"), profileText("mine", "Mine"));
        m_store->loadProfiles();
        QVERIFY(m_store->selectProfile(QStringLiteral("mine")));
        QFile::remove(userPath("mine.qemprofile"));
        m_store->loadProfiles();
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("bilan"));
        QCOMPARE(m_settings->settings().profileId, QStringLiteral("mine"));
    }

    void theSelectionStaysWhileRecording() {
        m_store->recording().start(m_store->selectedProfile());
        QVERIFY(!m_store->selectProfile(QStringLiteral("temp")));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("e85"));
        QVERIFY(selectionEvents().isEmpty());
        m_store->recording().stop();
        QVERIFY(m_store->selectProfile(QStringLiteral("temp")));
    }

    void importCopiesTheFileUnchangedAndSelectsIt() {
        const QByteArray content = profileText(
            "boost", "Pression turbo",
            R"("channels": ["rpm", "b"],)"
            R"("custom": [{"id": "b", "did": "2a", "formula": "A/B+H"}], "extra": {"kept": true})");
        const LogProfile imported = m_store->importProfile(outsideFile(content));
        QCOMPARE(imported.id, QStringLiteral("boost"));
        QCOMPARE(qem_test::readFile(userPath("boost.qemprofile")), content);
        QVERIFY(m_store->profileById("boost"));
        QCOMPARE(m_store->sourceOf(imported), ProfileSource::user);
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("boost"));
        QCOMPARE(loadSettings().profileId, QStringLiteral("boost"));
        QCOMPARE(selectionEvents(), QStringList{"boost"});
        QCOMPARE(importedNotice(imported), QStringLiteral("Profil « Pression turbo » importé."));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(importedNotice(imported), QStringLiteral("Profile “Pression turbo” imported."));
    }

    void importReplacesAUserProfileOfTheSameId() {
        m_store->importProfile(outsideFile(profileText("mine", "Ancien")));
        m_store->importProfile(outsideFile(profileText("mine", "Nouveau")));
        QCOMPARE(m_store->profileById("mine")->name, QStringLiteral("Nouveau"));
        QCOMPARE(listedIds().count(QStringLiteral("mine")), 1);
        QCOMPARE(filesIn("Profils"), QStringList{"mine.qemprofile"});
    }

    void importRefusalsChangeNothing_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no such file
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QByteArray channel = R"("custom": [{"id": "c", "did": "1", "formula": "A*4.34-"}])";
        QTest::newRow("formula ending in an operator") << profileText("x", "X", channel) << "fr"
                                                       << "Profil illisible : Formule incomplète";
        QTest::newRow("formula ending in an operator, English") << profileText("x", "X", channel) << "en"
                                                                << "Unreadable profile: Incomplete formula";
        QTest::newRow("letter beyond H")
            << profileText("x", "X", R"("custom": [{"id": "c", "did": "1", "formula": "I"}])") << "fr"
            << "Profil illisible : Caractère inattendu « I »";
        QTest::newRow("header carrying a command")
            << profileText("x", "X", R"("custom": [{"id": "c", "did": "1", "ecu": "7E0\rATMA"}])") << "fr"
            << "Profil illisible : voie « c » : « ecu » doit avoir 3, 6 ou 8 chiffres hexadécimaux, pas « "
               "7E0\rATMA »";
        QTest::newRow("did above FFFF")
            << profileText("x", "X", R"("custom": [{"id": "c", "did": "1115C"}])") << "fr"
            << "Profil illisible : voie « c » : « did » doit être un identifiant hexadécimal de 0000 à FFFF, "
               "pas « 1115C »";
        QTest::newRow("id leaving the folder") << profileText("../../reglages", "X") << "fr"
                                               << "Profil illisible : identifiant « ../../reglages » refusé "
                                                  ": 1 à 100 lettres, chiffres, points, "
                                                  "tirets ou soulignés";
        QTest::newRow("built-in id") << profileText("e85", "Mon E85") << "fr"
                                     << "Profil illisible : « e85 » est l'identifiant d'un profil intégré";
        QTest::newRow("shop id") << profileText("qem-7", "Copie") << "en"
                                 << "Unreadable profile: “qem-7” is the id of a profile prepared by QEM";
        QTest::newRow("not JSON") << QByteArray("id=x") << "fr"
                                  << "Profil illisible : ce n'est pas du JSON valide";
    }

    void importRefusalsChangeNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        QFETCH(QString, message);
        qem_test::writeFile(shopPath("qem-7.qemprofile"), profileText("qem-7", "Préparé"));
        qem_test::writeFile(userPath("mine.qemprofile"), profileText("mine", "Mine"));
        const QByteArray settingsBefore = qem_test::readFile(qem_test::dataFilePath("reglages.json"));
        m_store->loadProfiles();
        const QStringList before = listedIds();
        applyLanguage(language);

        QCOMPARE(importFailure(outsideFile(content)), message);
        QCOMPARE(filesIn("Profils"), QStringList{"mine.qemprofile"});
        QCOMPARE(filesIn("Profils/QEM"), QStringList{"qem-7.qemprofile"});
        QCOMPARE(listedIds(), before);
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("e85"));
        QCOMPARE(qem_test::readFile(qem_test::dataFilePath("reglages.json")), settingsBefore);
        QVERIFY(selectionEvents().isEmpty());
    }

    void importOfAMissingFileNamesIt() {
        const QString path = qem_test::dataFolderPath() + QStringLiteral("-import/absent.qemprofile");
        const QString failure = importFailure(path);
        QVERIFY2(failure.startsWith(QStringLiteral("Profil illisible : impossible d'ouvrir ") +
                                    QDir::toNativeSeparators(path)),
                 qPrintable(failure));
    }

    void theShopsPreparedProfileIsStoredAndSelected() {
        qem_test::writeFile(shopPath("qem-old.qemprofile"), profileText("qem-old", "Ancien"));
        qem_test::writeFile(shopPath("notes.json"), profileText("qem-notes", "Notes"));
        const ordered_json reply =
            ordered_json::array({row(3, shopProfile("qem-3", "Générique")),
                                 row("12", shopProfile("qem-12", "Pour ce véhicule"), true),
                                 row(13, shopProfile("qem-13", "Aussi pour lui"), true)});
        QVERIFY(m_store->applyVehicleProfiles(reply, m_vin));

        QCOMPARE(filesIn("Profils/QEM"),
                 (QStringList{"notes.json", "qem-12.qemprofile", "qem-13.qemprofile", "qem-3.qemprofile"}));
        QCOMPARE(qem_test::readFile(shopPath("qem-12.qemprofile")), jsonBytes(reply[1]["profile"]));
        QCOMPARE(listedIds().mid(5), (QStringList{"qem-13", "qem-3", "qem-notes", "qem-12"}));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("qem-12"));
        QCOMPARE(selectionEvents(), QStringList{"qem-12"});
        QCOMPARE(m_notices, QStringList{"Profil QEM préparé pour ce véhicule : « Pour ce véhicule ». Il est "
                                        "sélectionné pour vos enregistrements."});
    }

    void withoutAProfileForTheVehicleTheSelectionStays() {
        applyLanguage(QStringLiteral("en"));
        const ordered_json reply =
            ordered_json::array({row(3, shopProfile("qem-3", "Générique")),
                                 {{"id", 4}, {"profile", shopProfile("qem-4", "Autre")}}});
        QVERIFY(m_store->applyVehicleProfiles(reply, m_vin));
        QVERIFY(m_store->profileById("qem-3") && m_store->profileById("qem-4"));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("e85"));
        QVERIFY(m_notices.isEmpty());
        // A prepared row whose profile is not in the list selects nothing either.
        QVERIFY(m_store->applyVehicleProfiles(
            ordered_json::array({row(99, shopProfile("other-id", "X"), true)}), m_vin));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("e85"));
        QVERIFY(m_notices.isEmpty());
    }

    void badShopProfilesAreSkippedTheOthersStored() {
        ordered_json deep = shopProfile("qem-deep", "Profond");
        ordered_json* inner = &deep["description"];
        for (int i = 0; i < 1000; ++i)
            inner = &((*inner = ordered_json::array()).emplace_back());
        ordered_json badEcu = shopProfile("qem-ecu", "Entête");
        badEcu["custom"][0]["ecu"] = "7E0\rATZ";
        ordered_json badFormula = shopProfile("qem-formula", "Formule");
        badFormula["custom"][0]["formula"] = "(A";
        const ordered_json reply = ordered_json::array({row(1, shopProfile("../evil", "Hors du dossier")),
                                                        row(2, badEcu), row(3, badFormula), row(4, deep),
                                                        row(5, shopProfile("qem-5", "Bon"), true)});
        qem_test::writeFile(shopPath("qem-old.qemprofile"), profileText("qem-old", "Ancien"));

        QVERIFY(m_store->applyVehicleProfiles(reply, m_vin));
        QCOMPARE(filesIn("Profils/QEM"), QStringList{"qem-5.qemprofile"});
        QCOMPARE(filesIn("Profils"), QStringList());
        QVERIFY(!QFile::exists(qem_test::dataFilePath("evil.qemprofile")));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("qem-5"));
    }

    void updatesThatChangeNothing_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("the answer is not a list") << "not a list";
        QTest::newRow("a row's profile is not an object") << "profile not an object";
        QTest::newRow("a row without a profile") << "no profile";
        QTest::newRow("a row that is not an object") << "row not an object";
        QTest::newRow("another vehicle was connected meanwhile") << "vehicle changed";
        QTest::newRow("the vehicle was disconnected and another read meanwhile") << "vehicle gone";
        QTest::newRow("a recording runs") << "recording";
        QTest::newRow("the new files cannot be written") << "write fails";
    }

    void updatesThatChangeNothing() {
        QFETCH(QString, why);
        qem_test::writeFile(shopPath("qem-old.qemprofile"), profileText("qem-old", "Ancien"));
        m_store->loadProfiles();
        const QStringList before = listedIds();
        ordered_json reply = ordered_json::array({row(5, shopProfile("qem-5", "Pour ce véhicule"), true)});
        std::optional<QString> asked = m_vin;
        if (why == QLatin1String("not a list"))
            reply = {{"rows", reply}};
        else if (why == QLatin1String("profile not an object"))
            reply.push_back(row(6, profileText("qem-6", "Texte").constData()));
        else if (why == QLatin1String("no profile"))
            reply.push_back({{"id", 6}, {"for_vehicle", true}});
        else if (why == QLatin1String("row not an object"))
            reply.push_back(6);
        else if (why == QLatin1String("vehicle changed"))
            asked = QStringLiteral("WDB00000000000000");
        else if (why == QLatin1String("vehicle gone"))
            m_vin.reset();
        else if (why == QLatin1String("recording"))
            m_store->recording().start(m_store->selectedProfile());
        else if (why == QLatin1String("write fails"))
            qem_test::writeFile(shopPath(".maj"), "a file where the update stages its files");

        QVERIFY(!m_store->applyVehicleProfiles(reply, asked));
        QCOMPARE(filesIn("Profils/QEM"), why == QLatin1String("write fails")
                                             ? (QStringList{".maj", "qem-old.qemprofile"})
                                             : QStringList{"qem-old.qemprofile"});
        QCOMPARE(listedIds(), before);
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("e85"));
        QVERIFY(m_notices.isEmpty());
        QVERIFY(selectionEvents().isEmpty());
    }

    void storingWhileRecordingIsRefused() {
        qem_test::writeFile(shopPath("qem-old.qemprofile"), profileText("qem-old", "Ancien"));
        m_store->recording().start(m_store->selectedProfile());
        QVERIFY(!m_store->storeShopProfiles(ordered_json::array({shopProfile("qem-1", "Un")})));
        QCOMPARE(filesIn("Profils/QEM"), QStringList{"qem-old.qemprofile"});
        m_store->recording().stop();
        QVERIFY(m_store->storeShopProfiles(ordered_json::array({shopProfile("qem-1", "Un")})));
        QCOMPARE(filesIn("Profils/QEM"), QStringList{"qem-1.qemprofile"});
    }

    void anUpdateCutShortIsCleanedUpByTheNext() {
        qem_test::writeFile(shopPath(".maj/qem-half.qemprofile"), profileText("qem-half", "À moitié"));
        QVERIFY(m_store->storeShopProfiles(ordered_json::array({shopProfile("qem-1", "Un")})));
        QCOMPARE(filesIn("Profils/QEM"), QStringList{"qem-1.qemprofile"});
        QVERIFY(!QFileInfo::exists(shopPath(".maj")));
        // An empty update removes every shop profile.
        QVERIFY(m_store->storeShopProfiles(ordered_json::array()));
        QCOMPARE(filesIn("Profils/QEM"), QStringList());
    }
};

QEM_TEST_MAIN(TestProfileStore)
#include "test_profile_store.moc"
