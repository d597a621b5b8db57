#include "account_session.h"

#include "cloud/backend_client.h"
#include "cloud/backend_replies.h"
#include "cloud/logging.h"
#include "cloud/telemetry.h"
#include "core/detached.h"
#include "core/json_reader.h"
#include "core/regular_file.h"
#include "core/texts.h"
#include "core/time_text.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

constexpr auto kSessionFile = "session.json";
// A session file is a few hundred bytes; anything larger is not ours.
constexpr qint64 kSessionFileLimit = 256 * 1024;
constexpr int kExpiryMarginS = 60;

QString folderOf(const AccountSession::Options& options) {
    return options.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                    : options.folder;
}

std::optional<QString> textOf(const ordered_json& object, const char* member) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(member);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return qstr(*found);
}

AuthError profileNotFound() {
    return AuthError(BackendFailure::http,
                     ::tr(QStringLiteral("Profil introuvable."), QStringLiteral("Profile not found.")));
}

SystemTime systemTimeOf(const QDateTime& when) {
    return SystemTime(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

// The install report, then the calls kept while offline; the client may go
// away at any step.
QCoro::Task<> reportInstallThenReplay(QPointer<BackendClient> client) {
    if (!client)
        co_return;
    // Built before the co_await: GCC 12 mishandles braced lists of literals inside it.
    ordered_json members{{"os", utf8(QSysInfo::prettyProductName())}};
    co_await client->callRpc(QStringLiteral("report_install"), std::move(members), false);
    if (!client)
        co_return;
    co_await client->replayPendingCalls();
}

} // namespace

std::optional<SessionFile> parseSessionFile(const QByteArray& bytes) {
    const std::optional<ordered_json> read = readJson(bytes);
    if (!read || !read->is_object())
        return std::nullopt;
    const ordered_json& document = *read;
    const ordered_json account = document.value("account", ordered_json());
    if (!account.is_object())
        return std::nullopt;
    const auto admin = account.find("isAdmin");
    return SessionFile{document.value("refresh", ordered_json()), textOf(document, "verifiedAt"),
                       AccountInfo{textOf(account, "userId").value_or(QString()),
                                   textOf(account, "email").value_or(QString()),
                                   textOf(account, "name").value_or(QString()),
                                   admin != account.end() && admin->is_boolean() && admin->get<bool>()}};
}

TokenReply parseTokenReply(const ordered_json& reply) {
    TokenReply tokens{textOf(reply, "access_token"), textOf(reply, "refresh_token")};
    if (!reply.is_object())
        return tokens;
    if (const auto found = reply.find("expires_in"); found != reply.end() && found->is_number()) {
        const double seconds = found->get<double>();
        if (std::isfinite(seconds))
            tokens.lifetimeS = int(std::clamp(seconds, 0.0, double(std::numeric_limits<int>::max() / 2)));
    }
    return tokens;
}

AccountInfo accountFromProfileRow(const QString& userId, const ordered_json& row) {
    const bool admin = row.is_object() && row.contains("is_admin") && row["is_admin"].is_boolean() &&
                       row["is_admin"].get<bool>();
    return AccountInfo{userId, textOf(row, "email").value_or(QString()),
                       textOf(row, "name").value_or(QString()), admin};
}

AccountSession::AccountSession(BackendClient& client, Telemetry& telemetry, Options options, QObject* parent)
    : QObject(parent), m_client(client), m_telemetry(telemetry), m_options(std::move(options)),
      m_secrets(folderOf(m_options), m_options.useSystemSecretStore) {}

AccountSession::~AccountSession() = default;

QString AccountSession::sessionFilePath() const {
    return QDir(folderOf(m_options)).filePath(QString::fromLatin1(kSessionFile));
}

std::optional<QString> AccountSession::signedInUserId() const {
    return m_account ? std::optional(m_account->userId) : std::nullopt;
}

void AccountSession::applyTokenReply(const ordered_json& reply) {
    const TokenReply tokens = parseTokenReply(reply);
    m_accessToken = tokens.accessToken;
    if (tokens.refreshToken)
        m_refreshToken = tokens.refreshToken;
    m_expiry = now().addSecs(qint64(tokens.lifetimeS) - kExpiryMarginS);
}

QCoro::Task<> AccountSession::fetchProfile() {
    QPointer<AccountSession> self(this);
    const QString token = m_accessToken.value_or(QString());
    const std::optional<QString> userId = userIdFromToken(token);
    if (!userId)
        throw profileNotFound();
    const quint64 generation = m_generation;
    const std::optional<ordered_json> row = co_await m_client.fetchProfile(token);
    if (!self || generation != m_generation)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    if (!row)
        throw profileNotFound();
    m_account = accountFromProfileRow(*userId, *row);
    m_verifiedAt = now();
    saveSession();
    emit changed();
}

QCoro::Task<> AccountSession::signIn(QString email, QString password) {
    QPointer<AccountSession> self(this);
    ++m_generation;
    const quint64 generation = m_generation;
    ordered_json body{{"email", utf8(email)}, {"password", utf8(password)}};
    const ordered_json reply =
        co_await m_client.authRequest(QStringLiteral("token?grant_type=password"), std::move(body));
    if (!self || generation != m_generation)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    applyTokenReply(reply);
    co_await fetchProfile();
}

QCoro::Task<bool> AccountSession::signUp(QString email, QString password, QString name, QString phone) {
    QPointer<AccountSession> self(this);
    const ordered_json data{{"name", utf8(name)},
                            {"phone", utf8(phone)},
                            {"consent_at", utf8(utcIsoText(now()))},
                            {"lang", currentLanguage() == AppLang::en ? "en" : "fr"}};
    ++m_generation;
    const quint64 generation = m_generation;
    ordered_json body{{"email", utf8(email)}, {"password", utf8(password)}, {"data", data}};
    const ordered_json reply = co_await m_client.authRequest(QStringLiteral("signup"), std::move(body));
    if (!self || generation != m_generation)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    // No token: the backend sent a confirmation e-mail first.
    if (!textOf(reply, "access_token"))
        co_return true;
    applyTokenReply(reply);
    co_await fetchProfile();
    co_return false;
}

QCoro::Task<> AccountSession::requestPasswordCode(QString email) {
    ordered_json body{{"email", utf8(email)}};
    co_await m_client.authRequest(QStringLiteral("recover"), std::move(body));
}

QCoro::Task<> AccountSession::resetPassword(QString email, QString code, QString newPassword) {
    QPointer<AccountSession> self(this);
    ++m_generation;
    const quint64 generation = m_generation;
    ordered_json verification{{"type", "recovery"}, {"email", utf8(email)}, {"token", utf8(code)}};
    const ordered_json verified =
        co_await m_client.authRequest(QStringLiteral("verify"), std::move(verification));
    if (!self || generation != m_generation)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    if (!textOf(verified, "access_token"))
        throw AuthError(BackendFailure::http, ::tr(QStringLiteral("Code invalide ou expiré."),
                                                   QStringLiteral("Invalid or expired code.")));
    applyTokenReply(verified);
    ordered_json change{{"password", utf8(newPassword)}};
    co_await m_client.authRequest(QStringLiteral("user"), std::move(change), m_accessToken, "PUT");
    if (!self || generation != m_generation)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    co_await fetchProfile();
}

QCoro::Task<std::optional<QString>> AccountSession::validAccessToken() {
    if (!m_account)
        co_return std::nullopt;
    if (m_accessToken && m_expiry && now() <= *m_expiry) {
        // A copy: QCoro moves from whatever co_return names.
        std::optional<QString> token = m_accessToken;
        co_return token;
    }
    if (!m_refreshToken)
        co_return std::nullopt;
    co_return co_await sharedRefresh();
}

QCoro::Task<std::optional<QString>> AccountSession::sharedRefresh() {
    QPointer<AccountSession> self(this);
    if (m_refreshing) {
        co_await qCoro(this, &AccountSession::refreshEnded);
    } else {
        m_refreshing = true;
        RefreshOutcome outcome = co_await refresh();
        if (!self)
            co_return std::nullopt;
        m_lastRefresh = std::move(outcome);
        m_refreshing = false;
        emit refreshEnded();
    }
    if (!self)
        co_return std::nullopt;
    if (m_lastRefresh.unreachable)
        throw AuthError(*m_lastRefresh.unreachable, m_lastRefresh.message);
    // A copy: QCoro moves from whatever co_return names.
    std::optional<QString> token = m_lastRefresh.token;
    co_return token;
}

QCoro::Task<AccountSession::RefreshOutcome> AccountSession::refresh() {
    QPointer<AccountSession> self(this);
    const quint64 generation = m_generation;
    const QString spent = m_refreshToken.value_or(QString());
    ordered_json reply;
    try {
        ordered_json body{{"refresh_token", utf8(spent)}};
        reply =
            co_await m_client.authRequest(QStringLiteral("token?grant_type=refresh_token"), std::move(body));
    } catch (const BackendError& e) {
        RefreshOutcome outcome;
        if (e.kind() == BackendFailure::socket || e.kind() == BackendFailure::tls) {
            outcome.unreachable = e.kind();
            outcome.message = e.message();
        }
        qCInfo(lcCloud) << "token refresh failed, kind" << int(e.kind()) << "status" << e.status();
        co_return outcome;
    }
    if (!self || generation != m_generation)
        co_return RefreshOutcome{};
    applyTokenReply(reply);
    // The old refresh token is spent: the new one must be on disk at once.
    saveSession();
    RefreshOutcome outcome{m_accessToken, std::nullopt, QString()};
    co_return outcome;
}

QCoro::Task<bool> AccountSession::restoreSession() {
    QPointer<AccountSession> self(this);
    if (m_restoring) {
        co_await qCoro(this, &AccountSession::restoreEnded);
        co_return self&& m_lastRestore;
    }
    m_restoring = true;
    const bool restored = co_await restore();
    if (!self)
        co_return false;
    m_restoring = false;
    m_lastRestore = restored;
    emit restoreEnded();
    co_return restored;
}

QCoro::Task<bool> AccountSession::restore() {
    QPointer<AccountSession> self(this);
    if (!m_client.isConfigured() || !readSessionFile())
        co_return false;
    const quint64 generation = m_generation;
    std::optional<BackendError> failure;
    try {
        const std::optional<QString> token = co_await sharedRefresh();
        if (!self)
            co_return false;
        if (!token)
            throw AuthError(BackendFailure::sessionExpired,
                            transferFailureText(BackendFailure::sessionExpired));
        co_await fetchProfile();
        co_return true;
    } catch (const BackendError& e) {
        failure = e;
    }
    if (!self || generation != m_generation)
        co_return false;
    if (failure->kind() == BackendFailure::socket && m_verifiedAt) {
        const qint64 days = m_verifiedAt->secsTo(now()) / 86400;
        if (days <= kOfflineDays) {
            qCInfo(lcCloud) << "session kept offline," << days << "days after its last check";
            emit changed();
            co_return true;
        }
    }
    qCInfo(lcCloud) << "session not restored, kind" << int(failure->kind());
    m_account.reset();
    m_accessToken.reset();
    m_expiry.reset();
    emit changed();
    co_return false;
}

bool AccountSession::readSessionFile() {
    const RegularFileRead file = readRegularFile(sessionFilePath(), kSessionFileLimit);
    if (!file.ok())
        return false;
    std::optional<SessionFile> saved = parseSessionFile(file.bytes);
    if (!saved)
        return false;
    const std::optional<QString> refresh = m_secrets.recover(saved->refresh);
    if (!refresh)
        return false;
    m_account = saved->account;
    m_refreshToken = refresh;
    m_verifiedAt = saved->verifiedAt ? parseLocalIso(*saved->verifiedAt) : std::nullopt;
    m_accessToken.reset();
    m_expiry.reset();
    // A token an older version left in clear moves to the protected store now.
    if (saved->refresh.is_string())
        saveSession();
    return true;
}

void AccountSession::saveSession() {
    ordered_json refresh = nullptr;
    if (m_refreshToken) {
        if (const std::optional<ordered_json> kept = m_secrets.protect(*m_refreshToken))
            refresh = *kept;
        else
            // Never in clear: without a place for it the session lasts this run only.
            qCWarning(lcCloud) << "the refresh token could not be kept: the next start signs in again";
    } else {
        m_secrets.erase();
    }
    ordered_json account = nullptr;
    if (m_account)
        account = ordered_json{{"userId", utf8(m_account->userId)},
                               {"email", utf8(m_account->email)},
                               {"name", utf8(m_account->name)},
                               {"isAdmin", m_account->isAdmin}};
    const ordered_json document{
        {"refresh", refresh},
        {"verifiedAt", m_verifiedAt ? ordered_json(utf8(localIsoMicrosText(systemTimeOf(*m_verifiedAt))))
                                    : ordered_json(nullptr)},
        {"account", account}};
    const QString path = sessionFilePath();
    const QByteArray bytes = jsonBytes(document);
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        qCWarning(lcCloud).noquote() << "session.json not written:" << file.errorString();
}

void AccountSession::forget() {
    m_account.reset();
    m_accessToken.reset();
    m_refreshToken.reset();
    m_expiry.reset();
    m_verifiedAt.reset();
    m_secrets.erase();
    QFile::remove(sessionFilePath());
}

QCoro::Task<> AccountSession::signOut() {
    QPointer<AccountSession> self(this);
    // A refresh or sign-in still under way must not bring the session back.
    ++m_generation;
    const std::optional<QString> token = m_accessToken;
    if (token && !token->isEmpty()) {
        try {
            co_await m_client.authRequest(QStringLiteral("logout"), ordered_json::object(), token);
        } catch (const std::exception&) {
            qCInfo(lcCloud) << "logout not confirmed by the backend; signed out here";
        }
        if (!self)
            co_return;
    }
    forget();
    emit changed();
}

void AccountSession::onSignedIn() {
    if (m_account)
        m_telemetry.logEvent(QStringLiteral("session_compte"),
                             ordered_json{{"email", utf8(m_account->email)}});
    // What was logged while nobody was signed in goes out now.
    runDetached(m_telemetry.flushEvents());
    if (m_client.isUsable())
        runDetached(reportInstallThenReplay(QPointer<BackendClient>(&m_client)));
    emit signedIn();
}
