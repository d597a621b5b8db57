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

// The call's "request_id" (the last member of "p"), when it has one.
std::optional<std::string> requestId(const json& document) {
    const auto p = document.find("p");
    if (p == document.end() || !p->is_object())
        return std::nullopt;
    const auto id = p->find("request_id");
    return id != p->end() && id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt;
}

Reply carryOut(const Call& call, State& state);

// A call whose request id was seen already is answered as it was then,
// without being carried out again.
Reply rpc(const Call& call, State& state) {
    if (!call.document || !call.document->is_object())
        return Reply::json(400, {{"code", "PGRST102"}, {"message", "Empty or invalid json"}});
    // Per user: another account's call never takes this one's answer.
    std::optional<std::string> id = requestId(*call.document);
    if (id)
        id = call.userId.value_or("") + '|' + *id;
    if (id)
        if (const auto answered = state.answeredRequests.find(*id); answered != state.answeredRequests.end())
            return answered->second;
    const Reply reply = carryOut(call, state);
    if (id)
        state.answeredRequests.emplace(*id, reply);
    return reply;
}

// Records the call; answers what the test set for the procedure, else what
// the backend's own data says (tuned vehicles), else nothing.
Reply carryOut(const Call& call, State& state) {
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
