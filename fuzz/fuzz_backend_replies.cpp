// Fuzz target: what the program reads from the backend and its configuration,
// on a reply body's bytes: the error-text mapping, the version row, the user
// id of a token, cloud.json and the shop's answer about a tuned car.

#include "cloud/backend_replies.h"
#include "cloud/cloud_config.h"
#include "fuzz_support.h"
#include "vehicle/tuned_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    // An error text is never empty, and a page that is not JSON stays short.
    FUZZ_CHECK(!authErrorMessage(body).isEmpty());
    FUZZ_CHECK(readableText(body).size() <= 301);
    FUZZ_CHECK(!withoutSecrets(QString::fromUtf8(body), {QStringLiteral("fuzz-key")})
                    .contains(QStringLiteral("fuzz-key")));
    if (const std::optional<ordered_json> reply = decodeJson(body)) {
        parseAppVersion(*reply);
        // A tuned car only from an object whose "qem" is the JSON true; the
        // calibration verdict only from a JSON boolean.
        const std::optional<TunedVehicleStatus> tuned = TunedVehicleStatus::fromReply(*reply);
        FUZZ_CHECK(tuned.has_value() == (reply->is_object() && reply->value("qem", ordered_json()) == true));
        if (tuned) {
            const std::optional<bool> match = tuned->calibrationMatches();
            FUZZ_CHECK(match.has_value() == reply->value("cal_match", ordered_json()).is_boolean());
            FUZZ_CHECK(tuned->mismatch() == (match == false));
            if (const std::optional<QDate> at = tuned->tunedAt())
                FUZZ_CHECK(at->isValid());
            for (const char* member : {"label", "tune", "mode", "owner_name"})
                FUZZ_CHECK(tuned->text(member).isEmpty() || reply->value(member, ordered_json()).is_string());
        }
    }
    userIdFromToken(QString::fromUtf8(body));
    const CloudConfigReading reading = parseCloudConfig(body, QStringLiteral("/nonexistent"));
    FUZZ_CHECK(!reading.problem || (reading.config.url.isEmpty() && reading.config.anonKey.isEmpty()));
    FUZZ_CHECK(!reading.config.url.endsWith(u'/'));
    return 0;
}
