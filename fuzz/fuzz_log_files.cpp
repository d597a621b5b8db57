// Fuzz target: what the program reads back of its log files, which anyone can
// edit: a ".info", the key asset, an envelope's layout, a gzip stream, and a
// log object handed to the report summary.

#include "core/json.h"
#include "core/json_reader.h"
#include "fuzz_support.h"
#include "recording/log_envelope.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "recording/report_summary.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));

    LogInfo info;
    if (readInfo(content, info))
        FUZZ_CHECK(info.dtcCount >= 0);

    const DecodedLogKey key = decodeLogKey(content);
    FUZZ_CHECK(key.key.has_value() == key.problem.isEmpty());
    if (key.key)
        FUZZ_CHECK(key.key->n.size() >= 256 && (quint8(key.key->n.back()) & 1));

    if (const std::optional<EnvelopeParts> parts = splitEnvelope(content)) {
        if (parts->form == EnvelopeForm::sealed)
            FUZZ_CHECK(8 + 2 + parts->kid.size() + 2 + parts->wrappedKey.size() + parts->nonce.size() +
                           parts->body.size() ==
                       content.size());
        else
            FUZZ_CHECK(parts->body.size() + 8 == content.size());
    }

    if (const std::optional<QByteArray> inflated = gunzip(content, 1 << 20))
        FUZZ_CHECK(inflated->size() <= (1 << 20));

    if (const std::optional<ordered_json> log = readJson(content)) {
        const ordered_json summary = buildReportSummary(*log);
        const ordered_json series = summary.value("series", ordered_json::object());
        FUZZ_CHECK(series.value("t", ordered_json::array()).size() <= std::size_t(kSummaryPoints));
        jsonBytes(summary);
    }
    return 0;
}
