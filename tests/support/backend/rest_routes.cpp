// Tables and remote procedures under /rest/v1. Filters take the "column=eq.value"
// form; a user reads only its own profile row.

#include "local_backend.h"

namespace qem_backend {

namespace {

// The value of an "eq." filter, or nothing.
std::optional<std::string> equals(const Call& call, const std::string& column) {
    const std::string filter = call.param(column);
    if (filter.rfind("eq.", 0) != 0)
        return std::nullopt;
    return filter.substr(3);
}

Reply profiles(const Call& call, State& state) {
    json rows = json::array();
    const std::optional<std::string> id = equals(call, "id");
    if (id && *id == *call.userId) {
        if (const User* user = state.userById(*id))
            rows.push_back({{"id", user->id},
                            {"email", user->email},
                            {"name", user->name},
                            {"phone", user->phone},
                            {"is_admin", user->isAdmin}});
    }
    return Reply::json(200, rows);
}

Reply appVersions(const Call& call, State& state) {
    json rows = json::array();
    const std::optional<std::string> platform = equals(call, "platform");
    for (const json& row : state.appVersions)
        if (!platform || (row.is_object() && row.value("platform", "") == *platform))
            rows.push_back(row);
    return Reply::json(200, rows);
}

// Records the call; answers what the test set for the procedure, else what
// the backend's own data says (tuned vehicles), else nothing.
Reply rpc(const Call& call, State& state) {
    if (!call.document || !call.document->is_object())
        return Reply::json(400, {{"code", "PGRST102"}, {"message", "Empty or invalid json"}});
    const std::string& fn = call.captures.at(0);
    state.rpcCalls.push_back(RpcCall{fn, *call.document, call.userId});
    if (state.onRpcCall)
        state.onRpcCall(state.rpcCalls.back());
    const auto reply = state.rpcReplies.find(fn);
    if (reply != state.rpcReplies.end())
        return reply->second;
    if (std::optional<Reply> answer = tunedVehicleCall(state.rpcCalls.back(), state))
        return *answer;
    return Reply::empty(204);
}

} // namespace

void addRestRoutes(LocalBackend& backend) {
    backend.addRoute("GET", "/rest/v1/profiles", Access::user, profiles);
    backend.addRoute("GET", "/rest/v1/app_versions", Access::keyAndBearer, appVersions);
    backend.addRoute("POST", "/rest/v1/rpc/([a-z0-9_]+)", Access::user, rpc);
}

} // namespace qem_backend
