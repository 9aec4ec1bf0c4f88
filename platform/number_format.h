// Number formats of the interface, in the invariant culture or in the
// culture of the interface language.
//
// Provides: FormatNumber with the custom patterns the game uses:
//   "0"     rounded to a whole number           2.5 -> "3", 999.4 -> "999"
//   "0.0"   exactly one decimal                 0.05 -> "0.1"
//   "0.00"  exactly two decimals                10 -> "10.00"
//   "0.##"  at most two decimals, trailing zeros dropped   1.5 -> "1.5", 2 -> "2"
//   "0,0"   digit groups of three with ",", at least two digits   5 -> "05"
// More generally: an integer part of '0' (required digits) with an optional
// ',' for grouping, then optionally '.' and a decimal part of '0' (required)
// and '#' (optional) digits. No thousands separator unless ',' is given; the
// decimal separator is '.'.
//
// Rounding is half away from zero, on the decimal value a person would read:
// a double is first taken to 15 significant digits and a float to 7, so
// 1.005 shows as "1.01" and 4.95f as "5.0" with one decimal. Negative zero
// shows without a sign. NaN shows "NaN", infinities "Infinity" and "-Infinity".
//
// Cultures: the two-argument forms are the invariant culture ("," groups,
// "." decimals) and never change. The forms with a NumberCulture use its
// separators instead; CultureForLanguage gives the separators a player of a
// game language expects, and the localization sets the interface's culture
// (InterfaceCulture) whenever it applies a language, so a window formats
// with FormatNumber(value, "0,0", InterfaceCulture()).
//
// Threading: formatting on any thread; the interface culture is set and read
// on the main loop.
#pragma once

#include <string>
#include <string_view>

namespace sky {

struct NumberCulture {
    std::string groupSeparator = ",";  // UTF-8
    std::string decimalSeparator = ".";
};

// The invariant culture.
const NumberCulture& InvariantCulture();
// The separators of a game language code ("ru", "en", "po", "es", "zh",
// "ja"): "," groups in en, zh and ja; a no-break space (U+00A0) in ru; "." in
// es and po, whose decimals use ",". Any other code is the invariant culture.
NumberCulture CultureForLanguage(std::string_view languageCode);
// The culture of the interface language: the invariant one until a language
// is applied.
const NumberCulture& InterfaceCulture();
void SetInterfaceLanguage(std::string_view languageCode);

std::string FormatNumber(double value, std::string_view pattern);
std::string FormatNumber(float value, std::string_view pattern);
std::string FormatNumber(int value, std::string_view pattern);
std::string FormatNumber(double value, std::string_view pattern, const NumberCulture& culture);
std::string FormatNumber(float value, std::string_view pattern, const NumberCulture& culture);
std::string FormatNumber(int value, std::string_view pattern, const NumberCulture& culture);

}  // namespace sky
