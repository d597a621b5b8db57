// Fuzz target: the profile decoder, on a file's bytes. A profile that reads
// must also survive its formula check and read back the same once written.

#include "core/json.h"
#include "recording/formula.h"
#include "recording/log_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    LogProfile profile;
    try {
        profile = decodeProfile(content);
    } catch (const ProfileError&) {
        return 0;
    }
    try {
        checkFormulas(profile);
    } catch (const FormulaError&) {
        // Refused at import; the folder reading keeps such profiles.
    }
    if (!(decodeProfile(jsonBytes(profileJson(profile))) == profile))
        std::abort();
    return 0;
}
