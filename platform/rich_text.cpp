/*
 * Parses label markup in one pass into runs of equally styled text and sprite items. A stack holds
 * the style at each open tag: an opening tag pushes a changed copy of the top, a closing tag pops.
 * Pending text is flushed as a run before the style changes, and a tag that is not understood goes
 * back into the text. StripRichText runs the same parser and joins the results, so both agree on
 * what counts as a tag.
 */
#include "platform/rich_text.h"

#include <cctype>
#include <cstdlib>

namespace sky {
namespace {

struct Style {
    std::optional<glm::vec4> color;
    std::optional<float> size;
    bool bold = false;
    bool italic = false;
};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseInt(std::string_view text, int& out) {
    // Six digits at most keep the value within int. Signs are refused as well, so a parsed sprite
    // index is never negative, the mark of a text run.
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

std::optional<glm::vec4> ParseColor(std::string_view text) {
    // Quotes come off only as a pair; the size check keeps a lone quote from counting as both.
    if (!text.empty() && text.front() == '"' && text.back() == '"' && text.size() >= 2)
        text = text.substr(1, text.size() - 2);
    if (!text.empty() && text[0] == '#') {
        std::string_view hex = text.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        float channels[4] = {1, 1, 1, 1};
        // Two hex digits make one channel: "#FF8000" gives 255, 128 and 0, so 1, 0.502 and 0, and
        // alpha keeps its preset 1.
        for (size_t i = 0; i < hex.size() / 2; ++i) {
            int hi = HexValue(hex[2 * i]);
            int lo = HexValue(hex[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return glm::vec4(channels[0], channels[1], channels[2], channels[3]);
    }
    static const struct {
        const char* name;
        glm::vec4 value;
    } kNames[] = {
        {"red", {1, 0, 0, 1}},       {"green", {0, 1, 0, 1}},         {"blue", {0, 0, 1, 1}},
        {"white", {1, 1, 1, 1}},     {"black", {0, 0, 0, 1}},         {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.5f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    std::string lowered = Lower(text);
    for (const auto& entry : kNames)
        if (lowered == entry.name) return entry.value;
    return std::nullopt;
}

std::vector<RichTextRun> ParseRichText(std::string_view text) {
    std::vector<RichTextRun> runs;
    // The plain style at the bottom is never popped, so stack.back() is valid throughout.
    std::vector<Style> stack{Style{}};
    std::string current;
    // Must run before a push or pop, since it styles the pending text from the top of the stack.
    // "a<b>c</b>" gives a plain "a" and a bold "c".
    auto flush = [&] {
        if (current.empty()) return;
        const Style& style = stack.back();
        runs.push_back(RichTextRun{current, -1, style.color, style.size, style.bold, style.italic});
        current.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<') {
            current.push_back(c);
            ++i;
            continue;
        }
        size_t close = text.find('>', i);
        // With no '>' left there can be no further tag, so the rest is text as it stands.
        if (close == std::string_view::npos) {
            current.append(text.substr(i));
            break;
        }
        std::string_view tag = text.substr(i + 1, close - i - 1);
        std::string lowered = Lower(tag);
        bool handled = true;
        // Starting from the current style lets nested tags add up: in "<b><i>x" the x is both bold
        // and italic.
        Style next = stack.back();
        if (lowered.rfind("color=", 0) == 0) {
            // Lowering keeps the length, so offsets found in the lowered copy also fit the
            // original tag.
            auto color = ParseColor(tag.substr(6));
            if (color) {
                flush();
                next.color = color;
                stack.push_back(next);
            } else {
                handled = false;
            }
        } else if (lowered.rfind("size=", 0) == 0) {
            int size = 0;
            if (ParseInt(tag.substr(5), size)) {
                flush();
                next.size = static_cast<float>(size);
                stack.push_back(next);
            } else {
                handled = false;
            }
        } else if (lowered == "b" || lowered == "i") {
            flush();
            (lowered == "b" ? next.bold : next.italic) = true;
            stack.push_back(next);
        } else if (lowered == "/color" || lowered == "/size" || lowered == "/b" || lowered == "/i") {
            // The pop undoes the latest open tag, whichever name the closing tag carries. With no
            // tag open it only disappears from the text.
            flush();
            if (stack.size() > 1) stack.pop_back();
        } else if (lowered.rfind("sprite=", 0) == 0) {
            int index = 0;
            if (ParseInt(tag.substr(7), index)) {
                flush();
                const Style& style = stack.back();
                runs.push_back(RichTextRun{"", index, style.color, style.size, style.bold, style.italic});
            } else {
                handled = false;
            }
        } else {
            handled = false;
        }
        if (handled) {
            i = close + 1;
        } else {
            // Only the '<' becomes text and scanning resumes right after it, so a tag inside the
            // rejected stretch is still found: "<<b>x" gives a plain "<" and a bold "x".
            current.push_back('<');
            ++i;
        }
    }
    flush();
    return runs;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    for (const auto& run : ParseRichText(text)) out += run.spriteIndex >= 0 ? std::string("\xEF\xBF\xBC") : run.text;
    return out;
}

}  // namespace sky
