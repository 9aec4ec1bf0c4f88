// UTF-8 decoding and the character classes line breaking needs, for text
// drawing and glyph checks.
//
// Provides: DecodeUtf8, which reads one code point at a byte offset and
// always moves forward, so a loop over any bytes ends. A malformed sequence
// (a stray continuation byte, a truncated or overlong sequence, a surrogate,
// a value past U+10FFFF) reads as U+FFFD and consumes only the bytes that
// belonged to it, so the text after it decodes as written.
//
// Threading: any (pure functions).
#pragma once

#include <cstddef>
#include <string_view>

namespace sky {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point starting at `offset` (which must be below text.size());
// `offset` moves past it, by at least one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& offset);

// Han, kana, Hangul and full-width forms: scripts written without spaces, so
// a line may break between any two of their characters.
bool BreaksBetweenCharacters(char32_t codePoint);

// Closing punctuation, small kana and the prolonged sound mark, which never
// start a line ("。", "」", "ッ", "!"), and opening brackets, which never end
// one ("「", "("): breaks between CJK characters skip those places.
bool NoBreakBefore(char32_t codePoint);
bool NoBreakAfter(char32_t codePoint);

// Spaces a line may break at (the space itself is then dropped from the
// line's end).
bool IsBreakingSpace(char32_t codePoint);

}  // namespace sky
