// The authentication service under /auth/v1: password and refresh grants,
// sign-up, recovery by an e-mailed code, password change, sign-out, health.
// Error replies carry the texts a hosted authentication service gives.

#include "jwt.h"
#include "local_backend.h"

#include <algorithm>

namespace qem_backend {

namespace {

std::string text(const Call& call, const char* member) {
    if (!call.document || !call.document->is_object())
        return {};
    const auto found = call.document->find(member);
    return found != call.document->end() && found->is_string() ? found->get<std::string>() : std::string();
}

Reply invalidGrant(const std::string& description) {
    return Reply::json(400, {{"error", "invalid_grant"}, {"error_description", description}});
}

Reply passwordGrant(const Call& call, State& state) {
    const User* user = state.userByEmail(text(call, "email"));
    if (!user || user->password != text(call, "password"))
        return invalidGrant("Invalid login credentials");
    if (!user->confirmed)
        return invalidGrant("Email not confirmed");
    return Reply::json(200, state.tokenReply(*user));
}

// Each refresh token works once: using it gives a new pair.
Reply refreshGrant(const Call& call, State& state) {
    const std::string token = text(call, "refresh_token");
    const auto live = state.refreshTokens.find(token);
    if (live == state.refreshTokens.end()) {
        const bool used =
            std::find(state.usedRefresh.begin(), state.usedRefresh.end(), token) != state.usedRefresh.end();
        return invalidGrant(used ? "Invalid Refresh Token: Already Used"
                                 : "Invalid Refresh Token: Refresh Token Not Found");
    }
    const std::string userId = live->second;
    state.refreshTokens.erase(live);
    state.usedRefresh.push_back(token);
    const User* user = state.userById(userId);
    if (!user)
        return invalidGrant("User not found");
    return Reply::json(200, state.tokenReply(*user));
}

Reply token(const Call& call, State& state) {
    const std::string grant = call.param("grant_type");
    if (grant == "password")
        return passwordGrant(call, state);
    if (grant == "refresh_token")
        return refreshGrant(call, state);
    return Reply::json(
        400, {{"error", "unsupported_grant_type"}, {"error_description", "unsupported grant type"}});
}

Reply signUp(const Call& call, State& state) {
    if (!call.document || !call.document->is_object())
        return Reply::json(400, {{"code", 400}, {"msg", "Invalid JSON body"}});
    const std::string email = text(call, "email");
    const std::string password = text(call, "password");
    if (email.find('@') == std::string::npos)
        return Reply::json(400, {{"code", 400}, {"msg", "Unable to validate email address: invalid format"}});
    if (password.size() < 6)
        return Reply::json(422, {{"code", 422}, {"msg", "Password should be at least 6 characters"}});
    if (state.userByEmail(email))
        return Reply::json(422, {{"code", 422}, {"msg", "User already registered"}});
    User user{randomUuid(), email, password, {}, {}, false, !state.confirmSignups};
    const auto data = call.document->find("data");
    if (data != call.document->end() && data->is_object()) {
        user.name = data->value("name", "");
        user.phone = data->value("phone", "");
    }
    state.addUserRecord(user);
    if (state.confirmSignups)
        return Reply::json(200, state.userJson(user));
    return Reply::json(200, state.tokenReply(user));
}

Reply recover(const Call& call, State& state) {
    const User* user = state.userByEmail(text(call, "email"));
    if (user) {
        std::string code;
        for (const char byte : randomBytes(6))
            code += char('0' + static_cast<unsigned char>(byte) % 10);
        std::string key = user->email;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        state.recoveryCodes[key] = code;
        if (state.onRecoveryCode)
            state.onRecoveryCode(user->email, code);
    }
    // Whether the address is known is not told.
    return Reply::json(200, json::object());
}

Reply verify(const Call& call, State& state) {
    std::string key = text(call, "email");
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto code = state.recoveryCodes.find(key);
    const User* user = state.userByEmail(key);
    if (text(call, "type") != "recovery" || code == state.recoveryCodes.end() ||
        code->second != text(call, "token") || !user)
        return Reply::json(
            403, {{"code", 403}, {"error_code", "otp_expired"}, {"msg", "Token has expired or is invalid"}});
    state.recoveryCodes.erase(code);
    return Reply::json(200, state.tokenReply(*user));
}

Reply changeUser(const Call& call, State& state) {
    User* user = state.userById(*call.userId);
    if (!user)
        return Reply::json(404, {{"msg", "User not found"}});
    const std::string password = text(call, "password");
    if (!password.empty()) {
        if (password.size() < 6)
            return Reply::json(422, {{"code", 422}, {"msg", "Password should be at least 6 characters"}});
        if (password == user->password)
            return Reply::json(422, {{"code", 422},
                                     {"error_code", "same_password"},
                                     {"msg", "New password must not be the same as the old password"}});
        user->password = password;
    }
    return Reply::json(200, state.userJson(*user));
}

Reply logout(const Call& call, State& state) {
    for (auto it = state.refreshTokens.begin(); it != state.refreshTokens.end();)
        it = it->second == *call.userId ? state.refreshTokens.erase(it) : std::next(it);
    return Reply::empty(204);
}

} // namespace

void addAuthRoutes(LocalBackend& backend) {
    backend.addRoute("GET", "/auth/v1/health", Access::key, [](const Call&, State&) {
        return Reply::json(200, {{"version", "local"}, {"name", "qem-backend-dev"}});
    });
    backend.addRoute("POST", "/auth/v1/token", Access::keyAndBearer, token);
    backend.addRoute("POST", "/auth/v1/signup", Access::keyAndBearer, signUp);
    backend.addRoute("POST", "/auth/v1/recover", Access::keyAndBearer, recover);
    backend.addRoute("POST", "/auth/v1/verify", Access::keyAndBearer, verify);
    backend.addRoute("PUT", "/auth/v1/user", Access::user, changeUser);
    backend.addRoute("POST", "/auth/v1/logout", Access::user, logout);
}

} // namespace qem_backend
