// Rich text markup of the interface labels.
//
// Provides: the tags the game's texts carry, as a label stores them: colour
// ("<color=#FF0000>red</color>", also "<color=red>"), inline sprites from the
// interface's sprite sheet ("<sprite=2>"), size, bold and italic
// ("<size=40>", "<b>", "<i>"). ParseRichText splits a text into runs of plain
// text with their style and sprite items; StripRichText gives the text a
// reader sees, with each sprite as one U+FFFC object replacement character.
// Unknown tags and stray '<' stay as text, so no label loses characters.
//
// Threading: any.
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

struct RichTextRun {
    std::string text;      // empty for a sprite item
    int spriteIndex = -1;  // >= 0: an inline sprite
    std::optional<glm::vec4> color;
    std::optional<float> size;
    bool bold = false;
    bool italic = false;
};

std::vector<RichTextRun> ParseRichText(std::string_view text);
std::string StripRichText(std::string_view text);

// "#RRGGBB", "#RRGGBBAA" or a colour name; nothing when not understood.
std::optional<glm::vec4> ParseColor(std::string_view text);

}  // namespace sky
