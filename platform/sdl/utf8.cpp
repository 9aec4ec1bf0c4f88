/*
 * Turns UTF-8 bytes into code points and answers, for one code point at a time, where a line may
 * break. The lead byte sets the sequence length and the smallest value that length may encode; the
 * following bytes add six bits each, and the result is checked at the end. The break tests keep no
 * state and expect decoded code points, not bytes. A caller has to combine them, since each knows
 * only one side of a break.
 */
#include "platform/sdl/utf8.h"

namespace sky {

char32_t DecodeUtf8(std::string_view text, std::size_t& offset) {
    // Plain char may be signed, and a negative lead would pass the ASCII test below, so bytes are
    // read as unsigned.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(offset);
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;  // below this the sequence is overlong
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a lead no encoding uses.
        ++offset;
        return kReplacementCharacter;
    }
    std::size_t at = offset + 1;
    for (; at < offset + length; ++at) {
        // For E3 81 41 the loop stops at 41: the first two bytes become one replacement character
        // and the next call reads 'A'.
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80) {
            // Truncated: the bytes read so far are the bad sequence; the
            // byte that broke it starts the next character.
            offset = at;
            return kReplacementCharacter;
        }
        // C3 A9 starts with value 3 and becomes (3 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (byte(at) & 0x3F);
    }
    // Moved before the value is checked, so a complete but invalid sequence is consumed whole: C0
    // 80 decodes to 0, below the minimum 0x80, and gives one replacement character, not two.
    offset = at;
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacementCharacter;
    return value;
}

// The ranges include punctuation such as 0x3002, so true here does not settle a break;
// NoBreakBefore and NoBreakAfter must still be asked.
bool BreaksBetweenCharacters(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||  // CJK radicals
           (c >= 0x3000 && c <= 0x30FF) ||  // CJK punctuation, hiragana, katakana
           (c >= 0x3100 && c <= 0x31FF) ||  // bopomofo, kana extensions
           (c >= 0x3400 && c <= 0x4DBF) ||  // Han extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // unified Han
           (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility Han
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width and half-width forms
           (c >= 0x20000 && c <= 0x2FFFF);  // Han supplementary planes
}

bool NoBreakBefore(char32_t c) {
    switch (c) {
        case '.':
        case ',':
        case '!':
        case '?':
        case ':':
        case ';':
        case ')':
        case ']':
        case '}':
        case 0x3001:
        case 0x3002:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0x3015:
        case 0x3009:
        case 0x300B:
        case 0x30FC:
        case 0x30FB:
        case 0x309D:
        case 0x309E:
        case 0x30FD:
        case 0x30FE:
        case 0x3005:
        case 0xFF01:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF0E:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
        case 0xFF3D:
        case 0xFF5D:
        case 0xFF60:
        case 0xFF61:
        case 0xFF63:
        case 0xFF64: return true;
        default: break;
    }
    // Small hiragana and katakana.
    static constexpr char32_t kSmallKana[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
                                              0x3087, 0x308E, 0x3095, 0x3096, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
                                              0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6};
    for (char32_t small : kSmallKana)
        if (c == small) return true;
    return false;
}

bool NoBreakAfter(char32_t c) {
    switch (c) {
        case '(':
        case '[':
        case '{':
        case 0x300C:
        case 0x300E:
        case 0x3010:
        case 0x3014:
        case 0x3008:
        case 0x300A:
        case 0xFF08:
        case 0xFF3B:
        case 0xFF5B:
        case 0xFF62: return true;
        default: return false;
    }
}

// The no-break space 0xA0 and the newline are not matched, so a caller has to handle line ends
// itself.
bool IsBreakingSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace sky
