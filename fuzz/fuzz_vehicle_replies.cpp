// Fuzz target: what the public vehicle services answer, on a reply body's
// bytes: the VIN decoder's record (and a saved one), the recalls and bulletins
// replies, a bulletin's documents and the recalls cache file.

#include "cloud/backend_replies.h"
#include "fuzz_support.h"
#include "vehicle/recalls.h"
#include "vehicle/vehicle_info.h"

namespace {

void checkVehicle(const VehicleInfo& info) {
    for (const auto& [variable, value] : info.entries()) {
        FUZZ_CHECK(!value.isEmpty() && value == value.trimmed());
        FUZZ_CHECK(value != QStringLiteral("Not Applicable"));
    }
    // A saved record reads back as the same record.
    FUZZ_CHECK(VehicleInfo::fromObject(info.toJson()) == info);
    info.title();
    info.decodeNote();
    info.displayFields();
    if (const std::optional<ordered_json> record = info.logRecord())
        FUZZ_CHECK(record->is_object());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ordered_json> reply = decodeJson(body);
    if (!reply)
        return 0;

    checkVehicle(VehicleInfo::fromObject(*reply));
    if (const auto results = reply->find("Results"); results != reply->end() && results->is_array())
        for (const ordered_json& element : *results)
            checkVehicle(VehicleInfo::fromObject(element));

    const QList<RecallRecord> recalls = recallsFromReply(*reply);
    const QList<BulletinRecord> bulletins = bulletinsFromReply(*reply);
    for (qsizetype i = 0; i < bulletins.size(); ++i) {
        bulletins[i].dateText();
        // Bulletins without an id are never merged; the others appear once.
        if (bulletins[i].nhtsaId != 0)
            for (qsizetype j = i + 1; j < bulletins.size(); ++j)
                FUZZ_CHECK(bulletins[j].nhtsaId != bulletins[i].nhtsaId);
    }
    const RecallsAndBulletins both{recalls, bulletins};
    const std::optional<RecallsAndBulletins> reread = RecallsAndBulletins::fromJson(both.toJson());
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->recalls == recalls);

    QSet<QString> codes;
    for (const BulletinRecord& bulletin : bulletins)
        codes.unite(bulletin.mentionedCodes());
    const BulletinGroups groups = groupBulletins(bulletins, QString(), codes);
    FUZZ_CHECK(groups.linked.size() + groups.others.size() == bulletins.size());
    FUZZ_CHECK(matchingRecalls(recalls, QString()).size() == recalls.size());

    if (const std::optional<QString> url = firstDocumentUrl(*reply))
        FUZZ_CHECK(!url->isEmpty());
    RecallsAndBulletins::fromJson(*reply);
    return 0;
}
