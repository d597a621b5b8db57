#pragma once

#include "cloud/account_tokens.h"
#include "cloud/backend_replies.h"
#include "cloud/backend_timings.h"
#include "cloud/cloud_config.h"
#include "cloud/http_transfer.h"
#include "cloud/kept_calls.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

// The one component that talks to the shop's backend: authentication under
// /auth/v1, tables and remote procedures under /rest/v1, uploads under
// /storage/v1. Every request carries the public client key as "apikey" and a
// bearer: the user's access token, or the key itself for anonymous requests.
// Remote procedure calls that cannot reach the backend are kept in Envois and
// sent again by replayPendingCalls. The key, tokens and passwords never reach
// a log line, a journal or an error text.
//
// Destroying the client while requests run is safe: they end at once, and
// their callers get what a cancelled request gives (nothing, false, or a
// BackendError of kind cancelled).
class BackendClient : public QObject {
    Q_OBJECT
public:
    // The platform name sent with every remote procedure call.
    static constexpr auto kPlatform = "pc";

    struct Options {
        BackendTimings timings;
        KeptCallLimits keptCalls;
        KeptCalls::Clock clock = &std::chrono::system_clock::now;
    };

    explicit BackendClient(Options options, QObject* parent = nullptr);
    explicit BackendClient(QObject* parent = nullptr) : BackendClient(Options{}, parent) {}
    ~BackendClient() override;

    // Reads the configuration (QEM_CLOUD_JSON or the built-in cloud.json) and
    // remembers the install id. Called once the settings are loaded.
    void configure(const QString& installId);
    // The same with a configuration at hand. An address refused by
    // refusedBaseAddress, like any unreadable configuration, leaves the
    // client unconfigured with one line in the errors journal saying why.
    void configure(const CloudConfig& config, const QString& installId);

    // Address and key are known: the cloud features exist at all.
    bool isConfigured() const;
    // Configured, someone is signed in and the install id is known: calls and
    // the replay of kept calls run only then.
    bool isUsable() const;
    const QString& baseAddress() const { return m_config.url; }

    // The signed-in account's tokens (the session), or nullptr: nobody.
    void setAccountTokens(AccountTokens* tokens) { m_tokens = tokens; }

    // POST (or `method`) to /auth/v1/{path} with the user's token, or the key
    // when none is given. The reply object ({} for an empty or non-object
    // reply). Fails with AuthError for a status above 299 (its message from
    // the backend's error text) and for a lost network; other failures
    // (time-out, TLS) are BackendErrors of their kind.
    QCoro::Task<ordered_json> authRequest(QString path, ordered_json body,
                                          std::optional<QString> token = std::nullopt,
                                          QByteArray method = "POST");

    // POST of raw bytes to base + path (path begins with "/") with the user's
    // valid access token. The decoded reply, nothing for an empty body. Fails
    // with kind http ("{status} {body}") above 299, sessionExpired ("session
    // expirée") when no token can be had, badReply for a body that is not JSON.
    QCoro::Task<std::optional<ordered_json>> authorizedSend(QString path, QByteArray bytes,
                                                            QByteArray contentType = "application/json");

    // Remote procedure `fn` with {"p": data + install_id, app_version,
    // platform, request_id} (a new id per call, kept with a kept call). Never fails: nothing when not usable
    // or on any failure; a call that did not reach the backend (network, TLS) is kept when `keepIfOffline`.
    QCoro::Task<std::optional<ordered_json>> callRpc(QString fn, ordered_json data,
                                                     bool keepIfOffline = true);
    // The same for a caller who waits for the answer: every failure goes
    // through, and "not connected to the QEM database" when not usable. With
    // `keepIfOffline`, a call that did not reach the backend is also kept for
    // the replay before its failure goes through.
    QCoro::Task<std::optional<ordered_json>> callRpcStrict(QString fn, ordered_json data,
                                                           bool keepIfOffline = false);

    // Sends the kept calls of the signed-in user, oldest first, each only
    // under a token whose subject is the call's user. A call is
    // deleted once sent, or when its file is unreadable, or when the backend
    // refused it for good (a 4xx other than 401, 408, 429); on anything else
    // (network, 5xx, time-out, expired session) the replay stops and keeps it.
    // Other users' calls wait for them. A replay already running makes this
    // return at once.
    QCoro::Task<> replayPendingCalls();
    bool isReplaying() const { return m_replaying; }

    // The profiles row of the token's user: the first element of a non-empty
    // list answered below 300, else nothing. Network failures go through.
    QCoro::Task<std::optional<ordered_json>> fetchProfile(QString accessToken);

    // The published version row for this platform, or nothing (unconfigured,
    // any failure, a status of 300 or more, an unreadable row).
    QCoro::Task<std::optional<AppVersionInfo>> fetchAppVersion();

    // Reachable: true when unconfigured, when the health route answers below
    // 500; false on any failure, a stalled reply included.
    QCoro::Task<bool> checkHealth();

    // GET of a public JSON document (no key, no token). Fails with
    // NetworkError: "réponse {status}" unless the status is exactly 200,
    // "pas de connexion Internet" when the network is down. `limits` replaces
    // the usual time limits for a service that has its own.
    QCoro::Task<ordered_json> fetchPublicJson(QString address,
                                              std::optional<HttpLimits> limits = std::nullopt);

    // GET of /rest/v1/{query} (a table or view with its filters) with the
    // user's valid access token: the decoded reply. Fails with kind notUsable
    // when not configured, sessionExpired without a token, http ("{status}
    // {message}") above 299, badReply for a body that is not JSON, and what the
    // transfer fails with.
    QCoro::Task<ordered_json> fetchRows(QString query, HttpLimits limits);

    // Authenticated GET of the object `objectPath` of `bucket`
    // (/storage/v1/object/authenticated/...), its body written to `sink` as
    // it arrives. Fails as fetchRows does, and as HttpTransfers::receive does;
    // `sink` may then hold part of the object.
    QCoro::Task<> downloadObject(QString bucket, QString objectPath, QIODevice* sink, HttpLimits limits,
                                 ReceiveLimits receive, TransferControl* control = nullptr);

private:
    // The user's access token for a request, or the failure that replaces it.
    QCoro::Task<QString> requiredToken();
    // Sends a request to the backend (base + path); the key and token are
    // masked in every failure text it raises.
    QCoro::Task<HttpReply> exchange(QByteArray method, QString path,
                                    QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                                    HttpLimits limits);
    // The POST of authorizedSend, answered with any status below 300. With
    // `onBehalfOf`, it goes only under a token of that user: the account may
    // have changed while the token was awaited; it fails with kind notUsable
    // before anything is sent otherwise.
    QCoro::Task<HttpReply> postAuthorized(QString path, QByteArray bytes, QByteArray contentType,
                                          std::optional<QString> onBehalfOf = std::nullopt);
    // The decoded reply of postAuthorized, as authorizedSend gives it.
    QCoro::Task<std::optional<ordered_json>> sendRpc(QString fn, QByteArray body, QString user);
    void refuseConfiguration(const QString& why);
    ordered_json rpcBody(const ordered_json& data) const;
    std::optional<QString> signedInUser() const;
    QStringList secrets(const std::optional<QString>& token = std::nullopt) const;
    bool gone() const { return m_closing; }
    // A kept call went out but its file stays (a read-only folder): not sent
    // again by this run, and said once in the errors journal.
    void unremovableCall(const QString& path, const QString& why);

    Options m_options;
    CloudConfig m_config;
    std::optional<QString> m_installId;
    AccountTokens* m_tokens = nullptr;
    HttpTransfers* m_transfers;
    KeptCalls m_kept;
    bool m_replaying = false;
    QSet<QString> m_unremovable;
    bool m_saidUnremovable = false;
    bool m_closing = false;
};
