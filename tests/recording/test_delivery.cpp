#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "cloud/kept_calls.h"
#include "cloud/telemetry.h"
#include "core/texts.h"
#include "desktop_standins.h"
#include "log_fixtures.h"
#include "recording/delivery.h"
#include "recording/log_store.h"
#include "test_files.h"
#include "test_main.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using qem_backend::Fault;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(qem_backend::Fault)
Q_DECLARE_METATYPE(DeliveryResult)

namespace {
using qem_test::kAlice;
constexpr qint64 kNow = 1741352709123;
const QString kShop = QStringLiteral("atelier@example.org");

QString infoPath(const LogInfo& log) {
    return log.path + QLatin1String(kInfoSuffix);
}
// 60,000 nested arrays: what a recursive copy or write of a JSON value cannot survive.
QByteArray deepJson() {
    return QByteArray(60000, '[') + QByteArray(60000, ']');
}

QString summaryPath(const LogInfo& log) {
    return log.path + QLatin1String(kSummarySuffix);
}
} // namespace

// Delivery of saved logs against the local backend, with stand-ins for the
// desktop's mail and file-manager helpers.
class TestDelivery : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;
    std::unique_ptr<qem_test::DesktopStandIns> m_desktop;

    struct Fixture {
        qem_test::TestAccount account;
        // Short, with room for a slow machine (the sanitizers, a loaded CI).
        BackendClient client{qem_test::shortBackendOptions(3000ms, 1500ms)};
        LogStore logs;
        Telemetry telemetry;
        std::unique_ptr<Delivery> delivery;
        qint64 now = kNow;
        LogInfo log;

        Fixture(qem_backend::LocalBackend& backend, bool signedIn, const QString& shopAddress = kShop,
                platform::MailTimings mail = {2s, 2s, 2s}) {
            client.configure(qem_test::cloudConfigOf(backend), QStringLiteral("install-1"));
            client.setAccountTokens(&account);
            if (signedIn)
                account.signIn(backend, kAlice);
            LogKey key;
            key.email = shopAddress;
            Delivery::Options options;
            options.mail = mail;
            options.now = [this] {
                return now++;
            };
            options.customerName = [] {
                return QStringLiteral("Léa Martin");
            };
            // The desktop's URL launcher: the window's and qem_diag's differ.
            options.openAddress = [this](const QUrl& address) {
                addresses << address;
                return true;
            };
            delivery = std::make_unique<Delivery>(client, account, logs, &telemetry, options);
            log = logs.writeLogNow(qem_test::sampleDrive());
            other = logs.writeLogNow(qem_test::sampleDrive(5, QStringLiteral("2026-03-06T10:00:00.000")));
            // The shop's address comes with the installed key; the logs were written plain before it.
            if (!shopAddress.isEmpty())
                logs.setKey(key);
        }
        LogInfo other;
        QList<QUrl> addresses;
        DeliveryOutcome deliver(const QString& message = QString()) {
            return qem_test::await(delivery->deliverLog(log, message));
        }
        bool listedAsSent() {
            logs.reload();
            for (const LogInfo& info : logs.logs())
                if (info.path == log.path)
                    return info.sent;
            return false;
        }
        std::optional<ordered_json> lastEvent() const {
            if (telemetry.queuedEvents().empty())
                return std::nullopt;
            return telemetry.queuedEvents().back();
        }
    };

    std::vector<qem_backend::RpcCall> diagCalls() const {
        std::vector<qem_backend::RpcCall> calls;
        for (const auto& call : m_backend.rpcCalls())
            if (call.fn == "report_diag")
                calls.push_back(call);
        return calls;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, "Alice-passw0rd!", "Alice", "", false, true});
        m_desktop = std::make_unique<qem_test::DesktopStandIns>();
    }

    void init() {
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_backend.clearRequests();
        qem_test::clearDeliveries(m_backend);
        m_desktop->reset();
    }

    void signedInUploadsIntoTheUsersFolderAndAnnounces() {
        Fixture f(m_backend, true);
        const DeliveryOutcome outcome = f.deliver(QStringLiteral("  À-coups à froid  "));
        QCOMPARE(outcome.result, DeliveryResult::cloud);
        QVERIFY(!outcome.lastDirectError);
        QVERIFY(outcome.markedSent);
        QVERIFY(f.listedAsSent());

        const QString name =
            QFileInfo(f.log.path).completeBaseName() + QStringLiteral("_%1.qemlog").arg(kNow);
        const QString objectPath = *f.account.userId + u'/' + name;
        const auto objects = m_backend.objects();
        QCOMPARE(objects.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(objects[0].bucket + "/" + objects[0].path),
                 QStringLiteral("logs/") + objectPath);
        QCOMPARE(objects[0].contentType, std::string("application/octet-stream"));
        QCOMPARE(QByteArray::fromStdString(objects[0].bytes), qem_test::readFile(f.log.path));
        const auto upload = m_backend.requests().front();
        QCOMPARE(upload.method, std::string("POST"));
        QCOMPARE(QString::fromStdString(upload.target),
                 QStringLiteral("/storage/v1/object/logs/") + objectPath);
        QCOMPARE(upload.apikey, m_backend.anonKey());
        QCOMPARE(QString::fromStdString(*upload.authorization), QStringLiteral("Bearer ") + *f.account.token);

        const auto calls = diagCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        const auto& p = calls[0].body["p"];
        QStringList keys;
        for (const auto& [key, value] : p.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"vin", "path", "size", "message", "bilan", "install_id", "app_version",
                                    "platform", "request_id"}));
        QCOMPARE(p["vin"].get<std::string>(), std::string("1QEME85DEMO000085"));
        QCOMPARE(QString::fromStdString(p["path"].get<std::string>()), objectPath);
        QCOMPARE(p["size"].get<qint64>(), QFileInfo(f.log.path).size());
        QCOMPARE(p["message"].get<std::string>(), std::string("À-coups à froid"));
        QCOMPARE(p["bilan"].dump(), f.logs.readSummary(f.log)->dump());

        QCOMPARE(f.lastEvent()->at("event").get<std::string>(), std::string("envoi_bilan"));
        QCOMPARE(f.lastEvent()->at("data").dump(),
                 std::string(R"({"mode":"direct","vin":"1QEME85DEMO000085","message":true})"));
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
        QCOMPARE(deliveryNotice(outcome)->text,
                 QStringLiteral("Bilan envoyé à QEM Zezidevevav. Nous revenons vers vous rapidement."));
        QCOMPARE(deliveryNotice(outcome)->duration, 5000ms);
    }

    void withoutItsSummaryTheReportCarriesProfileDurationAndDate() {
        Fixture f(m_backend, true);
        QVERIFY(QFile::remove(summaryPath(f.log)));
        QCOMPARE(f.deliver().result, DeliveryResult::cloud);
        QCOMPARE(diagCalls().at(0).body["p"]["bilan"].dump(),
                 std::string(R"({"profile":"E85","durationS":0.5,"createdAt":"2026-03-05T14:07:09"})"));
        QCOMPARE(f.lastEvent()->at("data")["message"].get<bool>(), false);
    }

    // A summary nested too deep for the JSON reader is no summary: the report
    // carries the log's own facts, after an upload that went as usual.
    void aSummaryNestedTooDeepIsReplacedByTheLogsFacts() {
        Fixture f(m_backend, true);
        qem_test::writeFile(summaryPath(f.log), "{\"series\":" + deepJson() + "}");
        QCOMPARE(f.deliver().result, DeliveryResult::cloud);
        QCOMPARE(diagCalls().at(0).body["p"]["bilan"].dump(),
                 std::string(R"({"profile":"E85","durationS":0.5,"createdAt":"2026-03-05T14:07:09"})"));
    }

    void storageNameKeepsTheFilesOwnNameOnly_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/home/lea/Documents/QEM/Logs/QEM_VF1_20260305_140709.qemlog"
                               << "QEM_VF1_20260305_140709_7.qemlog";
        QTest::newRow("space and accents") << "/home/léa/Mes logs/log été 1.qemlog"
                                           << "log__t__1_7.qemlog";
        QTest::newRow("backslashes are characters here") << "/tmp/C:\\Users\\lea\\a.qemlog"
                                                         << "C__Users_lea_a_7.qemlog";
        QTest::newRow("only the final extension") << "/x/a.qemlog.qemlog"
                                                  << "a.qemlog_7.qemlog";
    }
    void storageNameKeepsTheFilesOwnNameOnly() {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(Delivery::storageName(file, 7), name);
    }

    void twoUploadsOfOneLogGetTwoObjects() {
        Fixture f(m_backend, true);
        QCOMPARE(f.deliver().result, DeliveryResult::cloud);
        QCOMPARE(f.deliver().result, DeliveryResult::cloud);
        const auto objects = m_backend.objects();
        QCOMPARE(objects.size(), std::size_t(2));
        QVERIFY(objects[0].path != objects[1].path);
    }

    // A direct delivery that fails is not "cloud": the mail takes over and the
    // notice starts with the reason. Only a call that never left is kept.
    void directFailuresFallBackToTheMail_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("kept");
        const std::string body = "{\"message\":\"" + std::string(200, 'x') + "\"}";
        Fault late;
        late.delay = 2s;
        Fault reset;
        reset.reset = true;
        // The server's own words, never its raw JSON.
        QTest::newRow("upload refused 413")
            << "/storage/v1/object/*" << Fault::answer(413, body)
            << QString::fromStdString("413 " + std::string(200, 'x')).left(160) + QStringLiteral("…") << false
            << false;
        QTest::newRow("upload refused with a message")
            << "/storage/v1/object/*"
            << Fault::answer(
                   403,
                   R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})")
            << "403 new row violates row-level security policy" << false << false;
        QTest::newRow("announcement refused without a message")
            << "/rest/v1/rpc/report_diag" << Fault::answer(500, R"({"m":1})") << "erreur du serveur 500"
            << false << false;
        QTest::newRow("announcement timed out")
            << "/rest/v1/rpc/report_diag" << late << QString() << false << false;
        QTest::newRow("announcement lost with the network")
            << "/rest/v1/rpc/report_diag" << reset << QString() << false << true;
    }
    void directFailuresFallBackToTheMail() {
        QFETCH(QString, path);
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        QFETCH(bool, kept);
        Fixture f(m_backend, true);
        m_desktop->setMailProgram(QString());
        if (path.endsWith(u'*'))
            path = QStringLiteral("/storage/v1/object/logs/%1/%2_%3.qemlog")
                       .arg(*f.account.userId, QFileInfo(f.log.path).completeBaseName())
                       .arg(kNow);
        m_backend.setFault(path.toStdString(), fault);
        const DeliveryOutcome outcome = f.deliver();
        QCOMPARE(outcome.result, DeliveryResult::manual);
        QVERIFY(outcome.lastDirectError);
        if (!error.isEmpty())
            QCOMPARE(*outcome.lastDirectError, error);
        QVERIFY(outcome.lastDirectError->size() <= 161);
        QVERIFY(!outcome.markedSent);
        QVERIFY(!f.listedAsSent());
        QVERIFY(deliveryNotice(outcome)->text.startsWith(
            QStringLiteral("Envoi direct à QEM impossible (%1) : envoi par mail à la place.\n")
                .arg(*outcome.lastDirectError)));
        QCOMPARE(f.lastEvent()->at("data")["mode"].get<std::string>(), std::string("mail_manuel"));
        QCOMPARE(QString::fromStdString(f.lastEvent()->at("data")["erreur"].get<std::string>()),
                 *outcome.lastDirectError);
        QCOMPARE(QFileInfo::exists(qem_test::dataFilePath(KeptCalls::kFolder)) &&
                     !QDir(qem_test::dataFilePath(KeptCalls::kFolder)).isEmpty(QDir::Files),
                 kept);
    }

    void sentFlagThatCannotBeWrittenLeavesTheResultCloud() {
        Fixture f(m_backend, true);
        // A folder in the place of ".info": its rewrite fails even for root.
        QVERIFY(QFile::remove(infoPath(f.log)));
        QVERIFY(QDir().mkdir(infoPath(f.log)));
        const DeliveryOutcome outcome = f.deliver();
        QCOMPARE(outcome.result, DeliveryResult::cloud);
        QVERIFY(!outcome.markedSent);
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-open")).isEmpty());
    }

    // Not signed in: straight to the mail program. What the handler can do
    // decides between the attached mail and the manual one.
    void mailPaths_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("emailRun");
        QTest::addColumn<DeliveryResult>("result");
        QTest::newRow("thunderbird") << "thunderbird.desktop" << 0 << true << DeliveryResult::attached;
        QTest::newRow("evolution") << "org.gnome.Evolution.desktop" << 0 << true << DeliveryResult::attached;
        QTest::newRow("kmail failing") << "org.kde.kmail2.desktop" << 3 << true << DeliveryResult::manual;
        QTest::newRow("webmail ignores attachments")
            << "firefox.desktop" << 0 << false << DeliveryResult::manual;
        QTest::newRow("no mail program") << "" << 0 << false << DeliveryResult::manual;
    }
    void mailPaths() {
        QFETCH(QString, program);
        QFETCH(int, exitCode);
        QFETCH(bool, emailRun);
        QFETCH(DeliveryResult, result);
        m_desktop->setMailProgram(program);
        m_desktop->setEmailExit(exitCode);
        Fixture f(m_backend, false);
        const DeliveryOutcome outcome = f.deliver(QStringLiteral("ignored"));
        QCOMPARE(outcome.result, result);
        QVERIFY(!outcome.lastDirectError);
        QVERIFY(m_backend.requests().empty());
        const bool attached = result == DeliveryResult::attached;
        QCOMPARE(outcome.markedSent, attached);
        QCOMPARE(f.listedAsSent(), attached);
        QCOMPARE(f.lastEvent()->at("data").dump(),
                 std::string(attached ? R"({"mode":"mail_joint","erreur":null})"
                                      : R"({"mode":"mail_manuel","erreur":null})"));

        const auto emails = m_desktop->calls(QStringLiteral("xdg-email"));
        QCOMPARE(emails.size(), emailRun ? 1 : 0);
        if (emailRun)
            QCOMPARE(emails[0], (QStringList{"--utf8", "--subject", Delivery::mailSubject(f.log), "--body",
                                             Delivery::mailBody(f.log, QStringLiteral("Léa Martin"), true),
                                             "--attach", QFileInfo(f.log.path).absoluteFilePath(), kShop}));
        const auto opened = m_desktop->calls(QStringLiteral("xdg-open"));
        if (attached) {
            QVERIFY(opened.isEmpty());
            QVERIFY(f.addresses.isEmpty());
            QVERIFY(!deliveryNotice(outcome));
            return;
        }
        // The mailto: address to the URL launcher, then the folder (no file manager on this bus).
        QCOMPARE(f.addresses, QList<QUrl>{Delivery::mailtoAddress(
                                  kShop, Delivery::mailSubject(f.log),
                                  Delivery::mailBody(f.log, QStringLiteral("Léa Martin"), false))});
        QCOMPARE(opened, QList<QStringList>{{QFileInfo(f.log.path).absolutePath()}});
        // Only the folder could be shown, and the notice says so.
        QCOMPARE(outcome.fileShown, platform::FileShown::folderOpened);
        QVERIFY2(deliveryNotice(outcome)->text.contains(QStringLiteral("Son dossier est ouvert")),
                 qPrintable(deliveryNotice(outcome)->text));
        QVERIFY(deliveryNotice(outcome)->text.contains(QFileInfo(f.log.path).fileName()));
    }

    void noticesInBothLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<DeliveryResult>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("fr cloud") << "fr" << DeliveryResult::cloud << ""
                                  << "Bilan envoyé à QEM Zezidevevav. Nous revenons vers vous rapidement."
                                  << 5;
        QTest::newRow("en cloud") << "en" << DeliveryResult::cloud << ""
                                  << "Report sent to QEM Zezidevevav. We will get back to you shortly." << 5;
        QTest::newRow("fr attached") << "fr" << DeliveryResult::attached << ""
                                     << "" << 0;
        QTest::newRow("fr attached after failure")
            << "fr" << DeliveryResult::attached << "413 trop gros"
            << "Envoi direct à QEM impossible (413 trop gros) : envoi par mail à la place.\n"
               "Le mail est prêt avec le fichier joint."
            << 14;
        QTest::newRow("en attached after failure")
            << "en" << DeliveryResult::attached << "413 too big"
            << "Direct sending to QEM failed (413 too big): sending by e-mail instead.\n"
               "The e-mail is ready with the file attached."
            << 14;
        QTest::newRow("fr manual")
            << "fr" << DeliveryResult::manual << ""
            << "Votre messagerie ne permet pas de joindre le fichier automatiquement.\n"
               "Il est sélectionné dans la fenêtre du gestionnaire de fichiers : "
               "glissez-le dans le mail, puis envoyez."
            << 14;
        QTest::newRow("en manual after failure")
            << "en" << DeliveryResult::manual << "session expirée"
            << "Direct sending to QEM failed (session expirée): sending by e-mail instead.\n"
               "Your e-mail software cannot attach the file automatically.\n"
               "It is selected in the file manager window: drag it into the e-mail, then send."
            << 14;
    }
    void noticesInBothLanguages() {
        QFETCH(QString, language);
        QFETCH(DeliveryResult, result);
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, seconds);
        applyLanguage(language);
        DeliveryOutcome outcome;
        outcome.result = result;
        if (!error.isEmpty())
            outcome.lastDirectError = error;
        const std::optional<DeliveryNotice> notice = deliveryNotice(outcome);
        QCOMPARE(notice.has_value(), !text.isEmpty());
        if (notice) {
            QCOMPARE(notice->text, text);
            QCOMPARE(notice->duration, std::chrono::milliseconds(std::chrono::seconds(seconds)));
        }
        QCOMPARE(deliveryResultText(result), result == DeliveryResult::cloud      ? QStringLiteral("cloud")
                                             : result == DeliveryResult::attached ? QStringLiteral("attached")
                                                                                  : QStringLiteral("manual"));
    }

    // The manual path says what the user was really shown of the file.
    void manualNoticeSaysWhatTheFileManagerShowed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<platform::FileShown>("shown");
        QTest::addColumn<QString>("second"); // the notice's line after "cannot attach"
        const QString file = QStringLiteral("/home/lea/Documents/QEM Zezidevevav/Logs/QEM_x.qemlog");
        QTest::newRow("fr selected") << "fr" << platform::FileShown::selected
                                     << "Il est sélectionné dans la fenêtre du gestionnaire de fichiers : "
                                        "glissez-le dans le mail, puis envoyez.";
        QTest::newRow("fr folder only")
            << "fr" << platform::FileShown::folderOpened
            << "Son dossier est ouvert dans la fenêtre du gestionnaire de fichiers : "
               "glissez « QEM_x.qemlog » dans le mail, puis envoyez.";
        QTest::newRow("en folder only")
            << "en" << platform::FileShown::folderOpened
            << "Its folder is open in the file manager window: drag “QEM_x.qemlog” "
               "into the e-mail, then send.";
        QTest::newRow("fr nothing shown") << "fr" << platform::FileShown::notShown
                                          << "Joignez au mail le fichier " + file + ", puis envoyez.";
        QTest::newRow("en nothing shown") << "en" << platform::FileShown::notShown
                                          << "Attach the file " + file + " to the e-mail, then send.";
    }

    void manualNoticeSaysWhatTheFileManagerShowed() {
        QFETCH(QString, language);
        QFETCH(platform::FileShown, shown);
        QFETCH(QString, second);
        applyLanguage(language);
        DeliveryOutcome outcome;
        outcome.fileShown = shown;
        outcome.file = QStringLiteral("/home/lea/Documents/QEM Zezidevevav/Logs/QEM_x.qemlog");
        const QStringList lines = deliveryNotice(outcome)->text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], second);
    }

    void mailtoEncodesSubjectAndBodyAsUriComponents() {
        const QUrl url =
            Delivery::mailtoAddress(kShop, QStringLiteral("Log QEM — E85 & co"),
                                    QStringLiteral("Voici « mon » log (1 s).\nFichier : a+b=c?"));
        QCOMPARE(url.toEncoded(),
                 QByteArray(
                     "mailto:atelier@example.org?subject=Log%20QEM%20%E2%80%94%20E85%20%26%20co"
                     "&body=Voici%20%C2%AB%20mon%20%C2%BB%20log%20(1%20s).%0AFichier%20%3A%20a%2Bb%3Dc%3F"));
        QVERIFY(Delivery::mailtoAddress(QString(), QStringLiteral("s"), QStringLiteral("b"))
                    .toEncoded()
                    .startsWith("mailto:?subject=s&body=b"));
    }

    void mailTexts_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("codes");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("body");
        const QString head =
            QStringLiteral("Bonjour QEM Zezidevevav,\n\nVoici mon log « E85 » du 05/03/2026 (");
        QTest::newRow("two codes, named, attached")
            << "E85" << 2 << "Léa Martin" << true
            << head + "1 s, 2 code(s) défaut).\nFichier joint : QEM_X.qemlog\n\nLéa Martin\n";
        QTest::newRow("no code, no name, by hand")
            << "E85" << 0 << "" << false << head + "1 s).\nFichier à joindre : QEM_X.qemlog\n\n";
        QTest::newRow("a %1 in the profile's name stays text")
            << "Essai %1 %3" << 0 << "" << false
            << "Bonjour QEM Zezidevevav,\n\nVoici mon log « Essai %1 %3 » du 05/03/2026 (1 s).\n"
               "Fichier à joindre : QEM_X.qemlog\n\n";
    }
    void mailTexts() {
        QFETCH(QString, profile);
        QFETCH(int, codes);
        QFETCH(QString, customer);
        QFETCH(bool, attached);
        QFETCH(QString, body);
        LogInfo log;
        log.path = QStringLiteral("/data/Logs/QEM_X.qemlog");
        log.date = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
        log.profile = profile;
        log.durationS = 0.6;
        log.dtcCount = codes;
        QCOMPARE(Delivery::mailBody(log, customer, attached), body);
        QCOMPARE(Delivery::mailSubject(log), "Log QEM — " + profile + " — véhicule — 05/03/2026");
        log.vin = QStringLiteral("VF1AAAAA555555555");
        QCOMPARE(Delivery::mailSubject(log), "Log QEM — " + profile + " — VF1AAAAA555555555 — 05/03/2026");
    }

    // xdg-email stays while the mail program it started keeps its window
    // open: past the wait, the file counts as handed over.
    void aMailHelperThatStaysCountsAsAttached() {
        m_desktop->setEmailStay("3");
        Fixture f(m_backend, false, kShop, {2s, 200ms, 2s});
        const DeliveryOutcome outcome = f.deliver();
        QCOMPARE(outcome.result, DeliveryResult::attached);
        QVERIFY(outcome.markedSent);
        QVERIFY(!m_desktop->emailEnded());
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-open")).isEmpty());
        // It ends later on its own; nothing waits for it or kills it.
        QTRY_VERIFY(m_desktop->emailEnded());
    }

    // A log deleted while it was on its way is not brought back as a stray ".info".
    void aLogDeletedOnItsWayIsNotMarked() {
        Fixture f(m_backend, true);
        Fault slow;
        slow.delay = 300ms;
        m_backend.setFault("/rest/v1/rpc/report_diag", slow);
        std::optional<DeliveryOutcome> outcome;
        QCoro::connect(f.delivery->deliverLog(f.log, QString()), f.delivery.get(),
                       [&outcome](DeliveryOutcome done) { outcome = done; });
        QTRY_VERIFY(!m_backend.objects().empty());
        f.logs.deleteLog(f.log);
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(outcome->result, DeliveryResult::cloud);
        QVERIFY(!outcome->markedSent);
        QVERIFY(!QFileInfo::exists(infoPath(f.log)));
        QCOMPARE(f.logs.logs().size(), 1);
    }

    // What is sent is a whole log of the Logs folder: anything else is refused
    // before it is uploaded, announced, mailed or marked sent.
    void onlyWholeLogsOfTheLogsFolderLeave_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        const QString damaged = QStringLiteral("est endommagé ou incomplet : il n'est pas envoyé.");
        const QString foreign = QStringLiteral("n'est pas un log du dossier Logs : il n'est pas envoyé.");
        QTest::newRow("empty") << "empty" << true << damaged;
        QTest::newRow("cut in half") << "half" << true << damaged;
        QTest::newRow("cut in half, by mail") << "half" << false << damaged;
        QTest::newRow("garbage") << "garbage" << true << damaged;
        QTest::newRow("sealed, header only") << "sealed header" << true << damaged;
        QTest::newRow("a link to a log elsewhere") << "link" << true << foreign;
        QTest::newRow("a log outside the Logs folder") << "outside" << true << foreign;
    }
    void onlyWholeLogsOfTheLogsFolderLeave() {
        QFETCH(QString, damage);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        Fixture f(m_backend, signedIn);
        const QByteArray whole = qem_test::readFile(f.log.path);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QFileInfo(f.log.path).fileName());
        LogInfo log = f.log;
        if (damage == u"empty")
            qem_test::writeFile(f.log.path, QByteArray());
        else if (damage == u"half")
            qem_test::writeFile(f.log.path, whole.left(whole.size() / 2));
        else if (damage == u"garbage")
            qem_test::writeFile(f.log.path, QByteArray(4096, 'x'));
        else if (damage == u"sealed header")
            qem_test::writeFile(f.log.path, QByteArray("QEMLOG01\x00\x03qem\x01\x00", 15));
        if (damage == u"link" || damage == u"outside") {
            qem_test::writeFile(outside, whole);
            if (damage == u"link") {
                QVERIFY(QFile::remove(f.log.path));
                QVERIFY(QFile::link(outside, f.log.path));
            } else {
                log.path = outside;
            }
        }
        const QString failure = qem_test::failureOf<AppError>(f.delivery->deliverLog(log, QString()));
        QVERIFY2(failure.startsWith(QFileInfo(f.log.path).fileName()) && failure.endsWith(message),
                 qPrintable(failure));
        QVERIFY(m_backend.objects().empty());
        QVERIFY(diagCalls().empty());
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
        QVERIFY(!f.listedAsSent());
        QVERIFY(!f.delivery->isDelivering(log.path));
        // The log next to it is whole: it goes.
        QCOMPARE(qem_test::await(f.delivery->deliverLog(f.other, QString())).result,
                 signedIn ? DeliveryResult::cloud : DeliveryResult::attached);
    }

    void sealedLogsGoWhenTheirLayoutHolds_data() {
        QTest::addColumn<int>("keep"); // bytes kept of the sealed log; 0: all
        QTest::addColumn<bool>("goes");
        QTest::newRow("whole") << 0 << true;
        QTest::newRow("cut inside the wrapped key") << 200 << false;
        QTest::newRow("cut after the nonce") << 8 + 2 + 3 + 2 + 256 + 12 << false;
    }
    void sealedLogsGoWhenTheirLayoutHolds() {
        QFETCH(int, keep);
        QFETCH(bool, goes);
        Fixture f(m_backend, true);
        qem_test::TestKeyPair pair = qem_test::makeKeyPair(2048, QStringLiteral("qem"));
        f.logs.setKey(pair.key);
        const LogInfo sealed = f.logs.writeLogNow(qem_test::sampleDrive(7));
        QCOMPARE(qem_test::readFile(sealed.path).left(8), QByteArray("QEMLOG01"));
        if (keep > 0)
            qem_test::writeFile(sealed.path, qem_test::readFile(sealed.path).left(keep));
        if (goes) {
            QCOMPARE(qem_test::await(f.delivery->deliverLog(sealed, QString())).result,
                     DeliveryResult::cloud);
            QCOMPARE(m_backend.objects().size(), std::size_t(1));
            return;
        }
        QVERIFY(qem_test::failureOf<AppError>(f.delivery->deliverLog(sealed, QString()))
                    .endsWith(QStringLiteral("est endommagé ou incomplet : il n'est pas envoyé.")));
        QVERIFY(m_backend.objects().empty());
    }

    // The user id comes from the token and becomes the upload's folder: only
    // a UUID is taken.
    void anAccountIdThatIsNotAUuidNeverNamesTheFolder_data() {
        QTest::addColumn<QString>("userId");
        QTest::newRow("climbs out") << "../0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b";
        QTest::newRow("a sub-folder") << "0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b/x";
        QTest::newRow("not an id") << "alice";
    }
    void anAccountIdThatIsNotAUuidNeverNamesTheFolder() {
        QFETCH(QString, userId);
        Fixture f(m_backend, true);
        f.account.userId = userId;
        QCOMPARE(qem_test::failureOf<AppError>(f.delivery->uploadLog(f.log.path)),
                 QStringLiteral("identifiant de compte illisible"));
        QVERIFY(m_backend.requests().empty());
    }

    void withoutShopAddressTheMailHasNoRecipient() {
        Fixture f(m_backend, false, QString());
        QCOMPARE(f.deliver().result, DeliveryResult::attached);
        const auto emails = m_desktop->calls(QStringLiteral("xdg-email"));
        QCOMPARE(emails.size(), 1);
        QCOMPARE(emails[0].last(), QFileInfo(f.log.path).absoluteFilePath());
    }

    void theFileManagerOnTheBusShowsTheFile() {
        qem_test::FakeFileManager fileManager;
        if (!fileManager.start())
            QSKIP("no private session bus (dbus-run-session missing)");
        m_desktop->setMailProgram(QString());
        Fixture f(m_backend, false);
        const DeliveryOutcome outcome = f.deliver();
        QCOMPARE(outcome.result, DeliveryResult::manual);
        QCOMPARE(outcome.fileShown, platform::FileShown::selected);
        // A URI, encoded: the data folder's name has a space.
        const QString uri =
            QUrl::fromLocalFile(QFileInfo(f.log.path).absoluteFilePath()).toString(QUrl::FullyEncoded);
        QVERIFY(uri.contains(QStringLiteral("QEM%20Zezidevevav")));
        QCOMPARE(fileManager.shown, QList<QStringList>{{uri}});
        // The file manager answered: xdg-open had nothing to show.
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-open")).isEmpty());
        QCOMPARE(f.addresses.size(), 1);
    }

    void oneDeliveryOfALogAtATime() {
        Fixture f(m_backend, true);
        Fault slow;
        slow.delay = 300ms;
        m_backend.setFault("/rest/v1/rpc/report_diag", slow);
        QVERIFY(!f.delivery->isDelivering(f.log.path));
        std::optional<DeliveryOutcome> first;
        QCoro::connect(f.delivery->deliverLog(f.log, QString()), f.delivery.get(),
                       [&first](DeliveryOutcome outcome) { first = outcome; });
        QVERIFY(f.delivery->isDelivering(f.log.path));
        QCOMPARE(qem_test::failureOf<DeliveryBusyError>(f.delivery->deliverLog(f.log, QString())),
                 QStringLiteral("Ce log est déjà en cours d'envoi."));
        // Another log goes on its own meanwhile.
        QCOMPARE(qem_test::await(f.delivery->deliverLog(f.other, QString())).result, DeliveryResult::cloud);
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->result, DeliveryResult::cloud);
        QVERIFY(!f.delivery->isDelivering(f.log.path));
        QCOMPARE(diagCalls().size(), std::size_t(2));
        QCOMPARE(f.deliver().result, DeliveryResult::cloud);
    }
};

QEM_TEST_MAIN(TestDelivery)
#include "test_delivery.moc"
