// Checking that bytes are UTF-8, for text that is stored or shown.
//
// Provides: FirstInvalidUtf8 and IsValidUtf8 by RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF. That is exactly what the JSON
// reader accepts, so a string that passes can be written as JSON text and
// read back unchanged.
//
// Threading: any (pure functions).
#pragma once

#include <cstddef>
#include <string_view>

namespace sky {

// The offset of the first byte that breaks UTF-8, or npos when the text is
// valid throughout.
std::size_t FirstInvalidUtf8(std::string_view text);

inline bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

}  // namespace sky
