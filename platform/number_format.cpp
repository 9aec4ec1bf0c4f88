/*
 * Turns a number into text by a pattern such as "#,##0.0#" and a culture's separators. The
 * FormatNumber overloads meet in Format, which takes the value as decimal digits, rounds them as
 * text, then trims, pads and groups them. Overloads without a culture use the invariant one, so
 * text in the player's language needs InterfaceCulture() passed in. SetInterfaceLanguage changes
 * that shared culture in place.
 */
#include "platform/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sky {
namespace {

struct Pattern {
    int minIntegerDigits = 1;
    bool grouping = false;
    int requiredDecimals = 0;
    int optionalDecimals = 0;
};

// Counts characters and ignores their order: "#,##0.0#" gives at least one integer digit,
// grouping, one required and one optional decimal. A '#' before the point adds nothing. With no
// '0' there the integer part may be empty, so 0.5 under "#.#" becomes ".5".
Pattern ParsePattern(std::string_view pattern) {
    Pattern p;
    size_t dot = pattern.find('.');
    std::string_view integer = pattern.substr(0, dot);
    int zeros = 0;
    for (char c : integer) {
        if (c == '0') ++zeros;
        if (c == ',') p.grouping = true;
    }
    p.minIntegerDigits = zeros;
    if (dot != std::string_view::npos) {
        for (char c : pattern.substr(dot + 1)) {
            if (c == '0') ++p.requiredDecimals;
            if (c == '#') ++p.optionalDecimals;
        }
    }
    return p;
}

// The digits of |value| to `significant` digits, as an integer string of
// digits and the power of ten of its first digit.
void SignificantDigits(double value, int significant, std::string& digits, int& exponent) {
    char text[64];
    // This notation has one digit before the point, hence `significant - 1` after it: 1234.5 at 15
    // digits gives "123450000000000" and exponent 3.
    std::snprintf(text, sizeof(text), "%.*e", significant - 1, std::fabs(value));
    // text = "d.ddddde[+-]xx"
    digits.clear();
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

std::string Format(double value, std::string_view patternText, int significant, const NumberCulture& culture) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    Pattern pattern = ParsePattern(patternText);
    const int decimals = pattern.requiredDecimals + pattern.optionalDecimals;

    std::string digits;
    int exponent = 0;
    // Rounding starts from these digits, not from the binary value: 2.675 is stored slightly low,
    // yet its 15 digits begin 2675, so "0.00" gives 2.68.
    SignificantDigits(value, significant, digits, exponent);

    // Place the digits: integerPart . fractionPart, keeping `decimals` digits
    // after the point and rounding half away from zero on the next one.
    // Position of the decimal point within `digits`: exponent + 1.
    int pointAt = exponent + 1;
    std::string all;  // digits with the point implied at `pointAt` (after leading zeros padding)
    // Below 0.1 the zeros after the point must be put back: 0.05 has exponent -2, so one zero goes
    // in front and the digits read "05...".
    if (pointAt <= 0) {
        all = std::string(static_cast<size_t>(-pointAt), '0') + digits;
        pointAt = 0;
    } else {
        all = digits;
        if (static_cast<int>(all.size()) < pointAt)
            all.append(static_cast<size_t>(pointAt - static_cast<int>(all.size())), '0');
    }
    int keep = pointAt + decimals;  // digits kept
    bool roundUp = keep < static_cast<int>(all.size()) && all[static_cast<size_t>(keep)] >= '5';
    if (keep < static_cast<int>(all.size())) all.resize(static_cast<size_t>(keep));
    if (static_cast<int>(all.size()) < keep) all.append(static_cast<size_t>(keep - static_cast<int>(all.size())), '0');
    if (roundUp) {
        // The carry runs left through the nines: 9.96 under "0.0" keeps "99", which turns to "00",
        // gains a leading 1 and, with the point moved one place, reads 10.0.
        int i = keep - 1;
        while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++all[static_cast<size_t>(i)];
        } else {
            all.insert(all.begin(), '1');
            ++pointAt;
        }
    }
    std::string integer = all.substr(0, static_cast<size_t>(pointAt));
    std::string fraction = all.substr(static_cast<size_t>(pointAt));
    // Drop optional trailing decimals.
    while (static_cast<int>(fraction.size()) > pattern.requiredDecimals && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // Leading zeros of the integer part, then the required minimum.
    size_t firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    if (static_cast<int>(integer.size()) < pattern.minIntegerDigits)
        integer.insert(0, static_cast<size_t>(pattern.minIntegerDigits - static_cast<int>(integer.size())), '0');
    // Tested on the rounded digits, so -0.04 under "0.0" gives "0.0" without a minus.
    const bool isZero =
        integer.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    if (pattern.grouping && integer.size() > 3) {
        std::string grouped;
        int count = 0;
        // Counting from the right leaves the short group in front: 1234567 becomes 1.234.567 with
        // the "es" separator.
        for (auto it = integer.rbegin(); it != integer.rend(); ++it) {
            // Built backwards: a separator of several bytes goes in reversed.
            if (count > 0 && count % 3 == 0)
                grouped.append(culture.groupSeparator.rbegin(), culture.groupSeparator.rend());
            grouped.push_back(*it);
            ++count;
        }
        integer.assign(grouped.rbegin(), grouped.rend());
    }
    std::string out = (value < 0 && !isZero) ? "-" : "";
    out += integer;
    if (!fraction.empty()) out += culture.decimalSeparator + fraction;
    return out;
}

NumberCulture& CurrentInterfaceCulture() {
    static NumberCulture culture;
    return culture;
}

}  // namespace

const NumberCulture& InvariantCulture() {
    static const NumberCulture invariant;
    return invariant;
}

// The code must match exactly; any other gets the invariant culture. The "ru" group separator is a
// no-break space, two bytes in UTF-8, which is why Format handles separators as strings.
NumberCulture CultureForLanguage(std::string_view languageCode) {
    if (languageCode == "ru") return NumberCulture{"\u00A0", ","};
    if (languageCode == "es" || languageCode == "po") return NumberCulture{".", ","};
    return InvariantCulture();
}

// The reference is to the shared object, so a caller that keeps it sees later language changes.
const NumberCulture& InterfaceCulture() { return CurrentInterfaceCulture(); }
void SetInterfaceLanguage(std::string_view languageCode) {
    CurrentInterfaceCulture() = CultureForLanguage(languageCode);
}

std::string FormatNumber(double value, std::string_view pattern) {
    return FormatNumber(value, pattern, InvariantCulture());
}
std::string FormatNumber(float value, std::string_view pattern) {
    return FormatNumber(value, pattern, InvariantCulture());
}
std::string FormatNumber(int value, std::string_view pattern) {
    return FormatNumber(value, pattern, InvariantCulture());
}
std::string FormatNumber(double value, std::string_view pattern, const NumberCulture& culture) {
    return Format(value, pattern, 15, culture);
}
std::string FormatNumber(float value, std::string_view pattern, const NumberCulture& culture) {
    // A float carries about 7 decimal digits; asking for more would show its binary error, 0.1f as
    // 0.100000001.
    return Format(static_cast<double>(value), pattern, 7, culture);
}
std::string FormatNumber(int value, std::string_view pattern, const NumberCulture& culture) {
    // A 32-bit int has at most 10 digits, so 15 keep it exact.
    return Format(static_cast<double>(value), pattern, 15, culture);
}

}  // namespace sky
