#include "backend_client.h"

#include "cloud/backend_error.h"
#include "cloud/logging.h"
#include "core/error_journal.h"
#include "core/program_info.h"
#include "core/texts.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

const QByteArray kJson = QByteArrayLiteral("application/json");

BackendError cancelled() {
    return BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
}

BackendError failure(BackendFailure kind) {
    return BackendError(kind, transferFailureText(kind));
}

// The credentials a request body carries, masked in any text quoting it.
QStringList bodySecrets(const ordered_json& body) {
    QStringList found;
    if (!body.is_object())
        return found;
    for (const char* member : {"password", "refresh_token", "access_token"})
        if (const auto value = body.find(member); value != body.end() && value->is_string())
            found << qstr(*value);
    return found;
}

// Refused for good: sending the same call again can only be refused again.
bool refusedForGood(const BackendError& error) {
    const int status = error.status();
    return error.kind() == BackendFailure::http && status >= 400 && status <= 499 && status != 401 &&
           status != 408 && status != 429;
}

} // namespace

// The transfers object is a Qt child of the client. Qt deletes children after the destructor body
// has run, so abortAll can still use it there.
BackendClient::BackendClient(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_transfers(new HttpTransfers(this)),
      m_kept(m_options.keptCalls, m_options.clock) {}

BackendClient::~BackendClient() {
    // Requests under way end now; their coroutines see m_closing and leave
    // this object alone.
    m_closing = true;
    m_transfers->abortAll();
}

void BackendClient::configure(const QString& installId) {
    // An empty id is stored as none, which makes isUsable false: sign-in still works, but RPC
    // calls are not sent.
    m_installId = installId.isEmpty() ? std::nullopt : std::optional(installId);
    const CloudConfigReading reading = readCloudConfig();
    if (reading.problem) {
        // The previous configuration is dropped, so a configuration that can no longer be read
        // leaves the client unconfigured instead of on its old address.
        m_config = {};
        refuseConfiguration(*reading.problem);
        return;
    }
    configure(reading.config, installId);
}

// m_config is emptied before the new address is judged, so a refusal leaves the client offline.
// The candidate is edited in a copy and stored once accepted.
void BackendClient::configure(const CloudConfig& config, const QString& installId) {
    m_installId = installId.isEmpty() ? std::nullopt : std::optional(installId);
    m_config = {};
    CloudConfig accepted = config;
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    // Paths given to exchange begin with a slash, so a base ending in one or more would produce a
    // double slash in the joined address.
    accepted.url.remove(trailingSlashes);
    // An empty address is accepted without a warning: isConfigured then answers false and the
    // program simply stays offline.
    if (!accepted.url.isEmpty()) {
        if (const std::optional<QString> why = refusedBaseAddress(accepted.url)) {
            refuseConfiguration(*why);
            return;
        }
    }
    m_config = accepted;
    m_transfers->setExtraCaCertificates(m_config.extraCaCertificates);
}

void BackendClient::refuseConfiguration(const QString& why) {
    const QString line = QStringLiteral("Serveur QEM non configuré, l'appli reste hors ligne : %1").arg(why);
    qCWarning(lcCloud).noquote() << line;
    appendError(line, QString());
}

bool BackendClient::isConfigured() const {
    return !m_config.url.isEmpty() && !m_config.anonKey.isEmpty();
}

// An empty id counts as nobody. It can occur, since parseSessionFile gives an empty userId when
// the file has none.
std::optional<QString> BackendClient::signedInUser() const {
    if (!m_tokens)
        return std::nullopt;
    std::optional<QString> user = m_tokens->signedInUserId();
    if (user && user->isEmpty())
        return std::nullopt;
    return user;
}

// Asks for a signed-in user, not for a valid token. An account restored offline is therefore
// usable, and its calls get far enough to fail as unreachable and be kept.
bool BackendClient::isUsable() const {
    return isConfigured() && m_installId && signedInUser();
}

QStringList BackendClient::secrets(const std::optional<QString>& token) const {
    QStringList list{m_config.anonKey};
    if (token)
        list << *token;
    return list;
}

// A reply with an error status is returned like any other and callers judge it; transfer failures
// are thrown. Arguments are taken by value so that they live in the coroutine while the request is
// under way.
QCoro::Task<HttpReply> BackendClient::exchange(QByteArray method, QString path, Headers headers,
                                               QByteArray body, HttpLimits limits) {
    if (gone())
        throw cancelled();
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    HttpRequest request{std::move(method), QUrl(m_config.url + path), std::move(headers), std::move(body),
                        limits};
    co_return co_await m_transfers->send(std::move(request));
}

// Used for requests that may have no user yet: without a token the anonymous key serves as the
// bearer too. Failures of the request carry a message meant for the sign-in screen.
QCoro::Task<ordered_json> BackendClient::authRequest(QString path, ordered_json body,
                                                     std::optional<QString> token, QByteArray method) {
    if (!isConfigured())
        throw AuthError(BackendFailure::notUsable, transferFailureText(BackendFailure::notUsable));
    const QByteArray key = m_config.anonKey.toUtf8();
    const QByteArray bearer = token ? token->toUtf8() : key;
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    Headers headers{{"apikey", key}, {"Authorization", "Bearer " + bearer}, {"Content-Type", kJson}};
    HttpReply reply;
    try {
        reply = co_await exchange(std::move(method), QStringLiteral("/auth/v1/") + path, std::move(headers),
                                  jsonBytes(body), m_options.timings.auth);
    } catch (const BackendError& e) {
        // A socket failure becomes an AuthError with the same kind, so AccountSession still
        // recognises it as offline. Other kinds, such as tls or cancelled, pass through unchanged.
        if (e.kind() != BackendFailure::socket)
            throw;
        throw AuthError(BackendFailure::socket, transferFailureText(BackendFailure::socket));
    }
    if (reply.status > 299) {
        // A proxy's HTML page is read as text, never shown as a JSON failure.
        throw AuthError(BackendFailure::http,
                        withoutSecrets(authErrorMessage(reply.body), secrets(token) + bodySecrets(body)),
                        reply.status);
    }
    // Some requests succeed without content. Returning an empty object lets callers look up
    // members without a separate case.
    if (reply.body.trimmed().isEmpty())
        co_return ordered_json::object();
    std::optional<ordered_json> decoded = decodeJson(reply.body);
    if (!decoded)
        throw failure(BackendFailure::badReply);
    // Valid JSON of another type, such as an array, is also reduced to an empty object; a caller
    // looking for tokens then finds none.
    co_return decoded->is_object() ? std::move(*decoded) : ordered_json::object();
}

QCoro::Task<HttpReply> BackendClient::postAuthorized(QString path, QByteArray bytes, QByteArray contentType,
                                                     std::optional<QString> onBehalfOf) {
    if (!isConfigured())
        throw failure(BackendFailure::notUsable);
    QPointer<BackendClient> self(this);
    std::optional<QString> token;
    if (m_tokens)
        token = co_await m_tokens->validAccessToken();
    if (!self || self->gone())
        throw cancelled();
    if (!token || token->isEmpty())
        throw failure(BackendFailure::sessionExpired);
    // A customer's codes and VIN never go out under another account's token.
    if (onBehalfOf && userIdFromToken(*token) != onBehalfOf) {
        qCInfo(lcCloud) << "call held back: the token is another account's";
        throw failure(BackendFailure::notUsable);
    }
    Headers headers{{"apikey", m_config.anonKey.toUtf8()},
                    {"Authorization", "Bearer " + token->toUtf8()},
                    {"Content-Type", contentType}};
    HttpReply reply =
        co_await exchange("POST", path, std::move(headers), std::move(bytes), m_options.timings.send);
    if (reply.status > 299)
        throw BackendError(
            BackendFailure::http,
            // Masked whole, then taken as a reader would: a page or a dump of megabytes is cut to a
            // sentence, and no secret is cut in two before it could be masked.
            refusalText(reply.status, withoutSecrets(QString::fromUtf8(reply.body), secrets(token)).toUtf8()),
            reply.status);
    co_return reply;
}

namespace {

std::optional<ordered_json> decodedReply(const HttpReply& reply) {
    if (reply.body.trimmed().isEmpty())
        return std::nullopt;
    std::optional<ordered_json> decoded = decodeJson(reply.body);
    if (!decoded)
        throw BackendError(BackendFailure::badReply, transferFailureText(BackendFailure::badReply));
    return decoded;
}

} // namespace

QCoro::Task<std::optional<ordered_json>> BackendClient::authorizedSend(QString path, QByteArray bytes,
                                                                       QByteArray contentType) {
    const HttpReply reply =
        co_await postAuthorized(std::move(path), std::move(bytes), std::move(contentType));
    co_return decodedReply(reply);
}

QCoro::Task<std::optional<ordered_json>> BackendClient::sendRpc(QString fn, QByteArray body, QString user) {
    const HttpReply reply = co_await postAuthorized(QStringLiteral("/rest/v1/rpc/") + fn, std::move(body),
                                                    kJson, std::move(user));
    co_return decodedReply(reply);
}

ordered_json BackendClient::rpcBody(const ordered_json& data) const {
    ordered_json p = data.is_object() ? data : ordered_json::object();
    p["install_id"] = utf8(m_installId.value_or(QString()));
    p["app_version"] = kProgramVersion;
    p["platform"] = kPlatform;
    // Made once per call and kept with it: a call sent again (a connection
    // reset after the backend received it, the replay of a kept call) is
    // known by the backend as the same one and carried out once. Last, so
    // that a caller's member of that name cannot stand in for it.
    p.erase("request_id");
    p["request_id"] = utf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return ordered_json{{"p", std::move(p)}};
}

QCoro::Task<std::optional<ordered_json>> BackendClient::callRpc(QString fn, ordered_json data,
                                                                bool keepIfOffline) {
    const std::optional<QString> user = signedInUser();
    if (!isUsable() || !user || gone())
        co_return std::nullopt;
    if (!isProcedureName(fn)) {
        qCWarning(lcCloud) << "call refused: not a procedure name";
        co_return std::nullopt;
    }
    const ordered_json body = rpcBody(data);
    QPointer<BackendClient> self(this);
    std::optional<BackendFailure> failed;
    try {
        co_return co_await sendRpc(fn, jsonBytes(body), *user);
    } catch (const BackendError& e) {
        failed = e.kind();
        qCDebug(lcCloud).noquote() << "call" << fn << "failed, kind" << int(e.kind()) << "status"
                                   << e.status();
    } catch (const std::exception&) {
        qCDebug(lcCloud).noquote() << "call" << fn << "failed";
    }
    if (!self || self->gone())
        co_return std::nullopt;
    // Only a call that never reached the backend is kept: one it refused or
    // that timed out may have been carried out. One held back because the
    // account changed waits for its own user.
    if (keepIfOffline && failed &&
        (*failed == BackendFailure::socket || *failed == BackendFailure::tls ||
         *failed == BackendFailure::notUsable))
        m_kept.keep(KeptCall{fn, *user, body});
    co_return std::nullopt;
}

QCoro::Task<std::optional<ordered_json>> BackendClient::callRpcStrict(QString fn, ordered_json data,
                                                                      bool keepIfOffline) {
    const std::optional<QString> user = signedInUser();
    if (!isUsable() || !user)
        throw failure(BackendFailure::notUsable);
    if (!isProcedureName(fn))
        throw failure(BackendFailure::invalidRequest);
    const ordered_json body = rpcBody(data);
    QPointer<BackendClient> self(this);
    try {
        co_return co_await sendRpc(fn, jsonBytes(body), *user);
    } catch (const BackendError& e) {
        if (keepIfOffline && self && !self->gone() &&
            (e.kind() == BackendFailure::socket || e.kind() == BackendFailure::tls ||
             e.kind() == BackendFailure::notUsable))
            self->m_kept.keep(KeptCall{fn, *user, body});
        throw;
    }
}

QCoro::Task<> BackendClient::replayPendingCalls() {
    if (!isUsable() || m_replaying || gone())
        co_return;
    QPointer<BackendClient> self(this);
    m_replaying = true;
    struct EndOfReplay {
        QPointer<BackendClient> client;
        ~EndOfReplay() {
            if (client)
                client->m_replaying = false;
        }
    } endOfReplay{self};

    QStringList files;
    try {
        files = KeptCalls::files();
    } catch (const AppError&) {
        co_return;
    }
    for (const QString& path : files) {
        const std::optional<QString> user = signedInUser();
        if (!isUsable() || !user)
            co_return;
        // Sent already by this run, but the folder would not let it go.
        if (m_unremovable.contains(path))
            continue;
        const KeptCalls::Reading reading = KeptCalls::read(path);
        if (!reading.call) {
            // One the system will not open now (an antivirus holding it) waits for the next replay.
            if (reading.damaged) {
                qCInfo(lcCloud) << "unreadable kept call deleted";
                QFile::remove(path);
            }
            continue;
        }
        const std::optional<KeptCall>& call = reading.call;
        if (call->user != *user)
            continue;
        std::optional<BackendError> error;
        try {
            co_await postAuthorized(QStringLiteral("/rest/v1/rpc/") + call->fn, jsonBytes(call->body), kJson,
                                    call->user);
        } catch (const BackendError& e) {
            error = e;
        }
        if (!self || self->gone())
            co_return;
        if (error && !refusedForGood(*error)) {
            qCDebug(lcCloud) << "replay stopped, kind" << int(error->kind()) << "status" << error->status();
            co_return;
        }
        QFile file(path);
        if (!file.remove())
            unremovableCall(path, file.errorString());
    }
}

void BackendClient::unremovableCall(const QString& path, const QString& why) {
    m_unremovable.insert(path);
    if (std::exchange(m_saidUnremovable, true))
        return;
    const QString line = QStringLiteral("Envois : un appel envoyé ne peut pas être retiré du dossier (%1) ; "
                                        "il repartira au prochain démarrage")
                             .arg(why);
    qCWarning(lcCloud).noquote() << line;
    appendError(line, QString());
}

// Takes the token as an argument instead of asking m_tokens, because during a sign-in there is no
// account yet and validAccessToken would give nothing. A missing row or an error status gives
// nothing, but a transfer failure is thrown: restoring a session offline depends on that
// difference.
QCoro::Task<std::optional<ordered_json>> BackendClient::fetchProfile(QString accessToken) {
    if (!isConfigured())
        throw failure(BackendFailure::notUsable);
    const std::optional<QString> userId = userIdFromToken(accessToken);
    if (!userId)
        co_return std::nullopt;
    // The id is percent-encoded so that a character such as & or # in it cannot change the query.
    const QString path = QStringLiteral("/rest/v1/profiles?id=eq.%1&select=*")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(*userId)));
    Headers headers{{"apikey", m_config.anonKey.toUtf8()},
                    {"Authorization", "Bearer " + accessToken.toUtf8()}};
    const HttpReply reply =
        co_await exchange("GET", path, std::move(headers), QByteArray(), m_options.timings.profile);
    if (reply.status >= 300)
        co_return std::nullopt;
    const std::optional<ordered_json> rows = decodeJson(reply.body);
    // The reply is a list even for a single id. An empty one means there is no such profile, and
    // front() must not be called on it.
    if (!rows || !rows->is_array() || rows->empty() || !rows->front().is_object())
        co_return std::nullopt;
    co_return rows->front();
}

// Uses the anonymous key for both headers, so it works with nobody signed in. Failures to fetch or
// decode give nothing instead of an error.
QCoro::Task<std::optional<AppVersionInfo>> BackendClient::fetchAppVersion() {
    if (!isConfigured())
        co_return std::nullopt;
    const QByteArray key = m_config.anonKey.toUtf8();
    Headers headers{{"apikey", key}, {"Authorization", "Bearer " + key}};
    HttpReply reply;
    try {
        reply = co_await exchange(
            "GET", QStringLiteral("/rest/v1/app_versions?platform=eq.%1&select=*").arg(kPlatform),
            std::move(headers), QByteArray(), m_options.timings.version);
    } catch (const BackendError&) {
        co_return std::nullopt;
    }
    if (reply.status >= 300)
        co_return std::nullopt;
    const std::optional<ordered_json> rows = decodeJson(reply.body);
    if (!rows)
        co_return std::nullopt;
    co_return parseAppVersion(*rows);
}

QCoro::Task<bool> BackendClient::checkHealth() {
    // With no backend configured there is nothing to find at fault, so the answer is true.
    if (!isConfigured())
        co_return true;
    Headers headers{{"apikey", m_config.anonKey.toUtf8()}};
    try {
        const HttpReply reply = co_await exchange("GET", QStringLiteral("/auth/v1/health"),
                                                  std::move(headers), QByteArray(), m_options.timings.health);
        // Any status under 500 shows that a server is answering: a 401 counts as healthy, a 503
        // does not.
        co_return reply.status < 500;
    } catch (const BackendError&) {
        co_return false;
    }
}

// Fetches from a full address without the backend's key, token or configuration. Failures are
// rethrown as NetworkError with a short phrase, and the default limits apply when none are given.
QCoro::Task<ordered_json> BackendClient::fetchPublicJson(QString address, std::optional<HttpLimits> limits) {
    if (gone())
        throw NetworkError(BackendFailure::cancelled, transferFailurePhrase(BackendFailure::cancelled));
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    HttpRequest request{"GET", QUrl(address), {}, {}, limits.value_or(m_options.timings.publicJson)};
    HttpReply reply;
    try {
        reply = co_await m_transfers->send(std::move(request));
    } catch (const BackendError& e) {
        throw NetworkError(e.kind(), transferFailurePhrase(e.kind()));
    }
    // Stricter than the backend calls: a 204 is refused as well, because a JSON body is expected.
    if (reply.status != 200)
        throw NetworkError(
            BackendFailure::http,
            ::tr(QStringLiteral("réponse %1"), QStringLiteral("response %1")).arg(reply.status),
            reply.status);
    std::optional<ordered_json> decoded = decodeJson(reply.body);
    if (!decoded)
        throw NetworkError(BackendFailure::badReply, transferFailurePhrase(BackendFailure::badReply));
    co_return std::move(*decoded);
}

QCoro::Task<QString> BackendClient::requiredToken() {
    if (!isConfigured())
        throw failure(BackendFailure::notUsable);
    QPointer<BackendClient> self(this);
    std::optional<QString> token;
    if (m_tokens)
        token = co_await m_tokens->validAccessToken();
    if (!self || self->gone())
        throw cancelled();
    if (!token || token->isEmpty())
        throw failure(BackendFailure::sessionExpired);
    co_return *token;
}

QCoro::Task<ordered_json> BackendClient::fetchRows(QString query, HttpLimits limits) {
    const QString token = co_await requiredToken();
    Headers headers{{"apikey", m_config.anonKey.toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}};
    const HttpReply reply = co_await exchange("GET", QStringLiteral("/rest/v1/") + query, std::move(headers),
                                              QByteArray(), limits);
    if (reply.status > 299)
        throw BackendError(
            BackendFailure::http,
            withoutSecrets(QString::number(reply.status) + u' ' + QString::fromUtf8(reply.body),
                           secrets(token)),
            reply.status);
    std::optional<ordered_json> decoded = decodeJson(reply.body);
    if (!decoded)
        throw failure(BackendFailure::badReply);
    co_return std::move(*decoded);
}

QCoro::Task<> BackendClient::downloadObject(QString bucket, QString objectPath, QIODevice* sink,
                                            HttpLimits limits, ReceiveLimits receive,
                                            TransferControl* control) {
    // Each segment is encoded on its own: a name can never climb out of its bucket.
    QStringList segments;
    for (const QString& segment : objectPath.split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            throw failure(BackendFailure::invalidRequest);
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    if (segments.isEmpty() || bucket.isEmpty() || bucket.contains(u'/'))
        throw failure(BackendFailure::invalidRequest);
    const QString token = co_await requiredToken();
    Headers headers{{"apikey", m_config.anonKey.toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}};
    HttpRequest request{"GET",
                        QUrl(m_config.url + QStringLiteral("/storage/v1/object/authenticated/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + u'/' +
                             segments.join(u'/')),
                        std::move(headers),
                        {},
                        limits};
    const HttpReply reply = co_await m_transfers->receive(std::move(request), sink, receive, control);
    if (reply.status > 299 || reply.status < 200)
        throw BackendError(
            BackendFailure::http,
            withoutSecrets(QString::number(reply.status) + u' ' + QString::fromUtf8(reply.body),
                           secrets(token)),
            reply.status);
}
