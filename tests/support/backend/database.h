#pragma once

// The local backend's PostgreSQL database, running the shop's SQL (supabase/):
// a database of its own, cloned from the template of a throw-away cluster.
// The cluster is the test run's (QEM_BACKEND_CLUSTER names the file that
// holds its folder), or, when there is none, one the process starts with its
// first database and removes with its last. Statements run either as the database's owner (set-up, the
// stand-in services' own bookkeeping) or as a caller, the way the gateway runs a request: in a transaction,
// under the role the token names, with its claims.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;

namespace qem_backend {

// A statement that failed, with PostgreSQL's SQLSTATE and texts.
struct SqlError : std::runtime_error {
    SqlError(std::string code, std::string message, std::string detail, std::string hint)
        : std::runtime_error(message), code(std::move(code)), detail(std::move(detail)),
          hint(std::move(hint)) {}
    std::string code;
    std::string detail;
    std::string hint;
};

// Who runs a statement: the role the gateway switches to and the token's claims.
struct Caller {
    std::string role = "anon";
    nlohmann::ordered_json claims = {{"role", "anon"}};

    static Caller anonymous();
    static Caller user(const std::string& userId, const std::string& email = {});
};

using Row = std::vector<std::optional<std::string>>;

class Database {
public:
    // Opens a fresh database; throws std::runtime_error when no cluster can be had.
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // As the owner; throws SqlError.
    std::vector<Row> run(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
    // The first column of the first row, or nothing.
    std::optional<std::string> value(const std::string& sql,
                                     const std::vector<std::optional<std::string>>& params = {});
    // As `caller`, in a transaction of its own (rolled back on failure); throws SqlError.
    std::vector<Row> runAs(const Caller& caller, const std::string& sql,
                           const std::vector<std::optional<std::string>>& params = {});

    const std::string& name() const { return m_name; }
    // The folder of the cluster's socket.
    const std::string& host() const { return m_host; }

private:
    std::vector<Row> exec(pg_conn* connection, const std::string& sql,
                          const std::vector<std::optional<std::string>>& params);

    std::string m_host;
    std::string m_name;
    // The cluster this process started, when there is no run-wide one.
    std::shared_ptr<const std::string> m_ownCluster;
    pg_conn* m_connection = nullptr;
};

} // namespace qem_backend
