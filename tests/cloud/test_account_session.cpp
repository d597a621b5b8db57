#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/kept_calls.h"
#include "cloud/telemetry.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "hostile_server.h"
#include "secret_scan.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using qem_backend::Fault;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {

const QString kInstallId = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b");
using qem_test::kAlice;
using qem_test::kAlicePassword;
using qem_test::kBob;
using qem_test::kBobPassword;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

ordered_json readJson(const QString& path) {
    return ordered_json::parse(qem_test::readFile(path).toStdString(), nullptr, false);
}

int countRequests(const LocalBackend& backend, const std::string& target) {
    int count = 0;
    for (const auto& request : backend.requests())
        count += request.target == target;
    return count;
}

const std::string kRefreshTarget = "/auth/v1/token?grant_type=refresh_token";

} // namespace

class TestAccountSession : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    std::vector<std::string> m_passwords{kAlicePassword, kBobPassword, "Nouveau-passe1"};
    // gnome-keyring serves the Secret Service in this test's private D-Bus session.
    bool m_keyring = qEnvironmentVariableIsSet("QEM_TEST_KEYRING");
    QDateTime m_now = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123));

    // A session on the local backend, its client and its telemetry; the
    // clock is the test's.
    struct Fixture {
        BackendClient client;
        Telemetry telemetry;
        AccountSession session;
        Fixture(TestAccountSession& test, bool systemStore)
            : client(qem_test::shortBackendOptions()),
              session(client, telemetry, {QString(), [&test] { return test.m_now; }, systemStore}) {
            client.configure(qem_test::cloudConfigOf(test.m_backend), kInstallId);
            client.setAccountTokens(&session);
        }
        explicit Fixture(TestAccountSession& test) : Fixture(test, test.m_keyring) {}
    };

    QString appFolder() const { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    QString sessionFile() const { return appFolder() + QStringLiteral("/session.json"); }
    QString privateFile() const { return appFolder() + QStringLiteral("/session.secret"); }

    std::vector<std::string> secrets() const {
        std::vector<std::string> all = m_backend.secrets();
        all.insert(all.end(), m_passwords.begin(), m_passwords.end());
        return all;
    }

private slots:
    void initTestCase() {
        qem_test::LogCapture::start();
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, kAlicePassword, "Alice Martin", "0600000000", true, true});
        m_backend.addUser({{}, kBob, kBobPassword, "", "", false, true});
        qInfo("refresh token kept by %s",
              m_keyring ? "the Secret Service (gnome-keyring on a private D-Bus session)"
                        : "the private 0600 file: no Secret Service can run here");
    }

    void init() {
        QDir(appFolder()).removeRecursively();
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_backend.clearFaults();
        m_backend.clearRequests();
        m_backend.setRefusing(false);
        m_backend.withState([](qem_backend::State& s) { s.confirmSignups = false; });
        m_now = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123));
    }

    // No token in clear anywhere in the home, the private file aside (that is
    // its purpose), nor in a log line.
    void cleanup() {
        const QByteArray privateBytes = qem_test::readFile(privateFile());
        QFile::remove(privateFile());
        const QStringList leaks = qem_test::secretLeaks(qEnvironmentVariable("HOME"), secrets());
        qem_test::LogCapture::clear();
        if (!privateBytes.isEmpty())
            qem_test::writeFile(privateFile(), privateBytes);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u' ')));
    }

    // --- Signing in

    void signInSetsTheAccountAndSavesTheSessionWithoutTheToken() {
        Fixture f(*this);
        qem_test::await(f.session.signIn(q(kAlice), q(kAlicePassword)));
        QVERIFY(f.session.account());
        QCOMPARE(f.session.account()->email, q(kAlice));
        QCOMPARE(f.session.account()->name, QStringLiteral("Alice Martin"));
        QVERIFY(f.session.account()->isAdmin);
        QVERIFY(f.client.isUsable());

        const ordered_json saved = readJson(sessionFile());
        QCOMPARE(QString::fromStdString(saved["verifiedAt"].get<std::string>()),
                 QStringLiteral("2025-03-07T14:05:09.123"));
        QVERIFY(saved["account"]["email"] == kAlice);
        QVERIFY(saved["account"]["isAdmin"] == true);
        QVERIFY(saved["refresh"].is_object());
        QVERIFY(saved["refresh"]["store"] == (m_keyring ? "secretService" : "file"));
        QCOMPARE(QFileInfo::exists(privateFile()), !m_keyring);
    }

    void signInFailures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("noProfile");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password fr")
            << "fr"
            << "wrong-pass" << false << false << "E-mail ou mot de passe incorrect.";
        QTest::newRow("wrong password en")
            << "en"
            << "wrong-pass" << false << false << "Incorrect e-mail or password.";
        QTest::newRow("offline fr") << "fr" << q(kAlicePassword) << true << false
                                    << "Pas de connexion Internet.";
        QTest::newRow("offline en") << "en" << q(kAlicePassword) << true << false
                                    << "No Internet connection.";
        QTest::newRow("no profile fr") << "fr" << q(kAlicePassword) << false << true << "Profil introuvable.";
        QTest::newRow("no profile en") << "en" << q(kAlicePassword) << false << true << "Profile not found.";
    }
    void signInFailures() {
        QFETCH(QString, language);
        QFETCH(QString, password);
        QFETCH(bool, offline);
        QFETCH(bool, noProfile);
        QFETCH(QString, message);
        applyLanguage(language);
        Fixture f(*this);
        m_backend.setRefusing(offline);
        if (noProfile)
            m_backend.setFault("/rest/v1/profiles", Fault::answer(200, "[]"));
        QCOMPARE(qem_test::failureOf<BackendError>(f.session.signIn(q(kAlice), password)), message);
        QVERIFY(!f.session.account());
        QVERIFY(!f.client.isUsable());
        QVERIFY(!QFileInfo::exists(sessionFile()));
    }

    // A profile row nested too deep for the JSON reader is no profile row.
    void aProfileRowNestedTooDeepIsNoProfile() {
        Fixture f(*this);
        m_backend.setFault("/rest/v1/profiles",
                           Fault::answer(200, "[{\"id\":\"x\",\"name\":" + std::string(60000, '[') +
                                                  std::string(60000, ']') + "}]"));
        QCOMPARE(qem_test::failureOf<BackendError>(f.session.signIn(q(kAlice), q(kAlicePassword))),
                 QStringLiteral("Profil introuvable."));
        QVERIFY(!f.session.account());
    }

    // A sign-in whose server sends a byte now and then fails at the request's
    // whole limit with the time-out message, instead of never returning.
    void signInOnATricklingServerEndsWithTheTimeOut_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("fr") << "fr"
                            << "Le serveur ne répond pas (délai dépassé).";
        QTest::newRow("en") << "en"
                            << "The server did not answer in time.";
    }
    void signInOnATricklingServerEndsWithTheTimeOut() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        applyLanguage(language);
        qem_backend::HostileServer server(qem_backend::HostileServer::Manner::trickle, 20ms);
        QVERIFY(server.start());
        BackendClient::Options options;
        const HttpLimits limits{1500ms, 1500ms, 600ms};
        options.timings = BackendTimings{limits, limits, limits, limits, limits, limits};
        BackendClient client(options);
        Telemetry telemetry;
        AccountSession session(client, telemetry, {QString(), [this] { return m_now; }, false});
        client.configure(CloudConfig{q(server.url()), QStringLiteral("key"), {}}, kInstallId);
        client.setAccountTokens(&session);
        QCOMPARE(qem_test::failureOf<BackendError>(session.signIn(q(kAlice), q(kAlicePassword))), message);
        QVERIFY(server.hostileRequests() >= 1);
        QVERIFY(!session.account());
        QVERIFY(!QFileInfo::exists(sessionFile()));
    }

    // --- Tokens

    void tokenReplyKeepsTheRefreshTokenAndDefaultsTheLifetime() {
        Fixture f(*this);
        qem_test::await(f.session.signIn(q(kAlice), q(kAlicePassword)));
        m_backend.clearRequests();
        f.session.applyTokenReply({{"access_token", m_backend.signIn(kAlice).access}});
        // 3600 s less a minute: still valid at 59 minutes, refreshed after.
        m_now = m_now.addSecs(3540);
        QVERIFY(qem_test::await(f.session.validAccessToken()));
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 0);
        m_now = m_now.addSecs(1);
        QVERIFY(qem_test::await(f.session.validAccessToken()));
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 1);
        // The refresh token of the sign-in was kept: its refresh succeeded.
        QVERIFY(f.session.account());
    }

    void validAccessTokenWithoutAccountSendsNothing() {
        Fixture f(*this);
        QVERIFY(!qem_test::await(f.session.validAccessToken()));
        QVERIFY(m_backend.requests().empty());
    }

    void concurrentCallersShareOneRefresh() {
        Fixture f(*this);
        qem_test::await(f.session.signIn(q(kAlice), q(kAlicePassword)));
        m_now = m_now.addSecs(3600);
        m_backend.clearRequests();
        // The refresh takes a while, so every caller arrives while it runs.
        m_backend.setFault("/auth/v1/token", Fault{0, {}, "application/json", 200ms});
        std::vector<std::optional<QString>> tokens(3);
        std::vector<qem_test::Started> callers;
        for (int i = 0; i < 3; ++i)
            callers.emplace_back([](AccountSession* session, std::optional<QString>* out) -> QCoro::Task<> {
                *out = co_await session->validAccessToken();
            }(&f.session, &tokens[i]));
        QTRY_VERIFY(std::all_of(callers.begin(), callers.end(), [](const auto& c) { return c.done(); }));
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 1);
        QVERIFY(tokens[0] && !tokens[0]->isEmpty());
        QCOMPARE(tokens[1], tokens[0]);
        QCOMPARE(tokens[2], tokens[0]);
        // The session saved the one fresh token: a later start restores with it.
        Fixture next(*this);
        QVERIFY(qem_test::await(next.session.restoreSession()));
    }

    void refreshAnsweredAfterSignOutIsDropped() {
        Fixture f(*this);
        qem_test::await(f.session.signIn(q(kAlice), q(kAlicePassword)));
        m_now = m_now.addSecs(3600);
        m_backend.setFault("/auth/v1/token", Fault{0, {}, "application/json", 300ms});
        std::optional<QString> token = QStringLiteral("unset");
        qem_test::Started refresh([](AccountSession* session, std::optional<QString>* out) -> QCoro::Task<> {
            *out = co_await session->validAccessToken();
        }(&f.session, &token));
        qem_test::await(f.session.signOut());
        QTRY_VERIFY(refresh.done());
        QVERIFY(!token);
        QVERIFY(!f.session.account());
        QVERIFY(!QFileInfo::exists(sessionFile()));
        QVERIFY(!QFileInfo::exists(privateFile()));
    }

    // --- Two programs, one account: the window and qem_diag share session.json

    void aRefusedRefreshTakesTheTokenAnotherProgramSaved_data() {
        QTest::addColumn<bool>("otherRefreshed");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<bool>("stillSignedIn");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("qem_diag refreshed meanwhile") << true << false << true << 2;
        QTest::newRow("the token was revoked") << false << true << false << 1;
        QTest::newRow("qem_diag refreshed, then every token was revoked") << true << true << false << 2;
    }

    void aRefusedRefreshTakesTheTokenAnotherProgramSaved() {
        QFETCH(bool, otherRefreshed);
        QFETCH(bool, revoked);
        QFETCH(bool, stillSignedIn);
        QFETCH(int, refreshes);
        Fixture window(*this);
        qem_test::await(window.session.signIn(q(kAlice), q(kAlicePassword)));
        if (otherRefreshed) {
            // Spends the window's refresh token and saves the next one.
            Fixture diag(*this);
            QVERIFY(qem_test::await(diag.session.restoreSession()));
        }
        if (revoked)
            m_backend.withState([](qem_backend::State& s) { s.refreshTokens.clear(); });
        m_now = m_now.addSecs(3600);
        m_backend.clearRequests();
        QSignalSpy changed(&window.session, &AccountSession::changed);

        const std::optional<QString> token = qem_test::await(window.session.validAccessToken());
        QCOMPARE(countRequests(m_backend, kRefreshTarget), refreshes);
        QCOMPARE(token.has_value(), stillSignedIn);
        QCOMPARE(window.session.isSignedIn(), stillSignedIn);
        QCOMPARE(window.session.endedNotice().has_value(), !stillSignedIn);
        if (!stillSignedIn) {
            QVERIFY(changed.count() >= 1);
            QVERIFY(window.session.endedNotice()->contains("reconnectez-vous"));
            // Nothing more is tried with the refused token.
            QVERIFY(!qem_test::await(window.session.validAccessToken()));
            QCOMPARE(countRequests(m_backend, kRefreshTarget), refreshes);
            return;
        }
        // What the window saved is live: the next start of either program restores with it.
        m_backend.clearRequests();
        Fixture next(*this);
        QVERIFY(qem_test::await(next.session.restoreSession()));
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 1);
    }

    // The window writes session.json (its profile checked again) after
    // qem_diag saved a newer token: the newer one stays.
    void aWriteKeepsTheNewerTokenAnotherProgramSaved() {
        Fixture window(*this);
        qem_test::await(window.session.signIn(q(kAlice), q(kAlicePassword)));
        {
            Fixture diag(*this);
            QVERIFY(qem_test::await(diag.session.restoreSession()));
        }
        qem_test::await(window.session.fetchProfile());
        m_backend.clearRequests();
        Fixture next(*this);
        QVERIFY(qem_test::await(next.session.restoreSession()));
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 1);
        // And the window, whose own token was spent, goes on with that one too.
        m_now = m_now.addSecs(3600);
        QVERIFY(qem_test::await(window.session.validAccessToken()));
        QVERIFY(window.session.isSignedIn());
    }

    // --- Restoring at start

    void restoreSignsTheSavedAccountInAgain() {
        {
            Fixture first(*this);
            qem_test::await(first.session.signIn(q(kAlice), q(kAlicePassword)));
        }
        m_backend.clearRequests();
        m_now = m_now.addDays(3);
        Fixture f(*this);
        QVERIFY(qem_test::await(f.session.restoreSession()));
        QCOMPARE(f.session.account()->email, q(kAlice));
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 1);
        QVERIFY(f.client.isUsable());
        QCOMPARE(QString::fromStdString(readJson(sessionFile())["verifiedAt"].get<std::string>()),
                 QStringLiteral("2025-03-10T14:05:09.123"));
    }

    void restoreWithARevokedRefreshTokenSignsOut() {
        {
            Fixture first(*this);
            qem_test::await(first.session.signIn(q(kAlice), q(kAlicePassword)));
        }
        m_backend.withState([](qem_backend::State& s) { s.refreshTokens.clear(); });
        Fixture f(*this);
        QVERIFY(!qem_test::await(f.session.restoreSession()));
        QVERIFY(!f.session.account());
        QVERIFY(!f.client.isUsable());
    }

    void restoreWithoutAccountSendsNothing() {
        qem_test::writeFile(sessionFile(), R"({"refresh":"abcdefgh","verifiedAt":null,"account":null})");
        Fixture f(*this);
        QVERIFY(!qem_test::await(f.session.restoreSession()));
        QVERIFY(m_backend.requests().empty());
    }

    void restoreOfflineWithinThirtyDays_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("elapsedS");
        QTest::addColumn<bool>("restored");
        const qint64 day = 86400;
        QTest::newRow("30 days 23 h fr") << "fr" << 30 * day + 23 * 3600 << true;
        QTest::newRow("30 days 23 h en") << "en" << 30 * day + 23 * 3600 << true;
        QTest::newRow("31 days fr") << "fr" << 31 * day << false;
        QTest::newRow("31 days en") << "en" << 31 * day << false;
    }
    void restoreOfflineWithinThirtyDays() {
        QFETCH(QString, language);
        QFETCH(qint64, elapsedS);
        QFETCH(bool, restored);
        {
            Fixture first(*this);
            qem_test::await(first.session.signIn(q(kAlice), q(kAlicePassword)));
        }
        applyLanguage(language);
        m_now = m_now.addSecs(elapsedS);
        m_backend.setRefusing(true);
        Fixture f(*this);
        QCOMPARE(qem_test::await(f.session.restoreSession()), restored);
        QCOMPARE(f.session.account().has_value(), restored);
        // Signed in without a token: calls made now are kept for later.
        QCOMPARE(f.client.isUsable(), restored);
    }

    void plainRefreshTokenOfAnOlderFileIsMovedToTheStore() {
        const qem_backend::Tokens tokens = m_backend.signIn(kBob);
        const QString bobId = *userIdFromToken(q(tokens.access));
        qem_test::writeFile(
            sessionFile(),
            QByteArray::fromStdString(ordered_json{
                {"refresh", tokens.refresh},
                {"verifiedAt", "2025-03-01T10:00:00.5"},
                {"account", {{"userId", utf8(bobId)}, {"email", kBob}, {"name", ""}, {"isAdmin", false}}}}
                                          .dump()));
        // Offline: the token is moved before any request succeeds.
        m_backend.setRefusing(true);
        Fixture f(*this);
        QVERIFY(qem_test::await(f.session.restoreSession()));
        QVERIFY(!qem_test::readFile(sessionFile()).contains(QByteArray::fromStdString(tokens.refresh)));
        QVERIFY(readJson(sessionFile())["refresh"].is_object());
        m_backend.setRefusing(false);
        QVERIFY(qem_test::await(f.session.validAccessToken()));
    }

    void twoStartupSequencesShareOneRestore() {
        {
            Fixture first(*this);
            qem_test::await(first.session.signIn(q(kAlice), q(kAlicePassword)));
        }
        m_backend.clearRequests();
        m_backend.setFault("/auth/v1/token", Fault{0, {}, "application/json", 200ms});
        Fixture f(*this);
        bool one = false, two = false;
        auto restore = [](AccountSession* session, bool* out) -> QCoro::Task<> {
            *out = co_await session->restoreSession();
        };
        qem_test::Started a(restore(&f.session, &one));
        qem_test::Started b(restore(&f.session, &two));
        QTRY_VERIFY(a.done() && b.done());
        QVERIFY(one && two);
        QCOMPARE(countRequests(m_backend, kRefreshTarget), 1);
    }

    void protectedFileIsPrivate() {
        Fixture f(*this, false);
        qem_test::await(f.session.signIn(q(kBob), q(kBobPassword)));
        QVERIFY(QFileInfo::exists(privateFile()));
        QCOMPARE(QFileInfo(privateFile()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!qem_test::readFile(sessionFile()).contains(qem_test::readFile(privateFile())));
        Fixture next(*this, false);
        QVERIFY(qem_test::await(next.session.restoreSession()));
    }

    // --- Creating an account

    void signUp_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("language");
        QTest::newRow("signed in at once") << false << "fr";
        QTest::newRow("confirmation e-mail") << true << "en";
    }
    void signUp() {
        QFETCH(bool, confirm);
        QFETCH(QString, language);
        applyLanguage(language);
        m_backend.withState([confirm](qem_backend::State& s) { s.confirmSignups = confirm; });
        const std::string email = "new-" + std::to_string(confirm) + "@qem.test";
        Fixture f(*this);
        QCOMPARE(qem_test::await(f.session.signUp(q(email), QStringLiteral("Nouveau-passe1"),
                                                  QStringLiteral("Nina Rey"), QStringLiteral("0611"))),
                 confirm);
        QCOMPARE(f.session.account().has_value(), !confirm);
        QCOMPARE(QFileInfo::exists(sessionFile()), !confirm);
        const auto sent = m_backend.requests().front();
        QCOMPARE(sent.target, std::string("/auth/v1/signup"));
        const ordered_json data = ordered_json::parse(sent.body)["data"];
        QVERIFY(data["name"] == "Nina Rey");
        QVERIFY(data["phone"] == "0611");
        QVERIFY(data["lang"] == utf8(language));
        QVERIFY(data["consent_at"] ==
                "2025-03-07T" + utf8(m_now.toUTC().toString(QStringLiteral("HH:mm:ss.zzz"))) + "Z");
        if (!confirm)
            QCOMPARE(f.session.account()->name, QStringLiteral("Nina Rey"));
    }

    // --- Recovery

    void recoveryCodeChangesThePasswordAndSignsIn() {
        const std::string email = "carol@qem.test";
        m_backend.addUser({{}, email, "Carol-old-1", "Carol", "", false, true});
        m_passwords.push_back("Carol-old-1");
        Fixture f(*this);
        qem_test::await(f.session.requestPasswordCode(q(email)));
        const std::optional<std::string> code = m_backend.recoveryCode(email);
        QVERIFY(code);
        qem_test::await(f.session.resetPassword(q(email), q(*code), QStringLiteral("Nouveau-passe1")));
        QCOMPARE(f.session.account()->email, q(email));
        const auto put = m_backend.requests();
        QVERIFY(std::any_of(put.begin(), put.end(), [](const auto& r) { return r.method == "PUT"; }));
        Fixture other(*this);
        qem_test::await(other.session.signIn(q(email), QStringLiteral("Nouveau-passe1")));
    }

    void resetPasswordFailures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("emptyVerifyReply");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong code fr") << "fr" << false << "Code invalide ou expiré.";
        QTest::newRow("wrong code en") << "en" << false << "Invalid or expired code.";
        QTest::newRow("reply without token en") << "en" << true << "Invalid or expired code.";
    }
    void resetPasswordFailures() {
        QFETCH(QString, language);
        QFETCH(bool, emptyVerifyReply);
        QFETCH(QString, message);
        applyLanguage(language);
        Fixture f(*this);
        qem_test::await(f.session.requestPasswordCode(q(kBob)));
        if (emptyVerifyReply)
            m_backend.setFault("/auth/v1/verify", Fault::answer(200, "{}"));
        QCOMPARE(qem_test::failureOf<AuthError>(f.session.resetPassword(q(kBob), QStringLiteral("000000x"),
                                                                        QStringLiteral("Nouveau-passe1"))),
                 message);
        for (const auto& request : m_backend.requests())
            QVERIFY(request.method != "PUT");
        QVERIFY(!f.session.account());
    }

    // --- Signing out

    void signOut_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("backend reached") << false;
        QTest::newRow("network down") << true;
    }
    void signOut() {
        QFETCH(bool, offline);
        Fixture f(*this);
        qem_test::await(f.session.signIn(q(kAlice), q(kAlicePassword)));
        m_backend.clearRequests();
        m_backend.setRefusing(offline);
        qem_test::await(f.session.signOut());
        if (!offline) {
            const auto sent = m_backend.requests();
            QCOMPARE(sent.size(), std::size_t(1));
            QCOMPARE(sent.front().target, std::string("/auth/v1/logout"));
            QVERIFY(sent.front().authorization != "Bearer " + m_backend.anonKey());
        }
        QVERIFY(!f.session.account());
        QVERIFY(!f.client.isUsable());
        QVERIFY(!QFileInfo::exists(sessionFile()));
        QVERIFY(!QFileInfo::exists(privateFile()));
        m_backend.setRefusing(false);
        Fixture next(*this);
        QVERIFY(!qem_test::await(next.session.restoreSession()));
    }

    void signOutWithoutTokenSendsNothingButDeletesTheFile() {
        {
            Fixture first(*this);
            qem_test::await(first.session.signIn(q(kAlice), q(kAlicePassword)));
        }
        m_backend.setRefusing(true);
        Fixture f(*this);
        QVERIFY(qem_test::await(f.session.restoreSession()));
        m_backend.setRefusing(false);
        m_backend.clearRequests();
        qem_test::await(f.session.signOut());
        QVERIFY(m_backend.requests().empty());
        QVERIFY(!QFileInfo::exists(sessionFile()));
    }

    // --- After a sign-in

    void onSignedInLogsTheAccountReportsTheInstallAndReplaysKeptCalls() {
        Fixture f(*this);
        qem_test::await(f.session.signIn(q(kAlice), q(kAlicePassword)));
        // A call kept while offline waits in Envois.
        m_backend.setRefusing(true);
        qem_test::await(f.client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}}));
        m_backend.setRefusing(false);
        QCOMPARE(KeptCalls::files().size(), 1);
        const int before = int(m_backend.rpcCalls().size());
        QSignalSpy signedIn(&f.session, &AccountSession::signedIn);
        f.session.onSignedIn();
        QCOMPARE(signedIn.count(), 1);
        QVERIFY(f.telemetry.queuedEvents().back()["event"] == "session_compte");
        QVERIFY(f.telemetry.queuedEvents().back()["data"]["email"] == kAlice);
        QTRY_COMPARE(int(m_backend.rpcCalls().size()), before + 2);
        const auto calls = m_backend.rpcCalls();
        QCOMPARE(calls[before].fn, std::string("report_install"));
        QVERIFY(!calls[before].body["p"]["os"].get<std::string>().empty());
        QCOMPARE(calls[before + 1].fn, std::string("report_dtc"));
        QTRY_COMPARE(KeptCalls::files().size(), 0);
    }

    void destroyedWhileSigningInDoesNotCrash() {
        auto f = std::make_unique<Fixture>(*this);
        m_backend.setFault("/auth/v1/token", Fault{0, {}, "application/json", 200ms});
        qem_test::Started signIn(f->session.signIn(q(kAlice), q(kAlicePassword)));
        QTest::qWait(50);
        f.reset();
        QTRY_VERIFY(signIn.done());
        QVERIFY(!signIn.failure().isEmpty());
    }
};

QEM_TEST_MAIN(TestAccountSession)
#include "test_account_session.moc"
