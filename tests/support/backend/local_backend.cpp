#include "local_backend.h"

#include "jwt.h"
#include "server_thread.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qem_backend {

std::string Call::param(const std::string& name) const {
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

Reply Reply::json(int status, const qem_backend::json& value) {
    return Reply{status, value.dump(), "application/json"};
}

Reply Reply::empty(int status) {
    return Reply{status, std::string(), "application/json"};
}

Reply Reply::html(int status, const std::string& text) {
    return Reply{status,
                 "<html><head><title>" + std::to_string(status) + "</title></head><body><h1>" + text +
                     "</h1><hr><center>proxy</center></body></html>",
                 "text/html"};
}

Fault Fault::answer(int status, std::string body, std::string contentType) {
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

Fault Fault::htmlPage(int status, const std::string& text) {
    const Reply page = Reply::html(status, text);
    return answer(status, page.body, page.contentType);
}

// --- State

User* State::userById(const std::string& id) {
    const auto found = std::find_if(users.begin(), users.end(), [&](const User& u) { return u.id == id; });
    return found == users.end() ? nullptr : &*found;
}

namespace {
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

long long secondsNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

void State::addUserRecord(const User& user) {
    users.push_back(user);
    database->run(
        "insert into auth.users (id, email, email_confirmed_at, raw_app_meta_data, raw_user_meta_data) "
        "values ($1::uuid, $2, case when $3 then now() end, '{\"provider\": \"email\"}', "
        "jsonb_build_object('name', $4::text, 'phone', $5::text))",
        {user.id, user.email, user.confirmed ? "true" : "false", user.name, user.phone});
    if (user.isAdmin)
        database->run("update public.profiles set is_admin = true where id = $1::uuid", {user.id});
}

Caller State::callerOf(const Call& call) const {
    if (!call.userId)
        return Caller::anonymous();
    const auto found =
        std::find_if(users.begin(), users.end(), [&](const User& u) { return u.id == *call.userId; });
    return Caller::user(*call.userId, found == users.end() ? std::string() : found->email);
}

void State::clearObjects() {
    objects.clear();
    database->run("delete from storage.objects");
}

User* State::userByEmail(const std::string& email) {
    const auto found = std::find_if(users.begin(), users.end(),
                                    [&](const User& u) { return lower(u.email) == lower(email); });
    return found == users.end() ? nullptr : &*found;
}

Tokens State::issueTokens(const User& user) {
    const long long now = secondsNow();
    const json claims = {{"aud", "authenticated"},
                         {"exp", now + accessLifetime.count()},
                         {"iat", now},
                         {"sub", user.id},
                         {"email", user.email},
                         {"role", "authenticated"},
                         {"session_id", randomUuid()}};
    Tokens tokens{signJwt(claims, jwtSecret), base64Url(randomBytes(18))};
    refreshTokens[tokens.refresh] = user.id;
    issued.push_back(tokens.access);
    issued.push_back(tokens.refresh);
    return tokens;
}

json State::tokenReply(const User& user) {
    const Tokens tokens = issueTokens(user);
    return {{"access_token", tokens.access},        {"token_type", "bearer"},
            {"expires_in", accessLifetime.count()}, {"expires_at", secondsNow() + accessLifetime.count()},
            {"refresh_token", tokens.refresh},      {"user", userJson(user)}};
}

json State::userJson(const User& user) const {
    return {{"id", user.id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", user.email},
            {"phone", user.phone},
            {"confirmed_at", user.confirmed ? json("2025-01-01T00:00:00Z") : json(nullptr)},
            {"user_metadata", {{"name", user.name}, {"phone", user.phone}}}};
}

std::optional<std::string> State::userOfToken(const std::string& token) const {
    const std::optional<json> claims = verifyJwt(token, jwtSecret);
    if (!claims)
        return std::nullopt;
    const auto exp = claims->find("exp");
    const auto sub = claims->find("sub");
    if (exp == claims->end() || !exp->is_number() || exp->get<long long>() <= secondsNow() ||
        sub == claims->end() || !sub->is_string())
        return std::nullopt;
    return sub->get<std::string>();
}

// --- The server

LocalBackend::LocalBackend(Options options)
    : m_options(std::move(options)), m_port(m_options.port), m_database(std::make_unique<Database>()) {
    m_state.database = m_database.get();
    m_state.anonKey = m_options.anonKey;
    m_state.jwtSecret = randomBytes(32);
    addAuthRoutes(*this);
    addRestRoutes(*this);
    addStorageRoutes(*this);
    addVehicleServiceRoutes(*this);
    addRoute("GET", "/public/(.+)", Access::open, [](const Call& call, State& state) {
        const auto found = state.publicDocuments.find(call.captures.at(0));
        return found == state.publicDocuments.end() ? Reply::json(404, {{"message", "not found"}})
                                                    : found->second;
    });
}

LocalBackend::~LocalBackend() {
    stop();
}

std::string LocalBackend::url() const {
    return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

bool LocalBackend::start() {
    if (m_server)
        return true;
    // A client gone before its answer must not kill the process on write.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<httplib::Server> server;
    if (m_options.tls)
        server = std::make_unique<httplib::SSLServer>(m_options.tls->certFile.c_str(),
                                                      m_options.tls->keyFile.c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid())
        return false;
    // One request per connection: stopping never waits for idle connections.
    server->set_keep_alive_max_count(1);
    // Stalled and delayed answers hold a thread each.
    server->new_task_queue = [] {
        return new httplib::ThreadPool(16);
    };
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    const int port = m_port > 0 ? (server->bind_to_port("127.0.0.1", m_port) ? m_port : -1)
                                : server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    m_port = port;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_server = std::move(server);
    return listenInBackground(*m_server, m_thread);
}

void LocalBackend::stop() {
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    stopListening(*m_server, m_thread);
    m_server.reset();
}

void LocalBackend::setRefusing(bool refusing) {
    if (refusing)
        stop();
    else
        start();
}

void LocalBackend::addRoute(const std::string& method, const std::string& pattern, Access access,
                            Handler handler) {
    std::lock_guard lock(m_mutex);
    m_routes.push_back(Route{method, std::regex(pattern), access, std::move(handler)});
}

std::string LocalBackend::addUser(User user) {
    if (user.id.empty())
        user.id = randomUuid();
    std::lock_guard lock(m_mutex);
    m_state.addUserRecord(user);
    return user.id;
}

Tokens LocalBackend::signIn(const std::string& email) {
    std::lock_guard lock(m_mutex);
    const User* user = m_state.userByEmail(email);
    if (!user)
        throw std::runtime_error("no such user: " + email);
    return m_state.issueTokens(*user);
}

std::string LocalBackend::expiredAccessToken(const std::string& userId, std::chrono::seconds ago) {
    std::lock_guard lock(m_mutex);
    const long long now = secondsNow();
    const json claims = {{"aud", "authenticated"},
                         {"exp", now - ago.count()},
                         {"iat", now - ago.count() - 3600},
                         {"sub", userId},
                         {"role", "authenticated"}};
    std::string token = signJwt(claims, m_state.jwtSecret);
    m_state.issued.push_back(token);
    return token;
}

void LocalBackend::setAppVersions(const json& rows) {
    std::lock_guard lock(m_mutex);
    m_database->run("delete from public.app_versions");
    m_database->run("insert into public.app_versions (platform, latest, minimum, url, message) "
                    "select r ->> 'platform', coalesce(r ->> 'latest', ''), coalesce(r ->> 'minimum', ''), "
                    "r ->> 'url', r ->> 'message' from jsonb_array_elements($1::jsonb) r",
                    {rows.dump()});
}

void LocalBackend::setTunedVehicle(const std::string& vin, const json& record) {
    std::lock_guard lock(m_mutex);
    m_database->run(
        "insert into public.qem_vehicles (vin, label, owner_name, tune, note, mode, tuned_at, calibration) "
        "select $1, r ->> 'label', r ->> 'owner_name', r ->> 'tune', r ->> 'note', r ->> 'mode', "
        "(r ->> 'tuned_at')::date, r -> 'calibration' from (select $2::jsonb r) given "
        "on conflict (vin) do update set label = excluded.label, owner_name = excluded.owner_name, "
        "tune = excluded.tune, note = excluded.note, mode = excluded.mode, tuned_at = excluded.tuned_at, "
        "calibration = excluded.calibration",
        {vin, record.dump()});
}

std::optional<json> LocalBackend::tunedVehicle(const std::string& vin) const {
    std::lock_guard lock(m_mutex);
    const std::optional<std::string> record = m_database->value(
        "select jsonb_build_object('label', label, 'owner_name', owner_name, 'tune', tune, 'note', note, "
        "'mode', mode, 'tuned_at', to_char(tuned_at, 'YYYY-MM-DD'), 'calibration', calibration)::text "
        "from public.qem_vehicles where vin = $1",
        {vin});
    if (!record)
        return std::nullopt;
    return json::parse(*record);
}

void LocalBackend::clearTunedVehicles() {
    std::lock_guard lock(m_mutex);
    m_database->run("delete from public.qem_vehicles");
}

void LocalBackend::addLogProfile(const json& row) {
    std::lock_guard lock(m_mutex);
    m_database->run("insert into public.log_profiles (id, user_id, vin, profile) "
                    "select r ->> 'id', (r ->> 'user_id')::uuid, r ->> 'vin', r -> 'profile' "
                    "from (select $1::jsonb r) given",
                    {row.dump()});
}

std::vector<Row> LocalBackend::sql(const std::string& statement,
                                   const std::vector<std::optional<std::string>>& params) {
    std::lock_guard lock(m_mutex);
    return m_database->run(statement, params);
}

void LocalBackend::setRpcReply(const std::string& fn, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_state.rpcReplies[fn] = std::move(reply);
}

void LocalBackend::setPublicDocument(const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_state.publicDocuments[path] = std::move(reply);
}

void LocalBackend::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults[path] = ActiveFault{std::move(fault)};
}

void LocalBackend::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::vector<LoggedRequest> LocalBackend::requests() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void LocalBackend::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

std::vector<RpcCall> LocalBackend::rpcCalls() const {
    std::lock_guard lock(m_mutex);
    return m_state.rpcCalls;
}

std::vector<StoredObject> LocalBackend::objects() const {
    std::lock_guard lock(m_mutex);
    return m_state.objects;
}

std::optional<std::string> LocalBackend::recoveryCode(const std::string& email) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_state.recoveryCodes.find(lower(email));
    return found == m_state.recoveryCodes.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> LocalBackend::secrets() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> all = m_state.issued;
    all.push_back(m_state.anonKey);
    for (const User& user : m_state.users)
        all.push_back(user.password);
    return all;
}

std::optional<Fault> LocalBackend::takeFault(const std::string& path) {
    auto found = m_faults.find(path);
    if (found == m_faults.end())
        found = m_faults.find("*");
    if (found == m_faults.end())
        return std::nullopt;
    ActiveFault& active = found->second;
    if (++active.seen <= active.fault.skip)
        return std::nullopt;
    if (active.fault.times >= 0 && active.applied >= active.fault.times)
        return std::nullopt;
    ++active.applied;
    return active.fault;
}

bool LocalBackend::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

std::optional<Reply> LocalBackend::refused(const Route& route, const httplib::Request& request,
                                           Call& call) const {
    if (route.access == Access::open)
        return std::nullopt;
    if (!request.has_header("apikey") || request.get_header_value("apikey") != m_state.anonKey)
        return Reply::json(401, {{"message", "Invalid API key"}});
    const bool hasBearer = request.has_header("Authorization");
    if (hasBearer) {
        const std::string value = request.get_header_value("Authorization");
        if (value.rfind("Bearer ", 0) != 0)
            return Reply::json(401, {{"message", "Invalid authorization header"}});
        const std::string bearer = value.substr(7);
        if (bearer != m_state.anonKey) {
            call.userId = m_state.userOfToken(bearer);
            if (!call.userId)
                return Reply::json(401, {{"code", "PGRST301"}, {"message", "JWT invalid or expired"}});
        }
    }
    if (route.access == Access::keyAndBearer && !hasBearer)
        return Reply::json(401, {{"message", "No bearer given"}});
    if (route.access == Access::user && !call.userId)
        return Reply::json(401, {{"code", "PGRST301"}, {"message", "A user access token is required"}});
    return std::nullopt;
}

namespace {

// The server's end of the connection carrying `request`.
int socketOf(const httplib::Request& request) {
    if (request.ssl)
        return SSL_get_fd(request.ssl);
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int found = -1;
    while (const dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            local.sin_family != AF_INET ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (ntohs(local.sin_port) == request.local_port && ntohs(peer.sin_port) == request.remote_port) {
            found = fd;
            break;
        }
    }
    closedir(folder);
    return found;
}

// Ends the connection at once: the peer sees it closed with no answer.
void dropConnection(const httplib::Request& request) {
    const int fd = socketOf(request);
    if (fd < 0)
        return;
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(fd, SHUT_RDWR);
}

} // namespace

void LocalBackend::dispatch(const httplib::Request& request, httplib::Response& response) {
    Call call;
    call.method = request.method;
    call.path = request.path;
    for (const auto& [name, value] : request.params)
        call.query.emplace(name, value);
    call.contentType = request.get_header_value("Content-Type");
    call.body = request.body;
    if (!call.body.empty()) {
        json document = json::parse(call.body, nullptr, false);
        if (!document.is_discarded())
            call.document = std::move(document);
    }
    const auto header = [&request](const char* name) {
        return request.has_header(name) ? std::optional(request.get_header_value(name)) : std::nullopt;
    };

    std::optional<Fault> fault;
    std::optional<Route> route;
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(LoggedRequest{request.method, request.path, request.target, header("apikey"),
                                      header("Authorization"), header("Content-Type"), request.body});
        fault = takeFault(request.path);
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            const Route& candidate = *it;
            std::smatch match;
            if (candidate.method == request.method &&
                std::regex_match(request.path, match, candidate.pattern)) {
                route = candidate;
                for (std::size_t i = 1; i < match.size(); ++i)
                    call.captures.push_back(match[i].str());
                break;
            }
        }
    }

    if (fault && fault->delay.count() > 0 && !pause(fault->delay)) {
        dropConnection(request);
        return;
    }
    if (fault && fault->reset) {
        dropConnection(request);
        return;
    }
    Reply reply;
    if (fault && fault->status != 0) {
        reply = Reply{fault->status, fault->body, fault->contentType};
    } else if (!route) {
        reply = Reply::json(404, {{"message", "no route for " + request.method + " " + request.path}});
    } else {
        std::lock_guard lock(m_mutex);
        const std::optional<Reply> denied = refused(*route, request, call);
        reply = denied ? *denied : route->handler(call, m_state);
    }
    if (fault && fault->resetAfterRoute) {
        dropConnection(request);
        return;
    }

    response.status = reply.status;
    if (fault && fault->stall.count() > 0 && !reply.body.empty()) {
        auto body = std::make_shared<const std::string>(reply.body);
        response.set_content_provider(
            body->size(), reply.contentType,
            [this, body, stall = fault->stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::size_t half = std::max<std::size_t>(1, body->size() / 2);
                if (offset < half)
                    return sink.write(body->data(), half);
                if (!pause(stall))
                    return false;
                return sink.write(body->data() + offset, body->size() - offset);
            });
        return;
    }
    response.set_content(reply.body, reply.contentType);
}

} // namespace qem_backend
