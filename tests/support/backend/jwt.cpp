#include "jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace qem_backend {

std::string base64Url(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(length));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

std::optional<std::string> fromBase64Url(const std::string& text) {
    std::string padded = text;
    for (char& c : padded) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (c == '+' || c == '/' || c == '=')
            return std::nullopt;
    }
    while (padded.size() % 4 != 0)
        padded += '=';
    std::string out(padded.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(padded.data()), int(padded.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = std::size_t(length);
    for (auto it = padded.rbegin(); it != padded.rend() && *it == '='; ++it)
        --size;
    out.resize(size);
    return out;
}

namespace {

std::string hmacSha256(const std::string& key, const std::string& data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), mac, &length))
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<const char*>(mac), length);
}

} // namespace

std::string signJwt(const nlohmann::ordered_json& claims, const std::string& secret) {
    const std::string input = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' + base64Url(claims.dump());
    return input + '.' + base64Url(hmacSha256(secret, input));
}

std::optional<nlohmann::ordered_json> verifyJwt(const std::string& token, const std::string& secret) {
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return std::nullopt;
    const auto header = fromBase64Url(token.substr(0, first));
    const auto payload = fromBase64Url(token.substr(first + 1, second - first - 1));
    const auto signature = fromBase64Url(token.substr(second + 1));
    if (!header || !payload || !signature)
        return std::nullopt;
    const auto head = nlohmann::ordered_json::parse(*header, nullptr, false);
    if (!head.is_object() || head.value("alg", "") != "HS256")
        return std::nullopt;
    const std::string expected = hmacSha256(secret, token.substr(0, second));
    if (signature->size() != expected.size() ||
        CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    auto claims = nlohmann::ordered_json::parse(*payload, nullptr, false);
    if (!claims.is_object())
        return std::nullopt;
    return claims;
}

std::string randomBytes(int count) {
    std::string bytes(std::size_t(count), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

std::string randomUuid() {
    std::string b = randomBytes(16);
    b[6] = char((b[6] & 0x0f) | 0x40);
    b[8] = char((b[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[(static_cast<unsigned char>(b[std::size_t(i)]) >> 4) & 0xf];
        out += hex[static_cast<unsigned char>(b[std::size_t(i)]) & 0xf];
    }
    return out;
}

} // namespace qem_backend
