// Fuzz target: what the account code reads, on a file's or a reply body's
// bytes: session.json, a token reply and a profile row.

#include "cloud/account_session.h"
#include "cloud/backend_replies.h"
#include "core/json_reader.h"
#include "fuzz_support.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<SessionFile> saved = parseSessionFile(bytes)) {
        // Staff only from an explicit true, never from a string or a number.
        const std::optional<ordered_json> document = readJson(bytes);
        FUZZ_CHECK(document && document->is_object() && document->contains("account"));
        const ordered_json admin = document->at("account").value("isAdmin", ordered_json());
        FUZZ_CHECK(saved->account.isAdmin == (admin.is_boolean() && admin.get<bool>()));
    }

    const std::optional<ordered_json> reply = decodeJson(bytes);
    if (!reply)
        return 0;
    const TokenReply tokens = parseTokenReply(*reply);
    FUZZ_CHECK(tokens.lifetimeS >= 0 && tokens.lifetimeS <= std::numeric_limits<int>::max() / 2);
    const AccountInfo account = accountFromProfileRow(QStringLiteral("user"), *reply);
    FUZZ_CHECK(account.userId == QStringLiteral("user"));
    if (account.isAdmin)
        FUZZ_CHECK(reply->is_object() && reply->at("is_admin") == true);
    return 0;
}
