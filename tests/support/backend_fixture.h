#pragma once

// What the cloud tests share: a configuration pointing at the local backend,
// and a signed-in account standing in for the session.

#include "cloud/account_tokens.h"
#include "cloud/backend_client.h"
#include "cloud/backend_error.h"
#include "cloud/backend_replies.h"
#include "cloud/cloud_config.h"
#include "local_backend.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <optional>
#include <string>

namespace qem_test {

// The accounts the tests create at the local backend.
inline const std::string kAlice = "alice@qem.test";
inline const std::string kAlicePassword = "Alice-passw0rd!";
inline const std::string kBob = "bob@qem.test";
inline const std::string kBobPassword = "Bob-passw0rd!";

// Every request form limited to `connect` and `reply`: a silent backend fails
// within seconds instead of the program's real limits.
inline BackendClient::Options
shortBackendOptions(std::chrono::milliseconds connect = std::chrono::milliseconds(1500),
                    std::chrono::milliseconds reply = std::chrono::milliseconds(1500)) {
    BackendClient::Options options;
    const HttpLimits limits{connect, reply};
    options.timings = BackendTimings{limits, limits, limits, limits, limits, limits};
    return options;
}

// A loopback address where nothing listens: connections are refused.
inline QString closedPortUrl() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("no free port");
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    server.close();
    return url;
}

// Points this process and the programs it starts at `backend`, through a
// cloud.json written into `folder`.
inline void useLocalBackend(const qem_backend::LocalBackend& backend, const QString& folder) {
    const QString config = folder + QStringLiteral("/cloud.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QByteArray::fromStdString(
            qem_backend::json{{"url", backend.url()}, {"anonKey", backend.anonKey()}}.dump())) < 0)
        qFatal("cannot write %s", qPrintable(config));
    file.close();
    qputenv(kCloudJsonVariable, QFile::encodeName(config));
}

inline CloudConfig cloudConfigOf(const qem_backend::LocalBackend& backend,
                                 const QList<QSslCertificate>& authorities = {}) {
    return CloudConfig{QString::fromStdString(backend.url()), QString::fromStdString(backend.anonKey()),
                       authorities};
}

inline QList<QSslCertificate> certificatesIn(const std::string& pemFile) {
    QFile file(QString::fromStdString(pemFile));
    return file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem)
                                          : QList<QSslCertificate>();
}

// The backend as a delivery test starts: no faults, no procedure calls and
// no stored objects.
inline void clearDeliveries(qem_backend::LocalBackend& backend) {
    backend.clearFaults();
    backend.withState([](qem_backend::State& state) {
        state.rpcCalls.clear();
        state.clearObjects();
        return 0;
    });
}

// A customer's report in the shop's inbox, its log of `bytes` in the logs
// bucket as "<user>/<name>"; its id. The digest holds two codes at the start,
// none at the end, ethanol from 61.6 to 71.2 % and three misfires.
inline long long addInboxReport(qem_backend::LocalBackend& backend, const std::string& user,
                                const std::string& name, const std::string& bytes,
                                const std::string& status = "nouveau",
                                const std::string& vin = "VF1AAAAA000000000") {
    const std::string path = user + "/" + name;
    const std::string bilan =
        R"({"durationS":754,"dtcStart":{"mil":true,"stored":[{"code":"P0300"},{"code":"P0171"}]},)"
        R"("dtcEnd":{"mil":false,"stored":[]},"misfireEnd":{"1":{"current":2},"3":{"current":1}},)"
        R"("stats":{"eth":{"label":"Ethanol","unit":"%","min":61.6,"max":71.2,"avg":66}},)"
        R"("series":{"t":[0,1],"data":{}}})";
    const auto rows =
        backend.sql("insert into public.diag_submissions (user_id, vin, path, size, message, bilan, status) "
                    "values ($1::uuid, $2, $3, $4::bigint, $5, $6::jsonb, $7) returning id::text",
                    {user, vin, path, std::to_string(bytes.size()), "Trou à froid " + name, bilan, status});
    backend.sql("insert into storage.objects (bucket_id, name, owner, metadata) "
                "values ('logs', $1, $2::uuid, '{}'::jsonb)",
                {path, user});
    backend.withState([&](qem_backend::State& state) {
        state.objects.push_back({"logs", path, "application/octet-stream", user, bytes});
        return 0;
    });
    return std::stoll(*rows.at(0).at(0));
}

// The status of a report at the backend.
inline std::string inboxStatusAt(qem_backend::LocalBackend& backend, long long id) {
    return *backend
                .sql("select status from public.diag_submissions where id = $1::bigint", {std::to_string(id)})
                .at(0)
                .at(0);
}

// The account a test signs in: a user id and an access token, or a refresh
// that fails the way the test asks.
class TestAccount : public AccountTokens {
public:
    std::optional<QString> userId;
    std::optional<QString> token;
    // The failure of the next token requests, when set.
    std::optional<BackendFailure> tokenFailure;
    int tokenRequests = 0;

    // Signs `email` in at the backend (no request) with a real token.
    void signIn(qem_backend::LocalBackend& backend, const std::string& email) {
        token = QString::fromStdString(backend.signIn(email).access);
        userId = userIdFromToken(*token);
    }
    void signOut() {
        userId.reset();
        token.reset();
    }

    std::optional<QString> signedInUserId() const override { return userId; }
    QCoro::Task<std::optional<QString>> validAccessToken() override {
        ++tokenRequests;
        if (tokenFailure)
            throw BackendError(*tokenFailure, transferFailureText(*tokenFailure));
        // A copy: QCoro moves from whatever co_return names.
        std::optional<QString> current = token;
        co_return current;
    }
};

} // namespace qem_test
