#pragma once

// Opens a log written without a key ("QEMRAW01" and a gzip stream of the log
// object), as a person checking a drive would.

#include "recording/log_envelope.h"
#include "test_files.h"

#include <nlohmann/json.hpp>

namespace qem_test {

// The log object, or a discarded value when the file is not a whole plain log.
inline nlohmann::ordered_json openPlainLog(const QString& path) {
    const QByteArray envelope = readFile(path);
    if (!envelope.startsWith("QEMRAW01"))
        return nlohmann::ordered_json::value_t::discarded;
    const std::optional<QByteArray> text = gunzip(envelope.mid(8), 1 << 26);
    if (!text)
        return nlohmann::ordered_json::value_t::discarded;
    return nlohmann::ordered_json::parse(text->begin(), text->end(), nullptr, false);
}

} // namespace qem_test
