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
