// Arithmetic for balances and counters that stops at the type's limits
// instead of wrapping.
//
// Provides:
//   SaturatingAdd(a, b)  a + b for any integer type, held at the type's
//                        largest or smallest value when the sum would leave
//                        its range (a balance at the largest int stays there
//                        after a payout; it never turns negative).
//   TruncateToInt(v)     a float or double truncated toward zero to an int,
//                        held at int's range; NaN gives 0. A plain cast of a
//                        value outside int's range, or of NaN, is undefined
//                        behaviour, so every float that becomes a count goes
//                        through here.
//
// Threading: any; pure functions.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace sky {

template <class T>
requires std::is_integral_v<T>
constexpr T SaturatingAdd(T a, T b) {
    T sum{};
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <class F>
requires std::is_floating_point_v<F>
inline int TruncateToInt(F value) {
    const double v = static_cast<double>(value);  // a double holds every int exactly
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace sky
