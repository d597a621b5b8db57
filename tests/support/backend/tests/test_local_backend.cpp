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
    std::string m_customerId;

    httplib::Client client() const { return httplib::Client("127.0.0.1", m_backend.port()); }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_userId = m_backend.addUser({{}, "dana@qem.test", "Dana-passw0rd", "Dana", "", true, true});
        m_customerId = m_backend.addUser({{}, "erin@qem.test", "Erin-passw0rd", "Erin", "", false, true});
        m_backend.setTunedVehicle(
            "VF1AAAAA000000000",
            {{"label", "Mégane RS"},
             {"owner_name", "Erin"},
             {"tune", "E85"},
             {"calibration", json::parse(R"([{"module":"ECM","obd":[{"calId":"C1","cvn":"AA"}]}])")}});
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

    // Tables, procedures and storage are the shop's SQL, run as the caller.
    void theShopsRulesDecide_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        const QString json = QStringLiteral("application/json");
        const QString bytes = QStringLiteral("application/octet-stream");
        const QString status = QStringLiteral(R"({"p":{"vin":"VF1AAAAA000000000","calibration":)"
                                              R"([{"module":"Moteur","obd":[{"calId":"C1","cvn":"AA"}]}]}})");
        QTest::newRow("unknown procedure") << "customer"
                                           << "POST"
                                           << "/rest/v1/rpc/drop_everything"
                                           << "{\"p\":{}}" << json << 404 << "PGRST202";
        QTest::newRow("procedure without p") << "customer"
                                             << "POST"
                                             << "/rest/v1/rpc/report_dtc"
                                             << "{\"vin\":\"x\"}" << json << 404 << "PGRST202";
        QTest::newRow("a report") << "customer"
                                  << "POST"
                                  << "/rest/v1/rpc/report_dtc"
                                  << "{\"p\":{\"vin\":\"VF1AAAAA000000000\"}}" << json << 204 << "";
        QTest::newRow("status to a customer") << "customer"
                                              << "POST"
                                              << "/rest/v1/rpc/qem_vehicle_status" << status << json << 200
                                              << R"({"qem": true, "cal_match": true})";
        QTest::newRow("status to staff")
            << "staff"
            << "POST"
            << "/rest/v1/rpc/qem_vehicle_status" << status << json << 200 << R"("owner_name": "Erin")";
        QTest::newRow("flag by a customer")
            << "customer"
            << "POST"
            << "/rest/v1/rpc/flag_qem_vehicle"
            << R"({"p":{"vin":"VF1AAAAA000000000"}})" << json << 403 << R"("code":"42501")";
        QTest::newRow("the inbox to staff") << "staff"
                                            << "GET"
                                            << "/rest/v1/diag_reports?select=*&order=created_at.desc"
                                            << "" << json << 200 << "[";
        QTest::newRow("no inbox for a customer") << "customer"
                                                 << "GET"
                                                 << "/rest/v1/diag_reports?select=*"
                                                 << "" << json << 200 << "[]";
        QTest::newRow("a report's status set by a customer")
            << "customer"
            << "POST"
            << "/rest/v1/rpc/set_diag_report_status"
            << R"({"p":{"id":1,"status":"vu"}})" << json << 403 << "staff only";
        QTest::newRow("unknown table") << "customer"
                                       << "GET"
                                       << "/rest/v1/secrets?select=*"
                                       << "" << json << 404 << "PGRST205";
        QTest::newRow("profiles to the public key") << "anon"
                                                    << "GET"
                                                    << "/rest/v1/profiles?select=*"
                                                    << "" << json << 401 << "42501";
        QTest::newRow("another's profile") << "customer"
                                           << "GET"
                                           << "/rest/v1/profiles?id=eq.{staff}&select=*"
                                           << "" << json << 200 << "[]";
        QTest::newRow("a filter value stays a value")
            << "customer"
            << "GET"
            << "/rest/v1/profiles?id=eq.x%27%20or%20%271%27%3D%271&select=*"
            << "" << json << 200 << "[]";
        QTest::newRow("a filter name is a name") << "customer"
                                                 << "GET"
                                                 << "/rest/v1/profiles?id%3Bselect=eq.1"
                                                 << "" << json << 400 << "PGRST100";
        QTest::newRow("versions to the public key") << "anon"
                                                    << "GET"
                                                    << "/rest/v1/app_versions?select=*"
                                                    << "" << json << 200 << "[";
        QTest::newRow("upload to an unknown bucket") << "customer"
                                                     << "POST"
                                                     << "/storage/v1/object/nope/{customer}/a"
                                                     << "x" << bytes << 400 << "Bucket not found";
        QTest::newRow("upload into another's folder") << "customer"
                                                      << "POST"
                                                      << "/storage/v1/object/logs/{staff}/a"
                                                      << "x" << bytes << 403 << "row-level security";
        QTest::newRow("upload of another type") << "customer"
                                                << "POST"
                                                << "/storage/v1/object/logs/{customer}/a.txt"
                                                << "x"
                                                << "text/plain" << 400 << "invalid_mime_type";
        QTest::newRow("upload into one's folder") << "customer"
                                                  << "POST"
                                                  << "/storage/v1/object/logs/{customer}/b"
                                                  << "log bytes" << bytes << 200 << "logs/{customer}/b";
        QTest::newRow("the same name again") << "customer"
                                             << "POST"
                                             << "/storage/v1/object/logs/{customer}/b"
                                             << "other" << bytes << 400 << "Duplicate";
        QTest::newRow("a customer reads no log") << "customer"
                                                 << "GET"
                                                 << "/storage/v1/object/authenticated/logs/{customer}/b"
                                                 << "" << json << 400 << "Object not found";
        QTest::newRow("staff read the log") << "staff"
                                            << "GET"
                                            << "/storage/v1/object/authenticated/logs/{customer}/b"
                                            << "" << json << 200 << "log bytes";
    }
    void theShopsRulesDecide() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(int, status);
        QFETCH(QString, answer);
        const auto fill = [this](QString text) {
            return text.replace(QStringLiteral("{customer}"), QString::fromStdString(m_customerId))
                .replace(QStringLiteral("{staff}"), QString::fromStdString(m_userId))
                .toStdString();
        };
        const std::string bearer = who == QLatin1String("anon") ? m_backend.anonKey()
                                   : who == QLatin1String("customer")
                                       ? m_backend.signIn("erin@qem.test").access
                                       : m_backend.signIn("dana@qem.test").access;
        auto http = client();
        const auto reply = method == QLatin1String("GET")
                               ? http.Get(fill(path), keyAndBearer(m_backend, bearer))
                               : http.Post(fill(path), keyAndBearer(m_backend, bearer), fill(body),
                                           contentType.toStdString());
        QVERIFY(reply);
        QVERIFY2(reply->status == status, reply->body.c_str());
        QVERIFY2(reply->body.find(fill(answer)) != std::string::npos, reply->body.c_str());
        if (who == QLatin1String("customer") && path.contains(QLatin1String("qem_vehicle_status")))
            QVERIFY2(reply->body.find("owner_name") == std::string::npos, reply->body.c_str());
    }

    // The size limit is the bucket's own, checked before any row is written.
    void anUploadAboveTheBucketsLimitIsRefused() {
        m_backend.sql("update storage.buckets set file_size_limit = 4 where id = 'logs'");
        auto http = client();
        const std::string path = "/storage/v1/object/logs/" + m_customerId + "/big.qemlog";
        const auto headers = keyAndBearer(m_backend, m_backend.signIn("erin@qem.test").access);
        const auto big = http.Post(path, headers, "12345", "application/octet-stream");
        const auto small = http.Post(path, headers, "1234", "application/octet-stream");
        m_backend.sql("update storage.buckets set file_size_limit = 52428800 where id = 'logs'");
        QVERIFY(big && small);
        QCOMPARE(big->status, 400);
        QVERIFY2(big->body.find("\"413\"") != std::string::npos, big->body.c_str());
        QCOMPARE(small->status, 200);
    }

    // A retried call (same request_id) reaches the procedure as sent and is stored once.
    void aRepeatedRequestIsStoredOnce() {
        auto http = client();
        const auto headers = keyAndBearer(m_backend, m_backend.signIn("erin@qem.test").access);
        const std::string body =
            R"({"p":{"vin":"VF1RETRY000000000","stored":["P0300"],"install_id":"i","request_id":"r-77"}})";
        for (int i = 0; i < 2; ++i) {
            const auto reply = http.Post("/rest/v1/rpc/report_dtc", headers, body, "application/json");
            QVERIFY(reply);
            QCOMPARE(reply->status, 204);
        }
        QCOMPARE(
            m_backend.sql("select count(*)::text from public.dtc_reports where vin = 'VF1RETRY000000000'")
                .at(0)
                .at(0),
            "1");
    }
};

QEM_TEST_MAIN(TestLocalBackend)
#include "test_local_backend.moc"
