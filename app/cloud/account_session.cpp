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
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// Whole days from a profile fetch to `now` that still keep a session offline.
bool withinOfflineDays(const QDateTime& verifiedAt, const QDateTime& now) {
    return verifiedAt.secsTo(now) / 86400 <= AccountSession::kOfflineDays;
}

constexpr auto kSessionFile = "session.json";
constexpr auto kVisitorFile = "visiteur.json";
// A session file is a few hundred bytes; anything larger is not ours.
constexpr qint64 kSessionFileLimit = 256 * 1024;
constexpr int kExpiryMarginS = 60;
// Reading and writing session.json take milliseconds; a lock older than this
// was left by a program that died holding it.
constexpr int kLockStaleMs = 10000;
constexpr int kLockWaitMs = 2000;

// Held while session.json is read to be compared and written; without it
// (a folder that cannot hold it) the write goes on all the same.
class SessionFileLock {
public:
    explicit SessionFileLock(const QString& sessionFile) : m_lock(sessionFile + QStringLiteral(".lock")) {
        m_lock.setStaleLockTime(kLockStaleMs);
        QDir().mkpath(QFileInfo(sessionFile).absolutePath());
        if (!m_lock.tryLock(kLockWaitMs))
            qCInfo(lcCloud) << "session.json written without its lock, error" << int(m_lock.error());
    }

private:
    QLockFile m_lock;
};

// The backend refused the refresh token itself (spent, revoked), as opposed
// to failing to answer.
bool refusesTheToken(const BackendError& e) {
    return e.kind() == BackendFailure::http && (e.status() == 400 || e.status() == 401 || e.status() == 403);
}

QString folderOf(const AccountSession::Options& options) {
    return options.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                    : options.folder;
}

// Gives nothing for a value that is not an object, a missing member or a member of another type.
// Replies and files can thus be read without a type exception, and the caller chooses the default.
std::optional<QString> textOf(const ordered_json& object, const char* member) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(member);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return qstr(*found);
}

// The kind is http rather than socket on purpose of restore(): a missing profile ends the
// restoration there, while a socket failure may keep the session offline.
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
    // A QPointer turns null when the client is destroyed, so it is tested before each use that
    // follows a wait.
    if (!client)
        co_return;
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    ordered_json members{{"os", utf8(QSysInfo::prettyProductName())}};
    // False means the report is not kept when offline. callRpc turns a backend failure into an
    // empty result, so the replay below still runs after a failed report.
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
    // The number is read as a double and clamped before the cast, because converting an
    // out-of-range double to int is undefined. A reply of -5 gives 0, and a huge value gives half
    // the int maximum. A missing or non-numeric member leaves the default of 3600.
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

// m_secrets is built from m_options, not from the options parameter, which has already been moved
// from. This relies on m_options being declared before m_secrets in the class.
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
    if (tokens.refreshToken) {
        m_refreshToken = tokens.refreshToken;
        m_tokenIssued = true;
    }
    m_expiry = now().addSecs(qint64(tokens.lifetimeS) - kExpiryMarginS);
}

// Works from the access token in memory, so applyTokenReply must have run first. The user id comes
// from the token itself and not from the row. It leaves m_generation alone, being a step of an
// operation that has its own number.
QCoro::Task<> AccountSession::fetchProfile() {
    QPointer<AccountSession> self(this);
    const QString token = m_accessToken.value_or(QString());
    const std::optional<QString> userId = userIdFromToken(token);
    if (!userId)
        throw profileNotFound();
    const quint64 generation = m_generation;
    const std::optional<ordered_json> row = co_await m_client.fetchProfile(token);
    // The pointer is tested first because m_generation belongs to an object that may be gone. A
    // changed number means another sign-in or a sign-out took over, and this row must not
    // overwrite its account.
    if (!self || generation != m_generation)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    if (!row)
        throw profileNotFound();
    // These members are set before saveSession, which writes whatever they hold, and before
    // changed(), whose listeners read the account.
    m_account = accountFromProfileRow(*userId, *row);
    m_verifiedAt = now();
    saveSession();
    emit changed();
}

QCoro::Task<> AccountSession::signIn(QString email, QString password) {
    QPointer<AccountSession> self(this);
    leavePreviousAccount();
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
    leavePreviousAccount();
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
    leavePreviousAccount();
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

// Without an account there is no token to give, even if one is in memory; this is why fetchProfile
// receives its token directly during a sign-in. A token still inside its margin is returned
// without network traffic, otherwise the shared refresh decides.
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
    // Whoever finds the flag set waits for the signal instead of sending the same single-use
    // refresh token again.
    if (m_refreshing) {
        co_await qCoro(this, &AccountSession::refreshEnded);
    } else {
        m_refreshing = true;
        RefreshOutcome outcome = co_await refresh();
        if (!self)
            co_return std::nullopt;
        // The outcome is stored and the flag cleared before the signal, because waiters resumed by
        // it read m_lastRefresh, and a call made from then on must be able to start a new refresh.
        m_lastRefresh = std::move(outcome);
        m_refreshing = false;
        emit refreshEnded();
    }
    if (!self)
        co_return std::nullopt;
    // An unreachable backend is thrown to the starter and the waiters alike, so that the client
    // can keep their calls for later. A refused refresh gives an empty token instead.
    if (m_lastRefresh.unreachable)
        throw AuthError(*m_lastRefresh.unreachable, m_lastRefresh.message);
    // A copy: QCoro moves from whatever co_return names.
    std::optional<QString> token = m_lastRefresh.token;
    co_return token;
}

QCoro::Task<AccountSession::RefreshOutcome> AccountSession::refresh() {
    QPointer<AccountSession> self(this);
    const quint64 generation = m_generation;
    QString spent = m_refreshToken.value_or(QString());
    for (bool retried = false;; retried = true) {
        ordered_json reply;
        std::optional<BackendError> failure;
        try {
            ordered_json body{{"refresh_token", utf8(spent)}};
            reply = co_await m_client.authRequest(QStringLiteral("token?grant_type=refresh_token"),
                                                  std::move(body));
        } catch (const BackendError& e) {
            failure = e;
        }
        if (!self || generation != m_generation)
            co_return RefreshOutcome{};
        if (!failure) {
            applyTokenReply(reply);
            // The old refresh token is spent: the new one must be on disk at once.
            saveSession();
            RefreshOutcome outcome{m_accessToken, std::nullopt, QString()};
            co_return outcome;
        }
        qCInfo(lcCloud) << "token refresh failed, kind" << int(failure->kind()) << "status"
                        << failure->status();
        RefreshOutcome outcome;
        if (failure->kind() == BackendFailure::socket || failure->kind() == BackendFailure::tls) {
            outcome.unreachable = failure->kind();
            outcome.message = failure->message();
            co_return outcome;
        }
        if (!refusesTheToken(*failure))
            co_return outcome;
        // Another program signed in as the same account (qem_diag beside the
        // window) may have spent the token and saved the next one: used once.
        if (const std::optional<QString> newer = retried ? std::nullopt : newerSavedToken()) {
            qCInfo(lcCloud) << "refresh refused; another program saved a newer token: trying it";
            spent = *newer;
            m_refreshToken = newer;
            m_fileRefresh = newer;
            continue;
        }
        endRefusedSession();
        co_return outcome;
    }
}

void AccountSession::endRefusedSession() {
    qCInfo(lcCloud) << "session ended: its refresh was refused";
    // At start the sign-in screen is what the user expects; later it needs saying.
    if (m_account && !m_restoring)
        m_endedNotice = ::tr(QStringLiteral("Votre session a pris fin (fermée ailleurs ou expirée) : "
                                            "reconnectez-vous."),
                             QStringLiteral("Your session has ended (closed elsewhere or expired): "
                                            "sign in again."));
    ++m_generation;
    m_account.reset();
    m_accessToken.reset();
    m_refreshToken.reset();
    m_expiry.reset();
    emit changed();
}

QCoro::Task<bool> AccountSession::restoreSession() {
    QPointer<AccountSession> self(this);
    // A second caller during a restoration waits for its end and returns the same answer, so the
    // file is read and the token refreshed once for both.
    if (m_restoring) {
        co_await qCoro(this, &AccountSession::restoreEnded);
        co_return self&& m_lastRestore;
    }
    m_restoring = true;
    const bool restored = co_await restore();
    if (!self)
        co_return false;
    // As in sharedRefresh, the state is settled before the signal that wakes the waiters.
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
    if (failure->kind() == BackendFailure::socket && m_verifiedAt &&
        withinOfflineDays(*m_verifiedAt, now())) {
        qCInfo(lcCloud) << "session kept offline," << m_verifiedAt->secsTo(now()) / 86400
                        << "days after its last check";
        emit changed();
        co_return true;
    }
    qCInfo(lcCloud) << "session not restored, kind" << int(failure->kind());
    m_account.reset();
    m_accessToken.reset();
    m_expiry.reset();
    emit changed();
    co_return false;
}

bool AccountSession::hasOfflineSession() const {
    const RegularFileRead file = readRegularFile(sessionFilePath(), kSessionFileLimit);
    if (!file.ok())
        return false;
    const std::optional<SessionFile> saved = parseSessionFile(file.bytes);
    if (!saved || saved->account.userId.isEmpty() || saved->refresh.is_null() || !saved->verifiedAt)
        return false;
    const std::optional<QDateTime> verifiedAt = parseLocalIso(*saved->verifiedAt);
    return verifiedAt && withinOfflineDays(*verifiedAt, now());
}

bool AccountSession::restoreOffline() {
    if (!m_client.isConfigured() || m_account || !hasOfflineSession() || !readSessionFile())
        return false;
    qCInfo(lcCloud) << "session kept offline, without asking the backend";
    emit changed();
    return true;
}

void AccountSession::rememberVisitorChoice() {
    const QString path = QDir(folderOf(m_options)).filePath(QString::fromLatin1(kVisitorFile));
    const QByteArray bytes =
        jsonBytes(ordered_json{{"chosenAt", utf8(localIsoMicrosText(systemTimeOf(now())))}});
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit())
        qCWarning(lcCloud).noquote() << "visitor choice not written:" << file.errorString();
}

bool AccountSession::visitorChosenRecently() const {
    const RegularFileRead file = readRegularFile(
        QDir(folderOf(m_options)).filePath(QString::fromLatin1(kVisitorFile)), kSessionFileLimit);
    if (!file.ok())
        return false;
    const std::optional<ordered_json> document = readJson(file.bytes);
    if (!document || !document->is_object())
        return false;
    const std::optional<QString> chosenAt = textOf(*document, "chosenAt");
    const std::optional<QDateTime> when = chosenAt ? parseLocalIso(*chosenAt) : std::nullopt;
    return when && withinOfflineDays(*when, now());
}

std::optional<AccountSession::SavedSession> AccountSession::readSaved() const {
    const RegularFileRead file = readRegularFile(sessionFilePath(), kSessionFileLimit);
    if (!file.ok())
        return std::nullopt;
    std::optional<SessionFile> saved = parseSessionFile(file.bytes);
    if (!saved)
        return std::nullopt;
    const std::optional<QString> refresh = m_secrets.recover(saved->refresh);
    if (!refresh)
        return std::nullopt;
    return SavedSession{saved->account, *refresh, saved->verifiedAt, saved->refresh.is_string()};
}

std::optional<QString> AccountSession::newerSavedToken() const {
    if (!m_account)
        return std::nullopt;
    const std::optional<SavedSession> saved = readSaved();
    if (!saved || saved->account.userId != m_account->userId || saved->refresh == m_fileRefresh ||
        saved->refresh == m_refreshToken)
        return std::nullopt;
    return saved->refresh;
}

bool AccountSession::readSessionFile() {
    const std::optional<SavedSession> saved = readSaved();
    if (!saved)
        return false;
    m_account = saved->account;
    m_refreshToken = saved->refresh;
    m_fileRefresh = saved->refresh;
    m_tokenIssued = false;
    m_verifiedAt = saved->verifiedAt ? parseLocalIso(*saved->verifiedAt) : std::nullopt;
    m_accessToken.reset();
    m_expiry.reset();
    // A token an older version left in clear moves to the protected store now.
    if (saved->plainToken)
        saveSession();
    return true;
}

void AccountSession::saveSession() {
    const QString path = sessionFilePath();
    const SessionFileLock lock(path);
    // A token issued to another program since this one last looked is newer
    // than the one in memory, unless this one was just issued.
    if (!m_tokenIssued)
        if (const std::optional<QString> newer = newerSavedToken())
            m_refreshToken = newer;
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
    const QByteArray bytes = jsonBytes(document);
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        qCWarning(lcCloud).noquote() << "session.json not written:" << file.errorString();
        return;
    }
    m_fileRefresh = m_refreshToken;
    m_tokenIssued = false;
}

void AccountSession::leavePreviousAccount() {
    if (!m_account && !m_refreshToken && !m_accessToken)
        return;
    qCInfo(lcCloud) << "another sign-in: the previous account is signed out here";
    ++m_generation;
    forget();
    emit changed();
}

void AccountSession::forget() {
    const SessionFileLock lock(sessionFilePath());
    m_fileRefresh.reset();
    m_tokenIssued = false;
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
    // The copy serves the logout request, which needs the token as its credential; this is why
    // forget() comes after the request and not before.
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
    // An account now: a start without network goes on with it, not as a visitor.
    QFile::remove(QDir(folderOf(m_options)).filePath(QString::fromLatin1(kVisitorFile)));
    m_endedNotice.reset();
    if (m_account)
        m_telemetry.logEvent(QStringLiteral("session_compte"),
                             ordered_json{{"email", utf8(m_account->email)}});
    // What was logged while nobody was signed in goes out now.
    runDetached(m_telemetry.flushEvents());
    if (m_client.isUsable())
        runDetached(reportInstallThenReplay(QPointer<BackendClient>(&m_client)));
    emit signedIn();
}
