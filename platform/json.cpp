#include "platform/json.h"

#include <fmt/format.h>

namespace sky {

namespace json_detail {

double ShortestFloat(float value) {
    if (!std::isfinite(value)) return 0.0;  // JSON has no infinities; none of our records hold one
    // The shortest digits that read back as `value`: {fmt}'s, the same
    // digits std::to_chars gives (which the browser build's C++ library
    // lacks for floating point).
    char text[32];
    const auto written = fmt::format_to_n(text, sizeof(text) - 1, "{}", value);
    *written.out = '\0';
    return std::strtod(text, nullptr);
}

}  // namespace json_detail

std::string JsonLimitProblem(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) return "longer than " + std::to_string(limits.maxBytes) + " bytes";
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;  // the escaped character is never the string's end
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limits.maxDepth) return "nested deeper than " + std::to_string(limits.maxDepth) + " levels";
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return {};
}

}  // namespace sky
