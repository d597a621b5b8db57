#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "core/error_journal.h"
#include "core/journals.h"
#include "core/texts.h"
#include "secret_scan.h"
#include "shell/app_controller.h"
#include "test_files.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

using qem_backend::Fault;
using qem_backend::LocalBackend;
using qem_backend::Reply;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(qem_backend::Fault)
Q_DECLARE_METATYPE(BackendFailure)

namespace {

const QString kInstallId = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b");
using qem_test::kAlice;
using qem_test::kAlicePassword;

// How a task failed; `failed` is false when it did not.
struct Caught {
    bool failed = false;
    BackendFailure kind = BackendFailure::http;
    QString message;
    int status = 0;
    QString type;
};

template <typename T> Caught caught(QCoro::Task<T> task) {
    try {
        qem_test::await(std::move(task));
    } catch (const AuthError& e) {
        return Caught{true, e.kind(), e.message(), e.status(), QStringLiteral("AuthError")};
    } catch (const NetworkError& e) {
        return Caught{true, e.kind(), e.message(), e.status(), QStringLiteral("NetworkError")};
    } catch (const BackendError& e) {
        return Caught{true, e.kind(), e.message(), e.status(), QStringLiteral("BackendError")};
    }
    return Caught{};
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

qem_backend::json parsed(const std::string& body) {
    return qem_backend::json::parse(body);
}

bool noEnvoisFolder() {
    return !QFileInfo::exists(qem_test::dataFilePath(QStringLiteral("Envois")));
}

} // namespace

class TestBackendClient : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    std::vector<std::string> m_passwords{kAlicePassword};
    QString m_aliceId;

    // A client configured for the local backend, signed in as Alice.
    struct Signed {
        qem_test::TestAccount account;
        BackendClient client;
        explicit Signed(TestBackendClient& test,
                        BackendClient::Options options = qem_test::shortBackendOptions(1500ms, 600ms))
            : client(std::move(options)) {
            client.configure(qem_test::cloudConfigOf(test.m_backend), kInstallId);
            account.signIn(test.m_backend, kAlice);
            client.setAccountTokens(&account);
        }
    };

private slots:
    void initTestCase() {
        qem_test::LogCapture::start();
        QVERIFY(m_backend.start());
        m_aliceId = q(m_backend.addUser({{}, kAlice, kAlicePassword, "Alice", "0600000000", false, true}));
    }

    void init() {
        finishErrorJournal();
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        qunsetenv(kCloudJsonVariable);
        m_backend.clearFaults();
        m_backend.clearRequests();
    }

    void cleanup() {
        std::vector<std::string> secrets = m_backend.secrets();
        secrets.insert(secrets.end(), m_passwords.begin(), m_passwords.end());
        const QStringList leaks = qem_test::secretLeaks(qEnvironmentVariable("HOME"), secrets);
        qem_test::LogCapture::clear();
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u' ')));
    }

    // --- Request forms

    void authRequestsCarryTheKeyAndTheGivenBearer() {
        Signed s(*this);
        const ordered_json reply = qem_test::await(s.client.authRequest(
            QStringLiteral("token?grant_type=password"), {{"email", kAlice}, {"password", kAlicePassword}}));
        QVERIFY(reply.contains("access_token"));
        auto sent = m_backend.requests().back();
        QCOMPARE(sent.method, std::string("POST"));
        QCOMPARE(sent.target, std::string("/auth/v1/token?grant_type=password"));
        QCOMPARE(sent.apikey, m_backend.anonKey());
        QCOMPARE(sent.authorization, "Bearer " + m_backend.anonKey());
        QCOMPARE(sent.contentType, std::string("application/json"));
        QCOMPARE(parsed(sent.body).dump(),
                 (qem_backend::json{{"email", kAlice}, {"password", kAlicePassword}}).dump());

        // The password change: PUT with the user's token.
        const std::string bob = "bob@qem.test";
        m_backend.addUser({{}, bob, "Bob-old-passw0rd", "Bob", "", false, true});
        m_passwords.push_back("Bob-old-passw0rd");
        m_passwords.push_back("Bob-new-passw0rd");
        const QString token = q(m_backend.signIn(bob).access);
        qem_test::await(
            s.client.authRequest(QStringLiteral("user"), {{"password", "Bob-new-passw0rd"}}, token, "PUT"));
        sent = m_backend.requests().back();
        QCOMPARE(sent.method, std::string("PUT"));
        QCOMPARE(sent.target, std::string("/auth/v1/user"));
        QCOMPARE(sent.authorization, "Bearer " + token.toStdString());
        QCOMPARE(sent.apikey, m_backend.anonKey());
    }

    void authorizedSendPostsTheBytesWithTheUsersToken() {
        Signed s(*this);
        const QByteArray bytes("\x00\x01\xff log", 7);
        const QString path = QStringLiteral("/storage/v1/object/logs/%1/log_1.qemlog").arg(m_aliceId);
        const auto reply = qem_test::await(
            s.client.authorizedSend(path, bytes, QByteArrayLiteral("application/octet-stream")));
        QVERIFY(reply);
        QCOMPARE((*reply)["Key"].get<std::string>(), "logs/" + m_aliceId.toStdString() + "/log_1.qemlog");
        const auto sent = m_backend.requests().back();
        QCOMPARE(sent.method, std::string("POST"));
        QCOMPARE(q(sent.target), path);
        QCOMPARE(sent.apikey, m_backend.anonKey());
        QCOMPARE(q(*sent.authorization), QString(QStringLiteral("Bearer ") + *s.account.token));
        QCOMPARE(sent.contentType, std::string("application/octet-stream"));
        QCOMPARE(QByteArray::fromStdString(m_backend.objects().back().bytes), bytes);
    }

    void rpcBodyIsPWithTheFourMembersOverwritingTheCallers() {
        Signed s(*this);
        const auto reply =
            qem_test::await(s.client.callRpc(QStringLiteral("report_install"), {{"request_id", "caller's"},
                                                                                {"os", "Debian 12"},
                                                                                {"install_id", "caller's"},
                                                                                {"app_version", "9.9"},
                                                                                {"platform", "mac"}}));
        QVERIFY(!reply); // the procedure answers nothing
        const auto call = m_backend.rpcCalls().back();
        QCOMPARE(call.fn, std::string("report_install"));
        QCOMPARE(call.user, m_aliceId.toStdString());
        // A fresh random id for each call, last.
        const std::string requestId = call.body["p"].value("request_id", "");
        QCOMPARE(QUuid::fromString(QString::fromStdString(requestId)).version(), QUuid::Random);
        const qem_backend::json expected = {{"p",
                                             {{"os", "Debian 12"},
                                              {"install_id", kInstallId.toStdString()},
                                              {"app_version", "1.0.0"},
                                              {"platform", "pc"},
                                              {"request_id", requestId}}}};
        QCOMPARE(call.body.dump(), expected.dump());
        qem_test::await(s.client.callRpc(QStringLiteral("report_install"), {{"os", "Debian 12"}}));
        QVERIFY(m_backend.rpcCalls().back().body["p"]["request_id"] != requestId);
        const auto sent = m_backend.requests().back();
        QCOMPARE(sent.target, std::string("/rest/v1/rpc/report_install"));
        QCOMPARE(q(*sent.authorization), QString(QStringLiteral("Bearer ") + *s.account.token));
        QCOMPARE(sent.contentType, std::string("application/json"));

        // A procedure that answers gives its reply; the strict form gives the same.
        m_backend.setRpcReply("my_log_profiles", Reply::json(200, {{{"id", "e85"}}}));
        QCOMPARE(
            qem_test::await(s.client.callRpc(QStringLiteral("my_log_profiles"), {{"vin", "VF1"}}))->dump(),
            std::string(R"([{"id":"e85"}])"));
        QCOMPARE(qem_test::await(s.client.callRpcStrict(QStringLiteral("my_log_profiles"), {{"vin", "VF1"}}))
                     ->dump(),
                 std::string(R"([{"id":"e85"}])"));
    }

    void readsCarryTheirFiltersAndBearers() {
        Signed s(*this);
        m_backend.setAppVersions(qem_backend::json::array({{{"platform", "pc"}, {"latest", "1.0.0"}}}));
        m_backend.setPublicDocument("vpic.json", Reply::json(200, {{"Results", qem_backend::json::array()}}));

        const auto row = qem_test::await(s.client.fetchProfile(*s.account.token));
        QVERIFY(row);
        QCOMPARE((*row)["email"].get<std::string>(), kAlice);
        auto sent = m_backend.requests().back();
        QCOMPARE(sent.method, std::string("GET"));
        QCOMPARE(q(sent.target), QStringLiteral("/rest/v1/profiles?id=eq.%1&select=*").arg(m_aliceId));
        QCOMPARE(q(*sent.authorization), QString(QStringLiteral("Bearer ") + *s.account.token));
        QCOMPARE(sent.apikey, m_backend.anonKey());

        QVERIFY(qem_test::await(s.client.fetchAppVersion()));
        sent = m_backend.requests().back();
        QCOMPARE(sent.target, std::string("/rest/v1/app_versions?platform=eq.pc&select=*"));
        QCOMPARE(sent.authorization, "Bearer " + m_backend.anonKey());
        QCOMPARE(sent.apikey, m_backend.anonKey());

        QVERIFY(qem_test::await(s.client.checkHealth()));
        sent = m_backend.requests().back();
        QCOMPARE(sent.target, std::string("/auth/v1/health"));
        QCOMPARE(sent.apikey, m_backend.anonKey());
        QVERIFY(!sent.authorization);

        const ordered_json document = qem_test::await(
            s.client.fetchPublicJson(q(m_backend.url()) + QStringLiteral("/public/vpic.json")));
        QCOMPARE(document.dump(), std::string(R"({"Results":[]})"));
        sent = m_backend.requests().back();
        QCOMPARE(sent.target, std::string("/public/vpic.json"));
        QVERIFY(!sent.apikey);
        QVERIFY(!sent.authorization);
    }

    // --- Error texts

    void authErrorsInBothLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        struct Row {
            const char* name;
            int status;
            const char* body;
            QString fr;
            QString en;
        };
        const Row rows[] = {
            {"invalid login, any case", 400,
             R"({"error":"invalid_grant","error_description":"Invalid LOGIN credentials"})",
             "E-mail ou mot de passe incorrect.", "Incorrect e-mail or password."},
            {"not confirmed", 400, R"({"error_description":"Email not confirmed"})",
             "Adresse e-mail pas encore confirmée : cliquez sur le lien reçu par mail.",
             "E-mail address not confirmed yet: click the link received by e-mail."},
            {"already registered", 422, R"({"msg":"User already registered"})",
             "Un compte existe déjà avec cet e-mail.", "An account already exists with this e-mail."},
            {"already been registered", 422, R"({"msg":"A user has already been registered with it"})",
             "Un compte existe déjà avec cet e-mail.", "An account already exists with this e-mail."},
            {"password and 6", 422, R"({"msg":"Password should be at least 6 characters"})",
             "Le mot de passe doit faire au moins 6 caractères.",
             "The password must be at least 6 characters long."},
            {"rate limit", 429, R"({"msg":"Email rate limit exceeded"})",
             "Trop de tentatives : réessayez dans quelques minutes.",
             "Too many attempts: try again in a few minutes."},
            {"expired", 403, R"({"msg":"Token has expired or is invalid"})", "Code invalide ou expiré.",
             "Invalid or expired code."},
            {"invalid and otp", 403, R"({"message":"Invalid OTP given"})", "Code invalide ou expiré.",
             "Invalid or expired code."},
            {"same password", 422, R"({"msg":"New password must not be the same as the old password"})",
             "Le nouveau mot de passe doit être différent de l'ancien.",
             "The new password must be different from the old one."},
            {"unknown text as it came", 400, R"({"message":"Quota Dépassé pour ce compte"})",
             "Quota Dépassé pour ce compte", "Quota Dépassé pour ce compte"},
            {"empty body", 500, "", "Erreur du serveur.", "Server error."},
            {"no known member", 500, R"({"code":500})", "Erreur du serveur.", "Server error."},
            {"msg before error", 400, R"({"error":"invalid_grant","msg":"Email not confirmed"})",
             "Adresse e-mail pas encore confirmée : cliquez sur le lien reçu par mail.",
             "E-mail address not confirmed yet: click the link received by e-mail."},
            {"error_description first", 400, R"({"msg":"invalid login","error_description":"Compte bloqué"})",
             "Compte bloqué", "Compte bloqué"},
            {"html page read as text", 502,
             "<html><head><title>502</title></head><body><h1>Bad Gateway</h1></body></html>", "Bad Gateway",
             "Bad Gateway"},
            {"html page mapped", 429, "<html><body><p>Rate limit reached</p></body></html>",
             "Trop de tentatives : réessayez dans quelques minutes.",
             "Too many attempts: try again in a few minutes."},
            {"json list as text", 400, R"(["invalid login"])", "E-mail ou mot de passe incorrect.",
             "Incorrect e-mail or password."},
        };
        for (const Row& row : rows) {
            QTest::addRow("%s, fr", row.name) << "fr" << row.status << QByteArray(row.body) << row.fr;
            QTest::addRow("%s, en", row.name) << "en" << row.status << QByteArray(row.body) << row.en;
        }
    }
    void authErrorsInBothLanguages() {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        applyLanguage(language);
        m_backend.setFault("/auth/v1/token",
                           Fault::answer(status, body.toStdString(),
                                         body.startsWith('<') ? "text/html" : "application/json"));
        Signed s(*this);
        const auto failure = caught(s.client.authRequest(QStringLiteral("token?grant_type=password"),
                                                         {{"email", kAlice}, {"password", "x"}}));
        QVERIFY(failure.failed);
        QCOMPARE(failure.type, QStringLiteral("AuthError"));
        QCOMPARE(failure.kind, BackendFailure::http);
        QCOMPARE(failure.status, status);
        QCOMPARE(failure.message, message);
    }

    void theBackendsOwnRefusalsAreMapped() {
        Signed s(*this);
        applyLanguage(QStringLiteral("en"));
        m_passwords.push_back("wrong-passw0rd");
        auto failure = caught(s.client.authRequest(QStringLiteral("token?grant_type=password"),
                                                   {{"email", kAlice}, {"password", "wrong-passw0rd"}}));
        QCOMPARE(failure.message, QStringLiteral("Incorrect e-mail or password."));
        failure = caught(s.client.authRequest(
            QStringLiteral("signup"), {{"email", "carol@qem.test"}, {"password", "12345"}, {"data", {}}}));
        QCOMPARE(failure.message, QStringLiteral("The password must be at least 6 characters long."));
        failure = caught(s.client.authRequest(
            QStringLiteral("signup"), {{"email", kAlice}, {"password", "whatever-long"}, {"data", {}}}));
        QCOMPARE(failure.message, QStringLiteral("An account already exists with this e-mail."));
    }

    void secretsQuotedByTheBackendAreMasked() {
        Signed s(*this);
        m_passwords.push_back("hunter-22-pw");
        const std::string key = m_backend.anonKey();
        m_backend.setFault("/auth/v1/token",
                           Fault::htmlPage(400, "apikey " + key + " and password hunter-22-pw refused"));
        auto failure = caught(s.client.authRequest(QStringLiteral("token?grant_type=password"),
                                                   {{"email", kAlice}, {"password", "hunter-22-pw"}}));
        QCOMPARE(failure.message, QStringLiteral("apikey *** and password *** refused proxy"));

        const std::string token = s.account.token->toStdString();
        m_backend.setFault("/rest/v1/rpc/report_dtc",
                           Fault::answer(400, R"({"message":"bad bearer )" + token + R"("})"));
        failure = caught(s.client.callRpcStrict(QStringLiteral("report_dtc"), {{"vin", "VF1"}}));
        QCOMPARE(failure.message, QStringLiteral("400 bad bearer ***"));
    }

    void authRepliesThatAreNotObjects_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::newRow("empty body") << QByteArray() << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("text") << QByteArray(R"("ok")") << false;
        QTest::newRow("not json") << QByteArray("<html>ok</html>") << true;
    }
    void authRepliesThatAreNotObjects() {
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        m_backend.setFault("/auth/v1/recover", Fault::answer(200, body.toStdString()));
        Signed s(*this);
        if (fails) {
            const auto failure = caught(s.client.authRequest(QStringLiteral("recover"), {{"email", kAlice}}));
            QCOMPARE(failure.kind, BackendFailure::badReply);
            QCOMPARE(failure.type, QStringLiteral("BackendError"));
        } else {
            QCOMPARE(
                qem_test::await(s.client.authRequest(QStringLiteral("recover"), {{"email", kAlice}})).dump(),
                std::string("{}"));
        }
    }

    void authFailuresBelowHttpKeepTheirKind_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("type");
        QTest::addColumn<BackendFailure>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused, fr") << "fr" << true << "AuthError" << BackendFailure::socket
                                     << "Pas de connexion Internet.";
        QTest::newRow("refused, en") << "en" << true << "AuthError" << BackendFailure::socket
                                     << "No Internet connection.";
        QTest::newRow("reset, fr") << "fr" << false << "AuthError" << BackendFailure::socket
                                   << "Pas de connexion Internet.";
        QTest::newRow("time-out, en") << "en" << false << "BackendError" << BackendFailure::timeout
                                      << "The server did not answer in time.";
    }
    void authFailuresBelowHttpKeepTheirKind() {
        QFETCH(QString, language);
        QFETCH(bool, refused);
        QFETCH(QString, type);
        QFETCH(BackendFailure, kind);
        QFETCH(QString, message);
        applyLanguage(language);
        Fault fault;
        if (kind == BackendFailure::timeout)
            fault.delay = 3s;
        else
            fault.reset = true;
        m_backend.setFault("/auth/v1/token", fault);
        BackendClient client(qem_test::shortBackendOptions(1500ms, 600ms));
        CloudConfig config = qem_test::cloudConfigOf(m_backend);
        if (refused)
            config.url = qem_test::closedPortUrl();
        client.configure(config, kInstallId);
        const auto failure = caught(client.authRequest(QStringLiteral("token?grant_type=password"),
                                                       {{"email", kAlice}, {"password", kAlicePassword}}));
        QVERIFY(failure.failed);
        QCOMPARE(failure.type, type);
        QCOMPARE(failure.kind, kind);
        QCOMPARE(failure.message, message);
    }

    void authorizedSendFailsWithStatusAndBody() {
        Signed s(*this);
        const QString path = QStringLiteral("/storage/v1/object/logs/%1/big.qemlog").arg(m_aliceId);
        m_backend.setFault(path.toStdString(), Fault::answer(413, R"({"message":"Payload too large"})"));
        auto failure = caught(s.client.authorizedSend(path, "bytes", "application/octet-stream"));
        QCOMPARE(failure.kind, BackendFailure::http);
        QCOMPARE(failure.status, 413);
        // The server's own words and the status, never its raw JSON.
        QCOMPARE(failure.message, QStringLiteral("413 Payload too large"));

        // A page or a dump of any size is cut to a sentence, without its markup.
        m_backend.setFault(path.toStdString(),
                           Fault::htmlPage(502, "Bad gateway " + std::string(200000, 'x')));
        failure = caught(s.client.authorizedSend(path, "bytes", "application/octet-stream"));
        QCOMPARE(failure.status, 502);
        QVERIFY2(failure.message.startsWith(QStringLiteral("502 Bad gateway x")) &&
                     failure.message.size() <= 305 && !failure.message.contains(u'<'),
                 qPrintable(failure.message.left(400)));

        // No token to be had: "session expirée" before any request.
        m_backend.clearRequests();
        s.account.token.reset();
        failure = caught(s.client.authorizedSend(path, "bytes", "application/octet-stream"));
        QCOMPARE(failure.kind, BackendFailure::sessionExpired);
        QCOMPARE(failure.message, QStringLiteral("session expirée"));
        QVERIFY(m_backend.requests().empty());
    }

    void callRpcNeverFailsAndKeepsNothingTheBackendMayHaveSeen_data() {
        QTest::addColumn<Fault>("fault");
        Fault late;
        late.delay = 3s;
        QTest::newRow("500") << Fault::answer(500, R"({"message":"boom"})");
        QTest::newRow("401") << Fault::answer(401, R"({"message":"JWT expired"})");
        QTest::newRow("time-out") << late;
        QTest::newRow("reply not json") << Fault::htmlPage(200, "hello");
    }
    void callRpcNeverFailsAndKeepsNothingTheBackendMayHaveSeen() {
        QFETCH(Fault, fault);
        m_backend.setFault("/rest/v1/rpc/report_dtc", fault);
        Signed s(*this);
        QVERIFY(!qem_test::await(s.client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}})));
        QCOMPARE(m_backend.requests().size(), std::size_t(1));
        QVERIFY(noEnvoisFolder());
        QVERIFY(caught(s.client.callRpcStrict(QStringLiteral("report_dtc"), {{"vin", "VF1"}})).failed);
    }

    void callRpcStrictWhenNotUsable_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("fr") << "fr"
                            << "non connecté à la base QEM";
        QTest::newRow("en") << "en"
                            << "not connected to the QEM database";
    }
    void callRpcStrictWhenNotUsable() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        applyLanguage(language);
        Signed s(*this);
        s.account.signOut();
        QVERIFY(!s.client.isUsable());
        const auto failure =
            caught(s.client.callRpcStrict(QStringLiteral("flag_qem_vehicle"), {{"vin", "VF1"}}));
        QCOMPARE(failure.kind, BackendFailure::notUsable);
        QCOMPARE(failure.message, message);
        QVERIFY(!qem_test::await(s.client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}})));
        QVERIFY(m_backend.requests().empty());
        QVERIFY(noEnvoisFolder());
    }

    void procedureNamesThatAreNotNamesAreNeverSent() {
        Signed s(*this);
        QVERIFY(!qem_test::await(s.client.callRpc(QStringLiteral("../../auth/v1/logout"), {})));
        QCOMPARE(caught(s.client.callRpcStrict(QStringLiteral("x/../y"), {})).kind,
                 BackendFailure::invalidRequest);
        QVERIFY(m_backend.requests().empty());
    }

    // --- Health, version, public documents

    void healthCheck_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("reachable");
        Fault late, stalled, reset;
        late.delay = 10s;
        stalled.stall = 10s;
        reset.reset = true;
        QTest::newRow("200") << Fault() << true;
        QTest::newRow("404") << Fault::answer(404, "{}") << true;
        QTest::newRow("499") << Fault::answer(499, "") << true;
        QTest::newRow("503") << Fault::answer(503, R"({"message":"maintenance"})") << false;
        QTest::newRow("proxy page 502") << Fault::htmlPage(502, "Bad Gateway") << false;
        QTest::newRow("no status within the time") << late << false;
        QTest::newRow("body stalls midway") << stalled << false;
        QTest::newRow("connection reset") << reset << false;
    }
    void healthCheck() {
        QFETCH(Fault, fault);
        QFETCH(bool, reachable);
        m_backend.setFault("/auth/v1/health", fault);
        Signed s(*this);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(qem_test::await(s.client.checkHealth()), reachable);
        // A stalled or silent server never holds the start-up for its own time.
        QVERIFY(elapsed.elapsed() < 5000);
    }

    void healthWhenRefusedOrUnconfigured() {
        BackendClient client(qem_test::shortBackendOptions(1500ms, 600ms));
        client.configure(CloudConfig{qem_test::closedPortUrl(), QStringLiteral("key"), {}}, kInstallId);
        QVERIFY(!qem_test::await(client.checkHealth()));
        client.configure(CloudConfig{}, kInstallId);
        QVERIFY(qem_test::await(client.checkHealth()));
    }

    void replyLimitCountsFromTheRequestNotFromTheStart() {
        // The answer takes longer than the connection limit but less than the reply limit.
        BackendClient::Options options = qem_test::shortBackendOptions(1500ms, 600ms);
        options.timings.health = HttpLimits{300ms, 3000ms};
        Fault slow;
        slow.delay = 800ms;
        m_backend.setFault("/auth/v1/health", slow);
        Signed s(*this, options);
        QVERIFY(qem_test::await(s.client.checkHealth()));
    }

    void versionRows_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("latest");
        Fault late;
        late.delay = 3s;
        const QByteArray rows =
            R"([{"platform":"mac","latest":"9.0.0","minimum":"9.0.0"},)"
            R"({"platform":"pc","latest":"1.2.0","minimum":"1.0.0","url":null,"message":"Hi"}])";
        QTest::newRow("this platform's row") << rows << Fault() << true << "1.2.0";
        QTest::newRow("no row") << QByteArray("[]") << Fault() << false << "";
        QTest::newRow("other platforms only")
            << QByteArray(R"([{"platform":"mac","latest":"9"}])") << Fault() << false << "";
        // The table holds text only: a gateway in front of another one answers this.
        QTest::newRow("url not text")
            << QByteArray("[]") << Fault::answer(200, R"([{"platform":"pc","latest":"1.2.0","url":1}])")
            << false << "";
        QTest::newRow("500") << rows << Fault::answer(500, "[]") << false << "";
        QTest::newRow("300") << rows << Fault::answer(300, R"([{"latest":"1.2.0"}])") << false << "";
        QTest::newRow("not json") << rows << Fault::htmlPage(200, "maintenance") << false << "";
        QTest::newRow("time-out") << rows << late << false << "";
    }
    void versionRows() {
        QFETCH(QByteArray, rows);
        QFETCH(Fault, fault);
        QFETCH(bool, found);
        QFETCH(QString, latest);
        m_backend.setAppVersions(qem_backend::json::parse(rows.toStdString()));
        m_backend.setFault("/rest/v1/app_versions", fault);
        Signed s(*this);
        const std::optional<AppVersionInfo> info = qem_test::await(s.client.fetchAppVersion());
        QCOMPARE(info.has_value(), found);
        if (info) {
            QCOMPARE(info->latest, latest);
            QCOMPARE(info->minimum, QStringLiteral("1.0.0"));
            QVERIFY(!info->url);
            QCOMPARE(info->message.value_or(QString()), QStringLiteral("Hi"));
        }
    }

    void publicJsonFailures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<BackendFailure>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("404, fr") << "fr" << Fault::answer(404, "{}") << false << BackendFailure::http
                                 << "réponse 404";
        QTest::newRow("404, en") << "en" << Fault::answer(404, "{}") << false << BackendFailure::http
                                 << "response 404";
        QTest::newRow("201 is not 200")
            << "en" << Fault::answer(201, "{}") << false << BackendFailure::http << "response 201";
        QTest::newRow("refused, fr") << "fr" << Fault() << true << BackendFailure::socket
                                     << "pas de connexion Internet";
        QTest::newRow("refused, en") << "en" << Fault() << true << BackendFailure::socket
                                     << "no Internet connection";
        QTest::newRow("not json, fr")
            << "fr" << Fault::htmlPage(200, "x") << false << BackendFailure::badReply << "réponse illisible";
    }
    void publicJsonFailures() {
        QFETCH(QString, language);
        QFETCH(Fault, fault);
        QFETCH(bool, refused);
        QFETCH(BackendFailure, kind);
        QFETCH(QString, message);
        applyLanguage(language);
        m_backend.setPublicDocument("recalls.json", Reply::json(200, qem_backend::json::object()));
        m_backend.setFault("/public/recalls.json", fault);
        BackendClient client(qem_test::shortBackendOptions(1500ms, 600ms)); // no backend configuration needed
        const QString base = refused ? qem_test::closedPortUrl() : q(m_backend.url());
        const auto failure = caught(client.fetchPublicJson(base + QStringLiteral("/public/recalls.json")));
        QVERIFY(failure.failed);
        QCOMPARE(failure.type, QStringLiteral("NetworkError"));
        QCOMPARE(failure.kind, kind);
        QCOMPARE(failure.message, message);
    }

    // --- Configuration

    void configurationFromTheNamedFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cloud.json"));
        qem_test::writeFile(
            path,
            QByteArray::fromStdString(
                qem_backend::json{{"url", m_backend.url() + "//"}, {"anonKey", m_backend.anonKey()}}.dump()));
        qputenv(kCloudJsonVariable, QFile::encodeName(path));
        Signed s(*this);
        s.client.configure(kInstallId);
        QVERIFY(s.client.isConfigured());
        QVERIFY(s.client.isUsable());
        QCOMPARE(s.client.baseAddress(), q(m_backend.url()));
        QVERIFY(qem_test::await(s.client.checkHealth()));
        QCOMPARE(m_backend.requests().back().target, std::string("/auth/v1/health"));
        QVERIFY(readJournal(QLatin1String(kErrorsJournal)).isEmpty());
    }

    void builtInConfigurationIsEmptySoNothingIsSentOrWritten() {
        Signed s(*this);
        s.client.configure(kInstallId); // the built-in cloud.json: {}
        QVERIFY(!s.client.isConfigured());
        QVERIFY(!s.client.isUsable());
        QVERIFY(qem_test::await(s.client.checkHealth()));
        QVERIFY(!qem_test::await(s.client.fetchAppVersion()));
        QVERIFY(!qem_test::await(
            s.client.callRpc(QStringLiteral("report_events"), {{"events", ordered_json::array()}})));
        qem_test::await(s.client.replayPendingCalls());
        QVERIFY(caught(s.client.callRpcStrict(QStringLiteral("qem_vehicle_status"), {})).failed);
        QVERIFY(caught(s.client.authRequest(QStringLiteral("recover"), {{"email", kAlice}})).failed);
        QVERIFY(m_backend.requests().empty());
        QVERIFY(!QFileInfo::exists(qem_test::dataFolderPath()));
    }

    void keyMissingCountsAsUnconfigured() {
        Signed s(*this);
        s.client.configure(CloudConfig{q(m_backend.url()), QString(), {}}, kInstallId);
        QVERIFY(!s.client.isConfigured());
        QVERIFY(!qem_test::await(s.client.callRpc(QStringLiteral("report_events"), {})));
        QVERIFY(qem_test::await(s.client.checkHealth()));
        QVERIFY(m_backend.requests().empty());
        QVERIFY(!QFileInfo::exists(qem_test::dataFolderPath()));
    }

    void httpOffThisMachineIsRefusedWithOneJournalLine_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("why");
        QTest::newRow("plain http elsewhere")
            << jsonBytes({{"url", "http://qem.example.com/"}, {"anonKey", "secret-anon-key-xyz"}})
            << "http://qem.example.com n'est pas chiffré";
        QTest::newRow("unreadable file")
            << QByteArray("{\"url\": \"https://x\", \"anonKey\": ") << "n'est pas un objet JSON";
    }
    void httpOffThisMachineIsRefusedWithOneJournalLine() {
        QFETCH(QByteArray, json);
        QFETCH(QString, why);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cloud.json"));
        qem_test::writeFile(path, json);
        qputenv(kCloudJsonVariable, QFile::encodeName(path));
        BackendClient client(qem_test::shortBackendOptions(1500ms, 600ms));
        client.configure(kInstallId);
        QVERIFY(!client.isConfigured());
        const QString journal = readJournal(QLatin1String(kErrorsJournal));
        QCOMPARE(journal.count(QStringLiteral("Serveur QEM non configuré")), 1);
        QVERIFY2(journal.contains(why), qPrintable(journal));
        QVERIFY(!journal.contains(QStringLiteral("secret-anon-key-xyz")));
        QVERIFY(qem_test::await(client.checkHealth()));
    }

    // --- Lifetime

    void clientDestroyedWhileARequestWaits_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("callRpc gives nothing") << 0;
        QTest::newRow("callRpcStrict fails as cancelled") << 1;
        QTest::newRow("checkHealth gives false") << 2;
        QTest::newRow("fetchPublicJson fails as cancelled") << 3;
        QTest::newRow("authRequest fails as cancelled") << 4;
        QTest::newRow("replay ends") << 5;
    }
    void clientDestroyedWhileARequestWaits() {
        QFETCH(int, operation);
        Fault slow;
        slow.delay = 10s;
        m_backend.setFault("*", slow);
        qem_test::TestAccount account;
        account.signIn(m_backend, kAlice);
        BackendTimings patient;
        for (HttpLimits* limits : {&patient.auth, &patient.send, &patient.health, &patient.publicJson,
                                   &patient.version, &patient.profile})
            *limits = HttpLimits{20s, 20s};
        auto* client =
            new BackendClient(BackendClient::Options{patient, {}, &std::chrono::system_clock::now});
        client->configure(qem_test::cloudConfigOf(m_backend), kInstallId);
        client->setAccountTokens(&account);
        if (operation == 5) {
            // One kept call for the replay to send.
            CloudConfig refused = qem_test::cloudConfigOf(m_backend);
            refused.url = qem_test::closedPortUrl();
            BackendClient offline(qem_test::shortBackendOptions(1500ms, 600ms));
            offline.configure(refused, kInstallId);
            offline.setAccountTokens(&account);
            qem_test::await(offline.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}}));
        }
        QTimer::singleShot(200, [client] { delete client; });
        QElapsedTimer elapsed;
        elapsed.start();
        switch (operation) {
        case 0:
            QVERIFY(!qem_test::await(client->callRpc(QStringLiteral("report_dtc"), {})));
            break;
        case 1:
            QCOMPARE(caught(client->callRpcStrict(QStringLiteral("report_dtc"), {})).kind,
                     BackendFailure::cancelled);
            break;
        case 2:
            QVERIFY(!qem_test::await(client->checkHealth()));
            break;
        case 3:
            QCOMPARE(caught(client->fetchPublicJson(q(m_backend.url()) + QStringLiteral("/public/x"))).kind,
                     BackendFailure::cancelled);
            break;
        case 4:
            QCOMPARE(caught(client->authRequest(QStringLiteral("recover"), {{"email", kAlice}})).kind,
                     BackendFailure::cancelled);
            break;
        case 5:
            qem_test::await(client->replayPendingCalls());
            QCOMPARE(QDir(qem_test::dataFilePath(QStringLiteral("Envois"))).entryList(QDir::Files).size(), 1);
            break;
        }
        QVERIFY(elapsed.elapsed() < 5000);
    }

    void controllerClosedWhileItsBackendWaits() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cloud.json"));
        qem_test::writeFile(
            path, QByteArray::fromStdString(
                      qem_backend::json{{"url", m_backend.url()}, {"anonKey", m_backend.anonKey()}}.dump()));
        qputenv(kCloudJsonVariable, QFile::encodeName(path));
        Fault slow;
        slow.delay = 10s;
        m_backend.setFault("/auth/v1/health", slow);
        auto* controller = new AppController();
        qem_test::await(controller->waitInitialised());
        QVERIFY(controller->backend().isConfigured());
        QTimer::singleShot(200, [controller] { delete controller; });
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!qem_test::await(controller->backend().checkHealth()));
        QVERIFY(elapsed.elapsed() < 5000);
    }
};

QEM_TEST_MAIN(TestBackendClient)
#include "test_backend_client.moc"
