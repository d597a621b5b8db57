#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qem_backend {

// base64url without padding, as JSON Web Tokens use it.
std::string base64Url(const std::string& bytes);
std::optional<std::string> fromBase64Url(const std::string& text);

// A JSON Web Token signed with HMAC-SHA256 ("HS256").
std::string signJwt(const nlohmann::ordered_json& claims, const std::string& secret);

// The claims of a token whose signature `secret` made, or nothing (bad form,
// other algorithm, wrong signature). Expiry is the caller's business.
std::optional<nlohmann::ordered_json> verifyJwt(const std::string& token, const std::string& secret);

// `count` random bytes from OpenSSL's generator.
std::string randomBytes(int count);
// A version-4 UUID in lower-case text.
std::string randomUuid();

} // namespace qem_backend
