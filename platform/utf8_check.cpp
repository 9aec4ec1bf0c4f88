/*
 * Walks the text one sequence at a time and returns the offset of the lead byte of the first
 * malformed one, not of the byte inside it that failed.
 */
#include "platform/utf8_check.h"

namespace sky {

std::size_t FirstInvalidUtf8(std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* p = begin;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 followed by a byte below A0 would be an overlong form of a value that fits in two
            // bytes.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        // The length test comes before p[1] is read, so a truncated sequence fails without reading
        // past the end.
        bool valid = length > 0 && end - p >= length && p[1] >= low && p[1] <= high;
        for (int i = 2; valid && i < length; ++i) valid = p[i] >= 0x80 && p[i] <= 0xBF;
        if (!valid) return static_cast<std::size_t>(p - begin);
        p += length;
    }
    return std::string_view::npos;
}

}  // namespace sky
