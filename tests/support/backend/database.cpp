#include "database.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <libpq-fe.h>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qem_backend {

namespace {

std::string readFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Runs the cluster script with its arguments, without a shell.
bool runClusterScript(const std::string& command, const std::string& pointer) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execl(QEM_PG_CLUSTER_SCRIPT, QEM_PG_CLUSTER_SCRIPT, command.c_str(), pointer.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pg_conn* connectTo(const std::string& host, const std::string& database) {
    const char* keys[] = {"host", "dbname", "user", "application_name", nullptr};
    const char* values[] = {host.c_str(), database.c_str(), "postgres", "qem_backend_dev", nullptr};
    pg_conn* connection = PQconnectdbParams(keys, values, 0);
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("cannot reach the backend's database: " + message);
    }
    return connection;
}

std::string uniqueName() {
    static std::atomic<int> counter{0};
    std::random_device random;
    std::ostringstream name;
    name << "qem_" << getpid() << "_" << counter++ << "_" << std::hex << random();
    return name.str();
}

// The folder of a cluster of this process's own, started for its first
// database and stopped when the last one lets it go.
std::shared_ptr<const std::string> ownCluster() {
    static std::mutex guard;
    static std::weak_ptr<const std::string> shared;
    std::lock_guard lock(guard);
    if (std::shared_ptr<const std::string> running = shared.lock())
        return running;
    char pattern[] = "/tmp/qem-backend-cluster.XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    close(fd);
    const std::string pointer = pattern;
    if (!runClusterScript("start", pointer)) {
        std::remove(pointer.c_str());
        throw std::runtime_error("cannot start a PostgreSQL cluster (see the messages above)");
    }
    std::shared_ptr<const std::string> started(new std::string(readFirstLine(pointer)),
                                               [pointer](const std::string* folder) {
                                                   runClusterScript("stop", pointer);
                                                   std::remove(pointer.c_str());
                                                   delete folder;
                                               });
    shared = started;
    return started;
}

const char* field(const PGresult* result, int code) {
    const char* text = PQresultErrorField(result, code);
    return text ? text : "";
}

} // namespace

Caller Caller::anonymous() {
    return Caller{};
}

Caller Caller::user(const std::string& userId, const std::string& email) {
    Caller caller;
    caller.role = "authenticated";
    caller.claims = {{"sub", userId}, {"role", "authenticated"}, {"aud", "authenticated"}};
    if (!email.empty())
        caller.claims["email"] = email;
    return caller;
}

Database::Database() {
    const char* pointer = std::getenv("QEM_BACKEND_CLUSTER");
    if (pointer && *pointer)
        m_host = readFirstLine(pointer);
    if (m_host.empty()) {
        // No run-wide cluster: the process's own.
        m_ownCluster = ownCluster();
        m_host = *m_ownCluster;
    }
    m_name = uniqueName();
    pg_conn* admin = connectTo(m_host, "postgres");
    try {
        exec(admin, "create database " + m_name + " template qem_template", {});
    } catch (...) {
        PQfinish(admin);
        throw;
    }
    PQfinish(admin);
    m_connection = connectTo(m_host, m_name);
}

Database::~Database() {
    if (m_connection)
        PQfinish(m_connection);
    try {
        pg_conn* admin = connectTo(m_host, "postgres");
        try {
            exec(admin, "drop database if exists " + m_name + " with (force)", {});
        } catch (const SqlError&) {
            // Left for the cluster's removal at the end of the run.
        }
        PQfinish(admin);
    } catch (const std::runtime_error&) {
    }
}

std::vector<Row> Database::exec(pg_conn* connection, const std::string& sql,
                                const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    PGresult* result = PQexecParams(connection, sql.c_str(), int(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        SqlError error(field(result, PG_DIAG_SQLSTATE),
                       result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : PQerrorMessage(connection),
                       field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT));
        PQclear(result);
        throw error;
    }
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        Row row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.push_back(PQgetisnull(result, r, c) ? std::nullopt
                                                    : std::optional<std::string>(PQgetvalue(result, r, c)));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

std::vector<Row> Database::run(const std::string& sql,
                               const std::vector<std::optional<std::string>>& params) {
    return exec(m_connection, sql, params);
}

std::optional<std::string> Database::value(const std::string& sql,
                                           const std::vector<std::optional<std::string>>& params) {
    const std::vector<Row> rows = run(sql, params);
    return rows.empty() || rows.front().empty() ? std::nullopt : rows.front().front();
}

std::vector<Row> Database::runAs(const Caller& caller, const std::string& sql,
                                 const std::vector<std::optional<std::string>>& params) {
    exec(m_connection, "begin", {});
    try {
        exec(m_connection, "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
             {caller.role, caller.claims.dump()});
        std::vector<Row> rows = exec(m_connection, sql, params);
        exec(m_connection, "commit", {});
        return rows;
    } catch (...) {
        exec(m_connection, "rollback", {});
        throw;
    }
}

} // namespace qem_backend
