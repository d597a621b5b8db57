#pragma once

// A stand-in for the shop's hosted backend, on 127.0.0.1: the authentication
// service (/auth/v1), tables and remote procedures (/rest/v1) and the object
// store (/storage/v1), with real HS256 JSON Web Tokens and single-use rotating
// refresh tokens. Every request is checked ("apikey", bearer) and logged, and
// each route can be made to fail on demand. Tables, procedures and storage
// decisions come from a PostgreSQL database running the shop's own SQL
// (supabase/, see database.h), under the caller's role and claims as the
// hosted gateway runs them. Tests run it on a thread of their own process;
// qem_backend_dev runs it for a person.
//
// A route is one line: addRoute(method, path pattern, access, handler); a
// route added later takes precedence, so a test can replace a built-in one.
// The handler runs under the backend's lock with its state; see
// auth_routes.cpp, rest_routes.cpp and storage_routes.cpp.

#include "database.h"
#include "test_certificates.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qem_backend {

using json = nlohmann::ordered_json;

struct User {
    std::string id;
    std::string email;
    std::string password;
    std::string name;
    std::string phone;
    bool isAdmin = false;
    // False until the e-mail is confirmed: such a user cannot sign in.
    bool confirmed = true;
};

// What a route's handler sees of a request.
struct Call {
    std::string method;
    // Without the query.
    std::string path;
    // Captures of the route's pattern.
    std::vector<std::string> captures;
    std::multimap<std::string, std::string> query;
    std::string contentType;
    std::string body;
    // The body as JSON, when it is JSON.
    std::optional<json> document;
    // The user of a valid access token given as bearer.
    std::optional<std::string> userId;

    std::string param(const std::string& name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";

    static Reply json(int status, const qem_backend::json& value);
    static Reply empty(int status = 204);
    static Reply html(int status, const std::string& text);
};

// Who may call a route.
enum class Access {
    open,         // nothing checked (public documents)
    key,          // "apikey"; a bearer, when given, must be valid
    keyAndBearer, // "apikey" and a bearer: the key itself or a valid access token
    user,         // "apikey" and a valid access token
};

// How a route fails on demand. Faults apply to the requests of one path
// (without query), or to every path with "*".
struct Fault {
    // Answer this status and body instead of the route (0: the route answers).
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    // Wait this long before the status and headers.
    std::chrono::milliseconds delay{0};
    // Send the first half of the body, then wait this long before the rest.
    std::chrono::milliseconds stall{0};
    // Drop the connection without any answer.
    bool reset = false;
    // Let the route carry the request out, then drop the connection without
    // its answer (a reset after the backend received the request).
    bool resetAfterRoute = false;
    // Let this many matching requests through first.
    int skip = 0;
    // Apply to this many requests, then let them through (-1: to all).
    int times = -1;

    static Fault answer(int status, std::string body, std::string contentType = "application/json");
    static Fault htmlPage(int status, const std::string& text);
};

struct LoggedRequest {
    std::string method;
    std::string path;
    // Path and query as sent.
    std::string target;
    std::optional<std::string> apikey;
    std::optional<std::string> authorization;
    std::optional<std::string> contentType;
    std::string body;
};

struct RpcCall {
    std::string fn;
    json body;
    std::optional<std::string> user;
};

struct StoredObject {
    std::string bucket;
    std::string path;
    std::string contentType;
    std::string owner;
    std::string bytes;
};

struct Tokens {
    std::string access;
    std::string refresh;
};

// What the public NHTSA services know (nhtsa_routes.cpp), in their replies' shapes.
struct VehicleServices {
    // VIN → the one element of DecodeVinValues' "Results"; an array stands for
    // the whole "Results" list (an empty one, say). A VIN absent here gets the
    // service's answer for a VIN it does not know.
    std::map<std::string, json> vins;
    // "MAKE|MODEL|YEAR" (upper case) → recallsByVehicle's "results".
    std::map<std::string, json> recalls;
    // "MAKE|MODEL|YEAR" (upper case) → byYmmt's "results" (each with "safetyIssues").
    std::map<std::string, json> vehicles;
    // nhtsaId → byNhtsaId's "results".
    std::map<long long, json> documents;
};

// Sample cars for development and screenshots: the demo car's VIN and a few
// real-looking ones, with recalls and bulletins.
void loadVehicleSamples(VehicleServices& services);

// The backend's data, reached by handlers under the lock.
struct State {
    std::string anonKey;
    std::string jwtSecret;
    std::chrono::seconds accessLifetime{3600};
    // Sign-ups wait for an e-mail confirmation instead of signing in at once.
    bool confirmSignups = false;
    std::vector<User> users;
    // The shop's database (owned by the backend).
    Database* database = nullptr;
    std::map<std::string, Reply> rpcReplies;
    std::vector<RpcCall> rpcCalls;
    std::vector<StoredObject> objects;
    std::map<std::string, Reply> publicDocuments;
    VehicleServices vehicles;
    // Live refresh tokens and their user; a used one moves to usedRefresh.
    std::map<std::string, std::string> refreshTokens;
    std::vector<std::string> usedRefresh;
    std::map<std::string, std::string> recoveryCodes;
    // Every access and refresh token ever issued.
    std::vector<std::string> issued;
    // Called with (e-mail, code) when a recovery code is made.
    std::function<void(const std::string&, const std::string&)> onRecoveryCode;
    // Called with each remote procedure call recorded.
    std::function<void(const RpcCall&)> onRpcCall;

    User* userById(const std::string& id);
    // Adds the account, and its row in the database's auth.users (its
    // profile follows; staff get is_admin).
    void addUserRecord(const User& user);
    // Who the gateway runs the call as: the token's user, or the public key.
    Caller callerOf(const Call& call) const;
    // Forgets every stored object, bytes and rows.
    void clearObjects();
    User* userByEmail(const std::string& email);
    // Issues an access token and a refresh token for the user.
    Tokens issueTokens(const User& user);
    // {"access_token", "token_type", "expires_in", "refresh_token", "user"}.
    json tokenReply(const User& user);
    json userJson(const User& user) const;
    // The user id of a valid, unexpired access token.
    std::optional<std::string> userOfToken(const std::string& token) const;
};

class LocalBackend {
public:
    struct Options {
        std::string anonKey = "qem-local-anon-key-5f1d2c9a";
        // 0: any free port.
        int port = 0;
        // Serve HTTPS with this certificate.
        std::optional<TlsFiles> tls;
    };
    using Handler = std::function<Reply(const Call&, State&)>;

    explicit LocalBackend(Options options);
    LocalBackend() : LocalBackend(Options{}) {}
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Listens on 127.0.0.1; false when it cannot.
    bool start();
    // Stops listening and ends every request under way (delays and stalls end at once).
    void stop();
    // Refuses connections (nothing listens on the port) while keeping the data,
    // then listens again on the same port.
    void setRefusing(bool refusing);

    int port() const { return m_port; }
    // "http://127.0.0.1:{port}" (https with a certificate).
    std::string url() const;
    const std::string& anonKey() const { return m_options.anonKey; }

    void addRoute(const std::string& method, const std::string& pattern, Access access, Handler handler);

    // Runs `change` on the data under the lock.
    template <typename F> auto withState(F change) {
        std::lock_guard lock(m_mutex);
        return change(m_state);
    }
    // A user; its id (a UUID) is made when empty.
    std::string addUser(User user);
    // Signs the user in without a request.
    Tokens signIn(const std::string& email);
    // An access token for `userId` that expired `ago` ago.
    std::string expiredAccessToken(const std::string& userId,
                                   std::chrono::seconds ago = std::chrono::seconds(60));
    // The app_versions rows (replacing all): {"platform", "latest", "minimum", "url", "message"}.
    void setAppVersions(const json& rows);
    // Records a car as the shop flagged it: {"label", "owner_name", "tune",
    // "note", "mode", "tuned_at", "calibration" (the reference)}.
    void setTunedVehicle(const std::string& vin, const json& record);
    // The record of a flagged car, with the same members.
    std::optional<json> tunedVehicle(const std::string& vin) const;
    void clearTunedVehicles();
    // Prepared log profiles: {"id", "user_id", "vin", "profile"}.
    void addLogProfile(const json& row);
    // Runs SQL on the database as its owner (a test's set-up or check).
    std::vector<Row> sql(const std::string& statement,
                         const std::vector<std::optional<std::string>>& params = {});
    void setRpcReply(const std::string& fn, Reply reply);
    void setPublicDocument(const std::string& path, Reply reply);

    void setFault(const std::string& path, Fault fault);
    void clearFaults();

    std::vector<LoggedRequest> requests() const;
    void clearRequests();
    std::vector<RpcCall> rpcCalls() const;
    std::vector<StoredObject> objects() const;
    std::optional<std::string> recoveryCode(const std::string& email) const;
    // What must never appear in the program's files and logs: the key, every
    // token issued and every user's password.
    std::vector<std::string> secrets() const;

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Access access;
        Handler handler;
    };
    struct ActiveFault {
        Fault fault;
        int seen = 0;
        int applied = 0;
    };

    void dispatch(const httplib::Request& request, httplib::Response& response);
    std::optional<Fault> takeFault(const std::string& path);
    // Waits, unless the backend stops first; false when it stopped.
    bool pause(std::chrono::milliseconds duration);
    std::optional<Reply> refused(const Route& route, const httplib::Request& request, Call& call) const;

    Options m_options;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::unique_ptr<Database> m_database;
    State m_state;
    std::vector<Route> m_routes;
    std::map<std::string, ActiveFault> m_faults;
    std::vector<LoggedRequest> m_log;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    bool m_stopping = false;
    std::condition_variable m_wake;
};

// The built-in routes, each service in its own file.
void addAuthRoutes(LocalBackend& backend);
void addRestRoutes(LocalBackend& backend);
void addStorageRoutes(LocalBackend& backend);
// vPIC's DecodeVinValues and the NHTSA API's recalls, byYmmt and byNhtsaId.
void addVehicleServiceRoutes(LocalBackend& backend);
// The gateway's answer to a failed statement: PostgreSQL's error as JSON, with
// the status the gateway gives its SQLSTATE.
Reply sqlFailure(const SqlError& error, bool authenticated);

} // namespace qem_backend
