// Tables and remote procedures under /rest/v1, answered by the backend's
// PostgreSQL database the way the gateway answers them: each request runs as
// the caller (the role and claims of its token), so the row-level security
// policies and grants of supabase/ decide. Reads take the "column=eq.value"
// filters, "select", "order", "limit" and "offset"; a procedure takes the body's "p".

#include "database.h"
#include "local_backend.h"

#include <regex>

namespace qem_backend {

namespace {

bool isName(const std::string& text) {
    static const std::regex name("[a-z_][a-z0-9_]{0,62}");
    return std::regex_match(text, name);
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

Reply gatewayError(int status, const std::string& code, const std::string& message) {
    return Reply::json(status,
                       {{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message}});
}

// The SELECT of a table read, from the request's query; its parameters go to `params`.
std::optional<std::string> readQuery(const Call& call, const std::string& table,
                                     std::vector<std::optional<std::string>>& params, std::string& problem) {
    std::string columns = "*";
    std::vector<std::string> conditions;
    std::string order;
    std::string limit;
    std::string offset;
    for (const auto& [name, value] : call.query) {
        if (name == "select") {
            if (value == "*")
                continue;
            columns.clear();
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t end = std::min(value.find(',', start), value.size());
                const std::string column = value.substr(start, end - start);
                if (!isName(column)) {
                    problem = "unknown column in select: " + column;
                    return std::nullopt;
                }
                columns += (columns.empty() ? "" : ", ") + quoted(column);
                start = end + 1;
            }
        } else if (name == "order") {
            // Terms separated by commas, each "column[.asc|.desc]".
            static const std::regex term("([a-z_][a-z0-9_]*)(\\.(asc|desc))?");
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t end = std::min(value.find(',', start), value.size());
                const std::string text = value.substr(start, end - start);
                std::smatch match;
                if (!std::regex_match(text, match, term)) {
                    problem = "failed to parse order (" + value + ")";
                    return std::nullopt;
                }
                order += (order.empty() ? " order by " : ", ") + quoted(match[1].str()) +
                         (match[3].str() == "desc" ? " desc" : "");
                start = end + 1;
            }
        } else if (name == "limit" || name == "offset") {
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                problem = "failed to parse " + name + " (" + value + ")";
                return std::nullopt;
            }
            (name == "limit" ? limit : offset) = " " + name + " " + value;
        } else if (!isName(name)) {
            problem = "failed to parse filter (" + name + ")";
            return std::nullopt;
        } else if (value.rfind("eq.", 0) == 0) {
            params.emplace_back(value.substr(3));
            conditions.push_back(quoted(name) + "::text = $" + std::to_string(params.size()));
        } else if (value.rfind("neq.", 0) == 0) {
            params.emplace_back(value.substr(4));
            conditions.push_back(quoted(name) + "::text <> $" + std::to_string(params.size()));
        } else if (value == "is.null") {
            conditions.push_back(quoted(name) + " is null");
        } else {
            problem = "failed to parse filter (" + value + ")";
            return std::nullopt;
        }
    }
    std::string where;
    for (const std::string& condition : conditions)
        where += (where.empty() ? " where " : " and ") + condition;
    return "select coalesce(json_agg(t), '[]'::json)::text from (select " + columns + " from public." +
           quoted(table) + where + order + limit + offset + ") t";
}

Reply readTable(const Call& call, State& state) {
    const std::string& table = call.captures.at(0);
    if (!isName(table) ||
        !state.database->value(
            "select 1 from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "where n.nspname = 'public' and c.relname = $1 and c.relkind in ('r', 'v', 'p')",
            {table}))
        return gatewayError(404, "PGRST205",
                            "Could not find the table 'public." + table + "' in the schema cache");
    std::vector<std::optional<std::string>> params;
    std::string problem;
    const std::optional<std::string> query = readQuery(call, table, params, problem);
    if (!query)
        return gatewayError(400, "PGRST100", problem);
    try {
        const std::vector<Row> rows = state.database->runAs(state.callerOf(call), *query, params);
        return Reply{200, rows.at(0).at(0).value_or("[]"), "application/json"};
    } catch (const SqlError& error) {
        return sqlFailure(error, call.userId.has_value());
    }
}

// Records the call; answers what the test set for the procedure, else what
// the procedure answers. A procedure that does not exist, or not with the one
// argument "p", is the gateway's 404.
Reply rpc(const Call& call, State& state) {
    if (!call.document || !call.document->is_object())
        return gatewayError(400, "PGRST102", "Empty or invalid json");
    const std::string& fn = call.captures.at(0);
    state.rpcCalls.push_back(RpcCall{fn, *call.document, call.userId});
    if (state.onRpcCall)
        state.onRpcCall(state.rpcCalls.back());
    const auto reply = state.rpcReplies.find(fn);
    if (reply != state.rpcReplies.end())
        return reply->second;
    const bool onlyP = call.document->size() == 1 && call.document->contains("p");
    const std::optional<std::string> returns =
        isName(fn) && onlyP ? state.database->value("select p.prorettype::regtype::text from pg_proc p join "
                                                    "pg_namespace n on n.oid = p.pronamespace "
                                                    "where n.nspname = 'public' and p.proname = $1 and "
                                                    "p.pronargs = 1 and p.proargnames = array['p']",
                                                    {fn})
                            : std::nullopt;
    if (!returns) {
        return Reply::json(
            404, {{"code", "PGRST202"},
                  {"details", "Searched for the function public." + fn +
                                  " with parameter p or with a single unnamed json/jsonb parameter, "
                                  "but no matches were found in the schema cache."},
                  {"hint", nullptr},
                  {"message", "Could not find the function public." + fn + "(p) in the schema cache"}});
    }
    try {
        const std::vector<Row> rows =
            state.database->runAs(state.callerOf(call), "select public." + quoted(fn) + "($1::jsonb)::text",
                                  {(*call.document)["p"].dump()});
        if (*returns == "void")
            return Reply::empty(204);
        const std::optional<std::string>& answer = rows.at(0).at(0);
        return Reply{200, answer.value_or("null"), "application/json"};
    } catch (const SqlError& error) {
        return sqlFailure(error, call.userId.has_value());
    }
}

} // namespace

Reply sqlFailure(const SqlError& error, bool authenticated) {
    const std::string& code = error.code;
    int status = 500;
    if (code == "42501")
        status = authenticated ? 403 : 401;
    else if (code == "42P01" || code == "42883" || code == "P0002")
        status = 404;
    else if (code == "23505" || code == "23503")
        status = 409;
    else if (code.rfind("22", 0) == 0 || code.rfind("23", 0) == 0 || code == "P0001" || code == "42703")
        status = 400;
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? json(nullptr) : json(text);
    };
    return Reply::json(status, {{"code", code},
                                {"details", textOrNull(error.detail)},
                                {"hint", textOrNull(error.hint)},
                                {"message", error.what()}});
}

void addRestRoutes(LocalBackend& backend) {
    backend.addRoute("GET", "/rest/v1/([^/]+)", Access::keyAndBearer, readTable);
    backend.addRoute("POST", "/rest/v1/rpc/([^/]+)", Access::user, rpc);
}

} // namespace qem_backend
