// Named operations: how tools outside the game (the script driver) call a
// component's operation by name, as "FlyGUI.UpdateMoney" or
// "FlyGUI.AddShootCount 12 200".
//
// Provides: OperationRegistry, which maps a name to a callable that takes the
// arguments as text, converts them to the operation's parameter types (int,
// float, double, bool, std::string, long long) and returns the result as JSON
// (null for void). A number argument must be finite and fit its type; an
// integer argument is a whole number in range. Components expose their
// operations with Expose(), usually when they wake; the registry forgets them
// when the component goes. When two live components expose the same name,
// the one exposed last answers.
//
// Threading: main loop only.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json.h"

namespace sky {

class Component;

class OperationRegistry {
public:
    using Fn = std::function<bool(const std::vector<std::string>& args, Json& result, std::string& error)>;

    void Register(const std::string& name, const Component* owner, Fn fn);
    void Forget(const Component* owner);

    // Calls the operation. False with `error` when there is no such operation
    // or the arguments do not fit.
    bool Call(const std::string& name, const std::vector<std::string>& args, Json& result, std::string& error) const;
    bool Has(const std::string& name) const;
    std::vector<std::string> Names() const;

private:
    struct Entry {
        const Component* owner;
        Fn fn;
    };
    std::map<std::string, std::vector<Entry>> entries;
};

// Splits "Op a \"b c\"" into its words, as a script line or a listener in a
// layout names an operation: spaces, tabs and carriage returns part them,
// double quotes hold a word with spaces. False when a quote is not closed
// (the words are then as far as they went).
bool SplitOperationWords(std::string_view text, std::vector<std::string>& words);

namespace operation_detail {

template <class T>
bool ParseArgument(const std::string& text, T& out) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        if (text == "true" || text == "1") return (out = true), true;
        if (text == "false" || text == "0") return (out = false), true;
        return false;
    } else if constexpr (std::is_integral_v<V>) {
        auto result = std::from_chars(text.data(), text.data() + text.size(), out);
        return result.ec == std::errc() && result.ptr == text.data() + text.size();
    } else if constexpr (std::is_floating_point_v<V>) {
        // A NaN or an infinity is no argument (it would pass every range
        // check of the operation), nor is a number the type cannot hold.
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) return false;
        if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<V>::max()))
            return false;
        out = static_cast<V>(value);
        return true;
    } else if constexpr (std::is_same_v<V, std::string>) {
        out = text;
        return true;
    } else {
        static_assert(sizeof(V) == 0, "operation parameters are int, float, double, bool or string");
    }
}

template <class R>
Json ResultToJson(const R& value) {
    if constexpr (std::is_same_v<R, float>) {
        return Json(json_detail::ShortestFloat(value));
    } else {
        return Json(value);
    }
}

}  // namespace operation_detail

// The current world's registry (null without a world).
OperationRegistry* CurrentOperations();

// Exposes `fn` (taking A... and returning R) under `name` on the current
// world's registry, owned by `owner`.
template <class R, class... A, class F>
void ExposeFunction(const Component& owner, const std::string& name, F fn) {
    OperationRegistry* registry = CurrentOperations();
    if (!registry) return;
    registry->Register(
        name, &owner, [fn, name](const std::vector<std::string>& args, Json& result, std::string& error) {
            if (args.size() != sizeof...(A)) {
                error = name + " takes " + std::to_string(sizeof...(A)) + " argument(s)";
                return false;
            }
            std::tuple<std::decay_t<A>...> values;
            bool ok = true;
            size_t index = 0;
            std::apply(
                [&](auto&... value) { ((ok = ok && operation_detail::ParseArgument(args[index++], value)), ...); },
                values);
            if (!ok) {
                error = name + ": argument " + std::to_string(index) + " does not fit";
                return false;
            }
            if constexpr (std::is_void_v<R>) {
                std::apply([&](auto&... value) { fn(value...); }, values);
                result = nullptr;
            } else {
                result =
                    operation_detail::ResultToJson(std::apply([&](auto&... value) { return fn(value...); }, values));
            }
            return true;
        });
}

// Exposes `method` of `self` under `name`.
template <class C, class R, class... A>
void Expose(C& self, const std::string& name, R (C::*method)(A...)) {
    C* target = &self;
    ExposeFunction<R, A...>(self, name, [target, method](A... args) { return (target->*method)(args...); });
}

template <class C, class R, class... A>
void Expose(C& self, const std::string& name, R (C::*method)(A...) const) {
    const C* target = &self;
    ExposeFunction<R, A...>(self, name, [target, method](A... args) { return (target->*method)(args...); });
}

}  // namespace sky
