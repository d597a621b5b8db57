#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/cloud_config.h"
#include "cloud/telemetry.h"
#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/error_journal.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "recording/profile_store.h"
#include "shell/app_controller.h"
#include "test_files.h"
#include "test_main.h"

#include <QCoroTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <initializer_list>
#include <unistd.h>

namespace {

QCoro::Task<> failAfterWaiting(QString message) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    throw AppError(message);
}

QCoro::Task<> failAtOnce() {
    throw std::runtime_error("plain failure");
    co_return;
}

// Puts the named environment variables back as they were when it goes.
class EnvironmentRestored {
public:
    explicit EnvironmentRestored(std::initializer_list<const char*> names) {
        for (const char* name : names)
            m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~EnvironmentRestored() {
        for (const Saved& saved : m_saved)
            saved.set ? qputenv(saved.name, saved.value) : qunsetenv(saved.name);
    }

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

// The events of one name, in queue order.
std::vector<ordered_json> eventsNamed(AppController& controller, const char* name) {
    std::vector<ordered_json> found;
    for (const auto& record : controller.telemetry().queuedEvents())
        if (record["event"] == name)
            found.push_back(record);
    return found;
}

} // namespace

class TestAppController : public QObject {
    Q_OBJECT
private slots:
    void init() {
        finishErrorJournal(); // no test counts another's error as a repeat
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
    }

    void twoChangesWithinOneTickNotifyOnce() {
        AppController controller;
        QSignalSpy changed(&controller.changes(), &ChangeNotifier::changed);
        QVERIFY(changed.wait(1000)); // the initialisation's own change
        QTest::qWait(100);
        changed.clear();

        controller.connection().setStatus(LinkStatus::connecting,
                                          QStringLiteral("Recherche de l'adaptateur…"));
        controller.connection().setStatus(LinkStatus::error, QStringLiteral("Aucun adaptateur"));
        QCOMPARE(changed.count(), 0); // setStatus never notifies by itself
        QVERIFY(changed.wait(1000));
        QTest::qWait(100); // three more ticks: nothing new to announce
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.connection().status(), LinkStatus::error);
        QCOMPARE(controller.connection().statusMessage(), QStringLiteral("Aucun adaptateur"));

        controller.notifyNow();
        QCOMPARE(changed.count(), 2);
    }

    void firstStartCreatesAndKeepsInstallId() {
        QString firstId;
        {
            AppController controller;
            qem_test::await(controller.waitInitialised());
            firstId = controller.settings().installId;
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(firstId).hasMatch());
            QCOMPARE(controller.connection().status(), LinkStatus::off);
            QCOMPARE(controller.connection().statusMessage(), QStringLiteral("Déconnecté"));
        }
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(firstId.toUtf8()));
        AppController again;
        qem_test::await(again.waitInitialised());
        QCOMPARE(again.settings().installId, firstId);
    }

    void unusableSettingsFileSurvivesStartup_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("undecodable part-way") << "undecodable";
        QTest::newRow("a folder named reglages.json") << "folder";
        QTest::newRow("no read permission") << "mode 000";
    }

    void unusableSettingsFileSurvivesStartup() {
        QFETCH(QString, how);
        const QString path = qem_test::dataFilePath("reglages.json");
        // The reading stops at "consentAt": the keys before it are the user's.
        const QByteArray stored =
            R"({"clientName":"Léa","lastPort":"COM3","installId":"x","consentAt":5,"language":"en"})";
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            qem_test::writeFile(path, stored);
            if (how == QLatin1String("mode 000")) {
                if (geteuid() == 0)
                    QSKIP("root reads files whatever their mode; the settings tests inject a failing reader");
                QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            }
        }

        QStringList kept;
        {
            AppController controller;
            qem_test::await(controller.waitInitialised());
            const QString notice = controller.takePendingNotice().value_or(QString());
            kept = QDir(qem_test::dataFolderPath())
                       .entryList({QStringLiteral("reglages.json.illisible-*")}, QDir::Files);
            if (kept.isEmpty()) {
                QVERIFY2(notice.contains(QStringLiteral("n'a pas pu être lu")), qPrintable(notice));
                QVERIFY(!controller.settings().installId.isEmpty()); // this run still has one
            } else {
                QVERIFY2(notice.contains(kept.front()), qPrintable(notice));
                QCOMPARE(controller.settings().clientName, QStringLiteral("Léa"));
                QCOMPARE(controller.settings().lastPort, QStringLiteral("COM3"));
                QCOMPARE(controller.settings().installId, QStringLiteral("x"));
            }
        }

        if (how == QLatin1String("undecodable")) {
            QCOMPARE(kept.size(), 1);
            QCOMPARE(qem_test::readFile(qem_test::dataFilePath(kept.front())), stored);
            // The next start finds what could be read, and has nothing to tell.
            AppController again;
            qem_test::await(again.waitInitialised());
            QCOMPARE(again.takePendingNotice(), std::nullopt);
            QCOMPARE(again.settings().clientName, QStringLiteral("Léa"));
        } else if (how == QLatin1String("folder")) {
            QVERIFY(kept.isEmpty());
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QVERIFY(kept.isEmpty());
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(qem_test::readFile(path), stored);
        }
    }

    void codeDescriptionsAreLoadedAtStart() {
        loadCodeDescriptions(QStringLiteral("/nonexistent")); // forget any earlier load
        QVERIFY(!describe(QStringLiteral("P0171")).contains(QStringLiteral("pauvre")));
        AppController controller;
        qem_test::await(controller.waitInitialised());
        QCOMPARE(describe(QStringLiteral("P0171")), QStringLiteral("Mélange trop pauvre (banc 1)"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(describe(QStringLiteral("P0171")), QStringLiteral("System Too Lean (Bank 1)"));
    }

    void storedLanguageIsAppliedAtStart() {
        qem_test::writeFile(qem_test::dataFilePath("reglages.json"), R"({"language":"en","installId":"x"})");
        AppController controller;
        qem_test::await(controller.waitInitialised());
        QCOMPARE(currentLanguage(), AppLang::en);
        QCOMPARE(controller.connection().statusMessage(), QStringLiteral("Disconnected"));
        QCOMPARE(controller.settings().installId, QStringLiteral("x"));
    }

    void choosingLanguageSavesQueuesAndNotifies() {
        AppController controller;
        qem_test::await(controller.waitInitialised());
        QSignalSpy changed(&controller.changes(), &ChangeNotifier::changed);
        QSignalSpy language(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged);

        controller.setLanguage(QStringLiteral("en"));
        QCOMPARE(currentLanguage(), AppLang::en);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(language.count(), 1);
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(R"("language":"en")"));

        // The same choice again: saved and reported, but no language change to announce.
        controller.setLanguage(QStringLiteral("en"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(language.count(), 1);

        const auto events = eventsNamed(controller, "langue");
        QCOMPARE(events.size(), size_t(2));
        QCOMPARE(events[0]["data"].dump(), std::string(R"({"choix":"en","langue":"en"})"));
    }

    void escapingErrorIsJournaledReportedAndQueued_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("queued");
        QTest::newRow("short") << 12 << 12;
        QTest::newRow("exactly 300 kept whole") << 300 << 300;
        QTest::newRow("301 cut") << 301 << 300;
        QTest::newRow("1000 cut") << 1000 << 300;
    }

    void escapingErrorIsJournaledReportedAndQueued() {
        QFETCH(int, length);
        QFETCH(int, queued);
        AppController controller;
        std::vector<std::pair<QString, ordered_json>> reports;
        controller.telemetry().setReportSender(
            [&reports](const QString& function, const ordered_json& members) {
                reports.emplace_back(function, members);
            });

        const QString message = QString(length, u'é');
        runDetached(failAfterWaiting(message));
        QTRY_COMPARE(eventsNamed(controller, "erreur").size(), size_t(1));

        const auto event = eventsNamed(controller, "erreur").front();
        QCOMPARE(QString::fromStdString(event["data"]["message"].get<std::string>()), message.left(queued));

        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports[0].first, QStringLiteral("report_debug"));
        QCOMPARE(reports[0].second["kind"].dump(), std::string(R"("erreur")"));
        const QString content = QString::fromStdString(reports[0].second["content"].get<std::string>());
        QVERIFY(content.startsWith(message + u'\n'));

        const QString journal = readJournal(QLatin1String(kErrorsJournal));
        QVERIFY(journal.contains(QStringLiteral("  ") + message + u'\n'));
        QVERIFY2(journal.contains(QStringLiteral("\n#0 ")), qPrintable(journal)); // the stack trace follows
    }

    void errorsOfEveryRunStayInJournal() {
        for (int run = 0; run < 2; ++run) {
            {
                AppController controller;
                runDetached(failAtOnce());
                QCOMPARE(eventsNamed(controller, "erreur").size(), size_t(1));
            }
            finishErrorJournal(); // what the end of the process does
        }
        const QString journal = readJournal(QLatin1String(kErrorsJournal));
        QCOMPARE(journal.count(QStringLiteral("  plain failure\n")), 2);
        QVERIFY(!journal.contains(QStringLiteral("(survenue")));
        QVERIFY(journal.endsWith(QStringLiteral("\n\n")));
    }

    void faultRaisedInALoopLeavesOneEntryWithItsCount() {
        ErrorJournalLimits limits;
        limits.countDelay = std::chrono::milliseconds(20);
        setErrorJournalLimits(limits);
        AppController controller;
        int reports = 0;
        controller.telemetry().setReportSender(
            [&reports](const QString&, const ordered_json&) { ++reports; });

        for (int i = 0; i < 1000; ++i)
            runDetached(failAtOnce());
        // The count is written on its own shortly after, not only at the end of the run.
        QTRY_VERIFY(readJournal(QLatin1String(kErrorsJournal))
                        .contains(QStringLiteral("\n(survenue 1000 fois, la dernière le ")));
        const QString journal = readJournal(QLatin1String(kErrorsJournal));
        QCOMPARE(journal.count(QStringLiteral("  plain failure\n")), 1);
        QCOMPARE(journal.count(QStringLiteral("\n#0 ")), 1); // one stack trace
        QVERIFY(journal.endsWith(QStringLiteral(")\n\n")));

        const auto events = eventsNamed(controller, "erreur");
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0]["data"]["nombre"].get<int>(), 1000);
        QCOMPARE(reports, 1);
        setErrorJournalLimits({});
    }

    void profilesAreLoadedAtStartAndFollowTheLanguage() {
        qem_test::writeFile(qem_test::dataFilePath("Profils/mine.qemprofile"),
                            R"({"id": "mine", "name": "Mine"})");
        qem_test::writeFile(qem_test::dataFilePath("reglages.json"), R"({"profileId":"mine"})");
        AppController controller;
        qem_test::await(controller.waitInitialised());
        QCOMPARE(controller.profiles().profiles().size(), 6);
        QCOMPARE(controller.profiles().selectedProfile().id, QStringLiteral("mine"));
        QCOMPARE(controller.profiles().profiles().first().name,
                 QStringLiteral("Bilan QEM (diag en roulant)"));
        controller.setLanguage(QStringLiteral("en"));
        QCOMPARE(controller.profiles().profiles().first().name,
                 QStringLiteral("QEM report (driving diagnosis)"));
        QCOMPARE(controller.settings().profileId, QStringLiteral("mine"));
    }

    void theShopsPreparedProfileBecomesThePendingNotice() {
        AppController controller;
        qem_test::await(controller.waitInitialised());
        const ordered_json reply = ordered_json::array(
            {{{"id", 4}, {"for_vehicle", true}, {"profile", {{"id", "qem-4"}, {"name", "Préparé"}}}}});
        QVERIFY(controller.profiles().applyVehicleProfiles(reply, controller.connection().vin()));
        QCOMPARE(controller.profiles().selectedProfile().id, QStringLiteral("qem-4"));
        QCOMPARE(controller.settings().profileId, QStringLiteral("qem-4"));
        QCOMPARE(eventsNamed(controller, "profil").size(), size_t(1));
        QCOMPARE(controller.takePendingNotice(),
                 std::optional(QStringLiteral("Profil QEM préparé pour ce véhicule : « Préparé ». Il est "
                                              "sélectionné pour vos enregistrements.")));
    }

    void pendingNoticeIsTakenOnce() {
        AppController controller;
        QCOMPARE(controller.takePendingNotice(), std::nullopt);
        controller.setPendingNotice(QStringLiteral("Nouvelle version disponible"));
        QCOMPARE(controller.takePendingNotice(),
                 std::optional(QStringLiteral("Nouvelle version disponible")));
        QCOMPARE(controller.takePendingNotice(), std::nullopt);
    }

    void withoutBackendTheSessionSettlesAtOnceSignedOut() {
        AppController controller;
        QVERIFY(!controller.isSessionSettled());
        qem_test::await(controller.restoreSessionAtStart());
        QVERIFY(controller.isSessionSettled());
        QVERIFY(!controller.session().isSignedIn());
    }

    // Against the local backend: the event is sent while the account is still
    // signed in, the link ends before the account is forgotten, and the
    // backend hears the logout last.
    void signOutIsLoggedThenEndsTheLinkAndVisitorMode() {
        QTemporaryDir folder;
        qem_backend::LocalBackend backend;
        QVERIFY(backend.start());
        const std::string alice =
            backend.addUser({{}, qem_test::kAlice, qem_test::kAlicePassword, "Alice", "", false, true});
        EnvironmentRestored restored({"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", kCloudJsonVariable});
        // The desktop's keyring is never touched: the session uses its private file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
        qem_test::useLocalBackend(backend, folder.path());

        AppController controller;
        qem_test::await(controller.waitInitialised());
        qem_test::await(controller.session().signIn(QString::fromStdString(qem_test::kAlice),
                                                    QString::fromStdString(qem_test::kAlicePassword)));
        QVERIFY(controller.session().isSignedIn());
        qem_test::await(controller.connection().startDemo());
        controller.setVisitorMode(true);
        backend.clearRequests();

        QStringList steps;
        QObject::connect(&controller.connection(), &VehicleConnection::changed, &controller, [&] {
            if (controller.connection().status() == LinkStatus::off &&
                !steps.contains(QStringLiteral("link off")))
                steps << QStringLiteral("link off");
        });
        QObject::connect(&controller.session(), &AccountSession::changed, &controller, [&] {
            if (!controller.session().isSignedIn() && !steps.contains(QStringLiteral("signed out")))
                steps << QStringLiteral("signed out");
        });
        QSignalSpy changed(&controller.changes(), &ChangeNotifier::changed);
        qem_test::await(controller.signOut());

        QCOMPARE(steps, (QStringList{QStringLiteral("link off"), QStringLiteral("signed out")}));
        QVERIFY(!controller.visitorMode());
        QVERIFY(changed.count() >= 1);
        // The event went out first, on the account's behalf; the logout after it.
        const std::vector<qem_backend::RpcCall> calls = backend.rpcCalls();
        const auto said = std::find_if(calls.begin(), calls.end(), [](const qem_backend::RpcCall& call) {
            return call.fn == "report_events" &&
                   call.body.dump().find("\"deconnexion\"") != std::string::npos;
        });
        QVERIFY(said != calls.end());
        QCOMPARE(said->user, std::optional(alice));
        std::vector<std::string> paths;
        for (const qem_backend::LoggedRequest& request : backend.requests())
            paths.push_back(request.path);
        const auto sent = std::find(paths.begin(), paths.end(), "/rest/v1/rpc/report_events");
        const auto logout = std::find(paths.begin(), paths.end(), "/auth/v1/logout");
        QVERIFY(sent != paths.end());
        QVERIFY(logout != paths.end());
        QVERIFY(sent < logout);
    }
};

QEM_TEST_MAIN(TestAppController)
#include "test_app_controller.moc"
