#include "json_reader.h"

int jsonNesting(std::string_view text, int stopAbove) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::optional<ordered_json> readJson(std::string_view text, JsonLimits limits) {
    if (text.size() > limits.maxBytes || jsonNesting(text, limits.maxDepth) > limits.maxDepth)
        return std::nullopt;
    ordered_json value = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<ordered_json> readJson(const QByteArray& text, JsonLimits limits) {
    return readJson(std::string_view(text.constData(), std::size_t(text.size())), limits);
}
