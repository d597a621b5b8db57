// Fuzz target: what the program reads from the backend and its configuration,
// on a reply body's bytes: the error-text mapping, the version row, the user
// id of a token and cloud.json.

#include "cloud/backend_replies.h"
#include "cloud/cloud_config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    // An error text is never empty, and a page that is not JSON stays short.
    FUZZ_CHECK(!authErrorMessage(body).isEmpty());
    FUZZ_CHECK(readableText(body).size() <= 301);
    FUZZ_CHECK(!withoutSecrets(QString::fromUtf8(body), {QStringLiteral("fuzz-key")})
                    .contains(QStringLiteral("fuzz-key")));
    if (const std::optional<ordered_json> reply = decodeJson(body))
        parseAppVersion(*reply);
    userIdFromToken(QString::fromUtf8(body));
    const CloudConfigReading reading = parseCloudConfig(body, QStringLiteral("/nonexistent"));
    FUZZ_CHECK(!reading.problem || (reading.config.url.isEmpty() && reading.config.anonKey.isEmpty()));
    FUZZ_CHECK(!reading.config.url.endsWith(u'/'));
    return 0;
}
