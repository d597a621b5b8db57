#pragma once

#include "cloud/account_tokens.h"
#include "cloud/backend_error.h"
#include "core/json.h"
#include "core/secret_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class BackendClient;
class Telemetry;

// The signed-in account, as its profile row describes it.
struct AccountInfo {
    QString userId;
    QString email;
    QString name;
    // The shop's own staff.
    bool isAdmin = false;

    bool operator==(const AccountInfo&) const = default;
};

// session.json as read from disk, before the secret store gives the refresh
// token back: the stored token (as the store wrote it), when the profile was
// last fetched, and the account.
struct SessionFile {
    ordered_json refresh;
    std::optional<QString> verifiedAt;
    AccountInfo account;
};
// Nothing unless the bytes are a JSON object whose "account" is an object.
std::optional<SessionFile> parseSessionFile(const QByteArray& bytes);

// What a token reply gives: the tokens present and the access token's
// lifetime in seconds (an hour unless the reply says otherwise).
struct TokenReply {
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    int lifetimeS = 3600;
};
TokenReply parseTokenReply(const ordered_json& reply);

// The account a profile row describes; only a JSON true makes staff.
AccountInfo accountFromProfileRow(const QString& userId, const ordered_json& row);

// The user's account at the shop's backend: sign-in, creation, recovery by an
// e-mailed code, sign-out, and the session that keeps the user signed in
// between runs (session.json in the per-user application folder, the refresh
// token kept apart by SecretStore). The access token lives in memory only and
// is refreshed when a request needs it.
//
// Refresh tokens work once. All callers of validAccessToken (and restoreSession)
// share the one refresh in flight, and the session file is written at once
// from the state of the moment, so a token already spent is never sent twice
// nor saved over the fresh one. A refresh answered after a sign-out or another
// sign-in is dropped.
//
// The window and qem_diag share session.json: when one refreshes, the other's
// token is spent. A refused refresh reads the file again and, when another
// program saved a newer token of the same account, refreshes once with it;
// only then is the session over. A write keeps a newer token another program
// saved since this one last read or wrote the file, under a lock file.
class AccountSession : public QObject, public AccountTokens {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // How long a session restored without network stays signed in after the
    // last successful profile fetch, in whole days.
    static constexpr int kOfflineDays = 30;

    struct Options {
        // Where session.json lives; empty: the per-user application folder.
        QString folder;
        Clock clock = &QDateTime::currentDateTime;
        // False keeps the refresh token in the private file without asking
        // the desktop's Secret Service.
        bool useSystemSecretStore = true;
    };

    AccountSession(BackendClient& client, Telemetry& telemetry, Options options, QObject* parent = nullptr);
    AccountSession(BackendClient& client, Telemetry& telemetry, QObject* parent = nullptr)
        : AccountSession(client, telemetry, Options{}, parent) {}
    ~AccountSession() override;

    const std::optional<AccountInfo>& account() const { return m_account; }
    bool isSignedIn() const { return m_account.has_value(); }
    // A signed-in account of the shop's staff.
    bool isStaff() const { return m_account && m_account->isAdmin; }
    // Why the session ended by itself (the backend refused its refresh, and
    // no other program had saved a newer token), for the sign-in screen;
    // cleared by the next sign-in.
    const std::optional<QString>& endedNotice() const { return m_endedNotice; }
    QString sessionFilePath() const;

    // Each fails with an AuthError (or the transfer's failure) whose message
    // the sign-in screen shows. Whoever was signed in is signed out here first.
    QCoro::Task<> signIn(QString email, QString password);
    // True when the backend waits for the e-mail to be confirmed (nobody is
    // signed in then); false when it signed the new user in at once.
    QCoro::Task<bool> signUp(QString email, QString password, QString name, QString phone);
    QCoro::Task<> requestPasswordCode(QString email);
    QCoro::Task<> resetPassword(QString email, QString code, QString newPassword);

    // Takes the tokens of an authentication reply; the previous refresh token
    // stays when the reply has none.
    void applyTokenReply(const ordered_json& reply);
    // Reads the profile row of the token's user into the account and saves.
    QCoro::Task<> fetchProfile();

    std::optional<QString> signedInUserId() const override;
    QCoro::Task<std::optional<QString>> validAccessToken() override;

    // Signs the user of session.json in again; true when an account is
    // available (possibly without a token, offline within kOfflineDays).
    QCoro::Task<bool> restoreSession();
    // A saved session that restoreSession would keep signed in without
    // network: its profile was fetched within kOfflineDays. Reads the file.
    bool hasOfflineSession() const;
    // The user chose to go on offline: that saved session is signed in again
    // from the file alone, asking the backend nothing (a server that trickles
    // would hold the start until its deadline). False, and nothing changed,
    // when there is no such session.
    bool restoreOffline();
    // The user chose to go on without an account (visitor mode): remembered
    // beside the session, so that a start without network may go on as a
    // visitor within kOfflineDays. A sign-in forgets it.
    void rememberVisitorChoice();
    bool visitorChosenRecently() const;
    // Tells the backend, then forgets the account here whatever it answered:
    // tokens, session.json and the kept secret. Never fails.
    QCoro::Task<> signOut();

    // After every sign-in: the account event, the install report and the
    // replay of kept calls; then signedIn() for the screens.
    void onSignedIn();

signals:
    void changed();
    void signedIn();
    // A shared operation has ended (its waiters read its outcome).
    void refreshEnded();
    void restoreEnded();

private:
    struct RefreshOutcome {
        std::optional<QString> token;
        // The refresh could not reach the backend (socket or tls).
        std::optional<BackendFailure> unreachable;
        QString message;
    };

    QCoro::Task<std::optional<QString>> sharedRefresh();
    QCoro::Task<RefreshOutcome> refresh();
    QCoro::Task<bool> restore();
    // The file's account and refresh token, as they are now.
    struct SavedSession {
        AccountInfo account;
        QString refresh;
        std::optional<QString> verifiedAt;
        bool plainToken = false; // an older version's token in clear
    };
    std::optional<SavedSession> readSaved() const;
    // A token of the signed-in account that another program saved since this
    // one last read or wrote the file.
    std::optional<QString> newerSavedToken() const;
    bool readSessionFile();
    void saveSession();
    // The backend refused the refresh and no newer token was saved: signed out here.
    void endRefusedSession();
    void forget();
    // A sign-in as anyone first ends the previous account here, so that
    // nothing of it (its kept calls, its replay under way) goes out under the
    // next account's token.
    void leavePreviousAccount();
    QDateTime now() const { return m_options.clock(); }

    BackendClient& m_client;
    Telemetry& m_telemetry;
    Options m_options;
    SecretStore m_secrets;
    std::optional<AccountInfo> m_account;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QDateTime> m_expiry;
    std::optional<QDateTime> m_verifiedAt;
    // The refresh token as session.json held it when this program last read
    // or wrote it; another value there now is another program's newer one.
    std::optional<QString> m_fileRefresh;
    // The token in memory was just issued to this program: it is the newest.
    bool m_tokenIssued = false;
    std::optional<QString> m_endedNotice;
    // Changes at every sign-in and sign-out: a reply to an older one is dropped.
    quint64 m_generation = 0;
    bool m_refreshing = false;
    RefreshOutcome m_lastRefresh;
    bool m_restoring = false;
    bool m_lastRestore = false;
};
