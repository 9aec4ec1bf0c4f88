#include "platform/json.h"

namespace sky {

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
