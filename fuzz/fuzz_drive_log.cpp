// Fuzz target: the drive review's readers of a log, which arrives by e-mail
// from anyone: the log object read in one pass into columns (as text and as
// a gzip stream), the report digest, and the CSV made of what they read.

#include "core/json.h"
#include "fuzz_support.h"
#include "review/csv_export.h"
#include "review/drive.h"
#include "review/log_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void checkDrive(const Drive& drive) {
    FUZZ_CHECK(std::is_sorted(drive.t.begin(), drive.t.end()));
    for (const DriveChannel& channel : drive.channels)
        FUZZ_CHECK(channel.values.size() == drive.t.size());
    if (drive.t.size() * (drive.channels.size() + 1) < 100000)
        driveCsv(drive, allChannels(drive), CsvDecimal::comma);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        checkDrive(driveFromJson(content));
    } catch (const LogOpenError&) {
    }
    try {
        checkDrive(driveFromPayload(content, 1 << 20));
    } catch (const LogOpenError&) {
    }
    const ordered_json digest = ordered_json::parse(content.begin(), content.end(), nullptr, false);
    if (!digest.is_discarded()) {
        try {
            checkDrive(driveFromDigest(digest));
        } catch (const LogOpenError&) {
        }
    }
    return 0;
}
