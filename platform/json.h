// JSON records: plain structs whose JSON lists their fields in declaration
// order.
//
// Provides: ToJson / ToJsonText and ParseRecord for any struct that lists its
// fields with a static Fields() function:
//
//   struct Quest {
//       bool active = false;
//       int count = 0;
//       static constexpr auto Fields() {
//           return std::tuple{JsonField{"active", &Quest::active}, JsonField{"count", &Quest::count}};
//       }
//   };
//
// Field types: int, float, bool, std::string, enums (as their integer),
// std::vector of any of these, and nested records.
//
// Reading takes what is there: a member that is missing keeps the value the
// struct was built with (the new-record value), an unknown member is ignored.
// A member of the wrong type (a string where an int belongs, a fraction for
// an int, null) makes the whole text unreadable: the caller decides what to do
// with it (the game keeps such a text aside). A record may define
// `void Normalize()` to bring fixed-size arrays to their size after reading.
//
// Floats are written as the shortest decimal text that reads back as the same
// float (1.2, not 1.2000000476837158).
//
// Text from outside the program (a saved store, a record in it) is read
// within limits on its size and nesting: ParseLimitedJson, which
// ParseRecord uses. The parser itself keeps no stack, but the value it
// gives is walked once per level by dump, copy and compare, so text nested
// deeper than the stack allows is refused before it is parsed.
//
// Threading: any; no shared state.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace sky {

using Json = nlohmann::ordered_json;

// Bounds on JSON text read from outside. The defaults fit a record: every
// record of the game is far smaller and shallower.
struct JsonLimits {
    std::size_t maxBytes = std::size_t{1} << 20;
    int maxDepth = 32;  // levels of arrays and objects
};

// Empty when `text` is within `limits`, else what is beyond them ("nested
// deeper than 32 levels"). One pass over the text with no recursion;
// brackets inside strings do not count, so the depth found is the deepest
// the parser could reach. Text that is no JSON may pass: the parser refuses it.
std::string JsonLimitProblem(std::string_view text, const JsonLimits& limits);

// Parses `text` as JSON when it is within `limits`. False with why not
// (beyond the limits, or not JSON); `out` is then left alone.
template <class J = Json>
bool ParseLimitedJson(std::string_view text, const JsonLimits& limits, J& out, std::string& problem) {
    problem = JsonLimitProblem(text, limits);
    if (!problem.empty()) return false;
    J parsed = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        problem = "not valid JSON";
        return false;
    }
    out = std::move(parsed);
    return true;
}

template <class T, class M>
struct JsonField {
    std::string_view name;
    M T::*member;
};
template <class T, class M>
JsonField(std::string_view, M T::*) -> JsonField<T, M>;

template <class T>
concept JsonRecord = requires {
    T::Fields();
};

template <class T>
concept Normalizable = requires(T& t) {
    t.Normalize();
};

namespace json_detail {

// `value` through its shortest decimal text: the double a JSON reader
// gets back for it (0 for a value that is no finite number).
double ShortestFloat(float value);

template <class V>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class V>
Json ValueToJson(const V& value);

template <class T>
Json RecordToJson(const T& record) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... field) { ((out[std::string(field.name)] = ValueToJson(record.*(field.member))), ...); },
        T::Fields());
    return out;
}

template <class V>
Json ValueToJson(const V& value) {
    if constexpr (std::is_same_v<V, bool>) {
        return Json(value);
    } else if constexpr (std::is_enum_v<V>) {
        return Json(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<V>) {
        return Json(value);
    } else if constexpr (std::is_same_v<V, float>) {
        return Json(ShortestFloat(value));
    } else if constexpr (std::is_same_v<V, double>) {
        return Json(std::isfinite(value) ? value : 0.0);
    } else if constexpr (std::is_same_v<V, std::string>) {
        return Json(value);
    } else if constexpr (IsVector<V>::value) {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(ValueToJson(element));
        return array;
    } else {
        static_assert(JsonRecord<V>, "a record field must be a value type, a vector or a record");
        return RecordToJson(value);
    }
}

inline bool ReadInteger(const Json& j, long long low, long long high, long long& out) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            auto u = j.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(high)) return false;
            out = static_cast<long long>(u);
            return true;
        }
        auto v = j.get<long long>();
        if (v < low || v > high) return false;
        out = v;
        return true;
    }
    if (j.is_number_float()) {  // 100.0 is an integer; 100.5 is not
        double d = j.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(low) || d > static_cast<double>(high))
            return false;
        out = static_cast<long long>(d);
        return true;
    }
    return false;
}

template <class V>
bool ValueFromJson(const Json& j, V& out, std::string& error, const std::string& path);

template <class T>
bool RecordFromJson(const Json& j, T& record, std::string& error, const std::string& path) {
    if (!j.is_object()) {
        error = (path.empty() ? std::string("the text") : path) + " is not an object";
        return false;
    }
    bool ok = true;
    std::apply(
        [&](const auto&... field) {
            (([&] {
                 if (!ok) return;
                 auto it = j.find(std::string(field.name));
                 if (it == j.end()) return;  // missing: keep the new-record value
                 std::string fieldPath = path.empty() ? std::string(field.name) : path + "." + std::string(field.name);
                 ok = ValueFromJson(*it, record.*(field.member), error, fieldPath);
             }()),
             ...);
        },
        T::Fields());
    if (ok) {
        if constexpr (Normalizable<T>) record.Normalize();
    }
    return ok;
}

template <class V>
bool ValueFromJson(const Json& j, V& out, std::string& error, const std::string& path) {
    auto fail = [&](const char* expected) {
        error = path + ": expected " + expected;
        return false;
    };
    if constexpr (std::is_same_v<V, bool>) {
        if (!j.is_boolean()) return fail("true or false");
        out = j.get<bool>();
        return true;
    } else if constexpr (std::is_enum_v<V>) {
        long long v = 0;
        if (!ReadInteger(j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
            return fail("an integer");
        out = static_cast<V>(v);
        return true;
    } else if constexpr (std::is_integral_v<V>) {
        long long v = 0;
        if (!ReadInteger(j, std::numeric_limits<V>::min(), std::numeric_limits<V>::max(), v)) return fail("an integer");
        out = static_cast<V>(v);
        return true;
    } else if constexpr (std::is_floating_point_v<V>) {
        if (!j.is_number()) return fail("a number");
        double d = j.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<V>::max()))
            return fail("a finite number");
        out = static_cast<V>(d);
        return true;
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (!j.is_string()) return fail("a string");
        out = j.get<std::string>();
        return true;
    } else if constexpr (IsVector<V>::value) {
        if (!j.is_array()) return fail("an array");
        V values;
        values.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename V::value_type element{};
            if (!ValueFromJson(j[i], element, error, path + "[" + std::to_string(i) + "]")) return false;
            values.push_back(std::move(element));
        }
        out = std::move(values);
        return true;
    } else {
        return RecordFromJson(j, out, error, path);
    }
}

}  // namespace json_detail

template <JsonRecord T>
Json ToJson(const T& record) {
    return json_detail::RecordToJson(record);
}

template <JsonRecord T>
std::string ToJsonText(const T& record) {
    return ToJson(record).dump();
}

// Reads a record from JSON; on failure `out` is unspecified and `error` says why.
template <JsonRecord T>
bool FromJson(const Json& j, T& out, std::string& error) {
    return json_detail::RecordFromJson(j, out, error, "");
}

// Parses the text of a record into a new record (members the text lacks keep
// their new-record values). Text beyond `limits` is not read. On failure
// returns false and says why; `out` then holds whatever it held before.
template <JsonRecord T>
bool ParseRecord(std::string_view text, T& out, std::string& error, const JsonLimits& limits = {}) {
    Json j;
    if (!ParseLimitedJson(text, limits, j, error)) return false;
    T parsed{};
    if (!FromJson(j, parsed, error)) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace sky
