// VIN (service 09 and GM blocks) and calibration identities (CAL IDs, CVNs,
// GM part numbers).

#include "diagnostics/vehicle_identity.h"
#include "fuzz_support.h"

namespace {

bool isVinText(const QString& vin) {
    return !vin.isEmpty() && vin.size() <= 17 && identity::vinCharacters(vin.toLatin1()) == vin;
}

void checkEntries(const QList<CalibrationId>& entries) {
    for (const CalibrationId& entry : entries) {
        FUZZ_CHECK(!entry.calId.isEmpty() && entry.calId == entry.calId.trimmed());
        FUZZ_CHECK(!entry.cvn || (entry.cvn->size() == 8 && fuzz::isUpperHex(*entry.cvn)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = fuzz::reply(data, size);
    for (const bool can : {true, false}) {
        if (const auto vin = identity::vinFromReply(reply, can))
            FUZZ_CHECK(isVinText(*vin));
        const QByteArray calData = identity::infoTypeData(reply, 0x04, can).value_or(QByteArray());
        const QByteArray cvnData = identity::infoTypeData(reply, 0x06, can).value_or(QByteArray());
        const QStringList calIds = identity::calibrationIds(calData);
        FUZZ_CHECK(calIds.size() <= calData.size() / 16);
        const QList<CalibrationId> entries = identity::paired(calIds, identity::cvns(cvnData));
        checkEntries(entries);

        // The raw bytes as GM blocks: three VIN blocks, and part numbers.
        const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        const qsizetype third = raw.size() / 3;
        if (const auto vin = identity::gmVin({raw.left(third), raw.mid(third, third), raw.mid(2 * third)}))
            FUZZ_CHECK(vin->size() == 17 && isVinText(*vin));
        QList<CalibrationId> blocks;
        for (qsizetype at = 0; at + 4 <= raw.size() && blocks.size() < 8; at += 4)
            if (const auto part = identity::gmPartNumber(raw.mid(at)))
                blocks << CalibrationId{QStringLiteral("Moteur"), *part, std::nullopt};
        if (const auto engine = identity::engineCalibration(entries, blocks)) {
            checkEntries(engine->obd);
            FUZZ_CHECK(engine->obd.size() == entries.size());
        }
    }
    return 0;
}
