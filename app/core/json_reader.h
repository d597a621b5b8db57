#pragma once

#include "core/json.h"

#include <QByteArray>
#include <cstddef>
#include <optional>
#include <string_view>

// Limits on JSON that comes from outside (replies, caches, the session, kept
// calls, logs' side files). The parser itself copes with deep nesting, but
// copying, comparing or writing a value recurses once per level: a value
// nested tens of thousands deep would overflow the stack wherever it went.
struct JsonLimits {
    std::size_t maxBytes = 8 * 1024 * 1024;
    int maxDepth = 64;
};

// The one way the program reads outside JSON: the value, or nothing when the
// text is not JSON, is longer than maxBytes or nests arrays and objects deeper
// than maxDepth. Each caller treats nothing as its own unreadable case.
std::optional<ordered_json> readJson(std::string_view text, JsonLimits limits = {});
std::optional<ordered_json> readJson(const QByteArray& text, JsonLimits limits = {});

// How deep arrays and objects nest in `text` (strings skipped), counted up to
// `stopAbove` + 1 at most; 0 for a scalar. Not a validation: the parser does
// that.
int jsonNesting(std::string_view text, int stopAbove);
