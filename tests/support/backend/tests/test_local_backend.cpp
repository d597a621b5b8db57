// The local backend's own behaviour, seen through a plain HTTP client: the
// tokens it issues, the checks it makes and the faults it plays.

#include "jwt.h"
#include "local_backend.h"
#include "test_main.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <httplib.h>

using namespace qem_backend;
using namespace std::chrono_literals;

namespace {

httplib::Headers keyAndBearer(const LocalBackend& backend, const std::string& bearer) {
    return {{"apikey", backend.anonKey()}, {"Authorization", "Bearer " + bearer}};
}

} // namespace

class TestLocalBackend : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    std::string m_userId;

    httplib::Client client() const { return httplib::Client("127.0.0.1", m_backend.port()); }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_userId = m_backend.addUser({{}, "dana@qem.test", "Dana-passw0rd", "Dana", "", true, true});
    }
    void init() {
        m_backend.clearFaults();
        m_backend.clearRequests();
    }

    void tokensAreSignedAndCarryTheUser() {
        const std::string token = signJwt({{"sub", "u-1"}, {"exp", 4102444800}}, "secret");
        QCOMPARE((*verifyJwt(token, "secret"))["sub"].get<std::string>(), std::string("u-1"));
        QVERIFY(!verifyJwt(token, "other secret"));
        std::string tampered = token;
        tampered[token.find('.') + 2] ^= 1;
        QVERIFY(!verifyJwt(tampered, "secret"));
        const std::string unsigned_ =
            base64Url(R"({"alg":"none"})") + '.' + base64Url(R"({"sub":"u-1"})") + '.';
        QVERIFY(!verifyJwt(unsigned_, "secret"));
        for (const std::string bytes : {"", "a", "ab", "abc", "\xff\xfe\xfd"})
            QCOMPARE(*fromBase64Url(base64Url(bytes)), bytes);
    }

    void refreshTokensWorkOnce() {
        auto http = client();
        const auto signIn =
            http.Post("/auth/v1/token?grant_type=password", keyAndBearer(m_backend, m_backend.anonKey()),
                      R"({"email":"DANA@qem.test","password":"Dana-passw0rd"})", "application/json");
        QCOMPARE(signIn->status, 200);
        const auto tokens = json::parse(signIn->body);
        const std::string access = tokens["access_token"];
        QCOMPARE(m_backend.withState([&](State& state) { return state.userOfToken(access); }),
                 std::optional(m_userId));
        const std::string first = tokens["refresh_token"];
        const auto refresh = [&](const std::string& token) {
            return http.Post("/auth/v1/token?grant_type=refresh_token",
                             keyAndBearer(m_backend, m_backend.anonKey()),
                             json{{"refresh_token", token}}.dump(), "application/json");
        };
        const auto second = refresh(first);
        QCOMPARE(second->status, 200);
        QVERIFY(json::parse(second->body)["refresh_token"] != first);
        const auto again = refresh(first);
        QCOMPARE(again->status, 400);
        QCOMPARE(json::parse(again->body)["error_description"].get<std::string>(),
                 std::string("Invalid Refresh Token: Already Used"));
    }

    void everyRequestIsCheckedAndLogged_data() {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("versions");
        QTest::newRow("user token") << "user" << 200 << 200;
        QTest::newRow("key as bearer") << "key" << 401 << 200;
        QTest::newRow("no bearer") << "none" << 401 << 401;
        QTest::newRow("wrong key") << "wrong key" << 401 << 401;
        QTest::newRow("expired token") << "expired" << 401 << 401;
        QTest::newRow("forged token") << "forged" << 401 << 401;
    }
    void everyRequestIsCheckedAndLogged() {
        QFETCH(QString, headers);
        QFETCH(int, profiles);
        QFETCH(int, versions);
        httplib::Headers sent;
        const std::string key = m_backend.anonKey();
        if (headers == u"user")
            sent = keyAndBearer(m_backend, m_backend.signIn("dana@qem.test").access);
        else if (headers == u"key")
            sent = keyAndBearer(m_backend, key);
        else if (headers == u"none")
            sent = {{"apikey", key}};
        else if (headers == u"wrong key")
            sent = {{"apikey", "nope"}, {"Authorization", "Bearer nope"}};
        else if (headers == u"expired")
            sent = keyAndBearer(m_backend, m_backend.expiredAccessToken(m_userId));
        else
            sent = keyAndBearer(m_backend, signJwt({{"sub", m_userId}, {"exp", 4102444800}}, "guess"));
        auto http = client();
        const auto rows = http.Get(("/rest/v1/profiles?id=eq." + m_userId + "&select=*").c_str(), sent);
        QCOMPARE(rows->status, profiles);
        if (profiles == 200)
            QVERIFY(json::parse(rows->body)[0]["is_admin"] == true);
        QCOMPARE(http.Get("/rest/v1/app_versions?platform=eq.pc&select=*", sent)->status, versions);
        const auto log = m_backend.requests();
        QCOMPARE(log.size(), std::size_t(2));
        QCOMPARE(log[0].target, "/rest/v1/profiles?id=eq." + m_userId + "&select=*");
        QCOMPARE(log[1].path, std::string("/rest/v1/app_versions"));
    }

    void faultsSkipAndCount() {
        Fault fault = Fault::answer(503, "{}");
        fault.skip = 1;
        fault.times = 2;
        m_backend.setFault("/auth/v1/health", fault);
        auto http = client();
        const httplib::Headers key{{"apikey", m_backend.anonKey()}};
        std::vector<int> statuses;
        for (int i = 0; i < 4; ++i)
            statuses.push_back(http.Get("/auth/v1/health", key)->status);
        QCOMPARE(statuses, (std::vector<int>{200, 503, 503, 200}));
    }

    void stallSendsHalfTheBody() {
        Fault stall;
        stall.stall = 10s;
        m_backend.setFault("/public/doc", stall);
        m_backend.setPublicDocument("doc", Reply{200, "0123456789", "text/plain"});
        auto http = client();
        http.set_read_timeout(0, 300000);
        std::string received;
        const auto result = http.Get("/public/doc", [&](const char* data, std::size_t length) {
            received.append(data, length);
            return true;
        });
        QVERIFY(!result); // the read timed out
        QCOMPARE(received, std::string("01234"));
    }

    void refusingKeepsTheDataAndThePort() {
        const int port = m_backend.port();
        m_backend.setRefusing(true);
        QVERIFY(!client().Get("/auth/v1/health"));
        m_backend.setRefusing(false);
        QCOMPARE(m_backend.port(), port);
        auto http = client();
        QCOMPARE(http.Get("/auth/v1/health", {{"apikey", m_backend.anonKey()}})->status, 200);
        QVERIFY(
            m_backend.withState([](State& state) { return state.userByEmail("dana@qem.test") != nullptr; }));
    }

    void uploadsStayInTheUsersFolder() {
        auto http = client();
        const auto headers = keyAndBearer(m_backend, m_backend.signIn("dana@qem.test").access);
        const std::string own = "/storage/v1/object/logs/" + m_userId + "/a.qemlog";
        QCOMPARE(http.Post(own.c_str(), headers, "bytes", "application/octet-stream")->status, 200);
        QCOMPARE(http.Post(own.c_str(), headers, "again", "application/octet-stream")->status, 400);
        QCOMPARE(http.Post("/storage/v1/object/logs/someone-else/a.qemlog", headers, "x",
                           "application/octet-stream")
                     ->status,
                 403);
        QCOMPARE(m_backend.objects().size(), std::size_t(1));
        QCOMPARE(m_backend.objects()[0].bytes, std::string("bytes"));
    }

    void httpsWithTheMadeCertificate() {
        QTemporaryDir folder;
        const TestCertificates certificates = makeTestCertificates(folder.path().toStdString());
        LocalBackend::Options options;
        options.tls = certificates.server;
        LocalBackend secure(options);
        QVERIFY(secure.start());
        QVERIFY(secure.url().rfind("https://127.0.0.1:", 0) == 0);
        httplib::SSLClient trusting("127.0.0.1", secure.port());
        trusting.set_ca_cert_path(certificates.caFile.c_str());
        trusting.enable_server_certificate_verification(true);
        QCOMPARE(trusting.Get("/auth/v1/health", {{"apikey", secure.anonKey()}})->status, 200);
        httplib::SSLClient strict("127.0.0.1", secure.port());
        strict.enable_server_certificate_verification(true);
        QVERIFY(!strict.Get("/auth/v1/health", {{"apikey", secure.anonKey()}}));
    }

    void runsAsAProgramWritingItsConfiguration() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        QTemporaryDir folder;
        const QString users = folder.filePath(QStringLiteral("users.json"));
        QFile file(users);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"email":"eve@qem.test","password":"Eve-passw0rd","name":"Eve"}])");
        file.close();
        const QString config = folder.filePath(QStringLiteral("cloud.json"));

        QProcess program;
        program.start(QStringLiteral(QEM_BACKEND_DEV_PATH),
                      {QStringLiteral("--port"), QString::number(port), QStringLiteral("--users"), users,
                       QStringLiteral("--config"), config});
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("QEM backend on"),
                     output + program.readAllStandardError());
        QFile written(config);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const json cloud = json::parse(written.readAll().toStdString());
        QCOMPARE(cloud["url"].get<std::string>(), "http://127.0.0.1:" + std::to_string(port));

        httplib::Client http("127.0.0.1", port);
        const auto signIn =
            http.Post("/auth/v1/token?grant_type=password",
                      {{"apikey", cloud["anonKey"]},
                       {"Authorization", "Bearer " + cloud["anonKey"].get<std::string>()}},
                      R"({"email":"eve@qem.test","password":"Eve-passw0rd"})", "application/json");
        QCOMPARE(signIn->status, 200);
        program.terminate();
        QVERIFY(program.waitForFinished());
        QCOMPARE(program.exitCode(), 0);
    }
};

QEM_TEST_MAIN(TestLocalBackend)
#include "test_local_backend.moc"
