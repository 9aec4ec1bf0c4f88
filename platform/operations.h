// Named operations: how tools outside the game (the script driver) call a
// component's operation by name, as "FlyGUI.UpdateMoney" or
// "FlyGUI.AddShootCount 12 200".
//
// Provides: OperationRegistry, which maps a name to a callable that takes the
// arguments as text, converts them to the operation's parameter types (int,
// float, double, bool, std::string, long long, and glm::vec3 as three
// numbers) and returns the result as JSON (null for void, a picture as its
// content path). A number argument must be finite and fit its type; an
// integer argument is a whole number in range. Components expose their
// operations when they wake, naming each once:
//
//   SKY_EXPOSE(FlyGUI, SwitchToGame);                       // "FlyGUI.SwitchToGame"
//   SKY_EXPOSE_AS(FlyGUI, GetSuffixValue, std::string(double));  // one of two overloads
//
// (Expose() and ExposeFunction() for a name of another shape). The registry
// forgets them when the component goes. When two live components expose the
// same name, the one exposed last answers.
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

#include <glm/glm.hpp>

#include "platform/json.h"
#include "platform/picture.h"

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

// How many words of a call a parameter takes.
template <class T>
constexpr std::size_t kArgumentWords = std::is_same_v<std::decay_t<T>, glm::vec3> ? 3 : 1;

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

// The parameter at `words[index]` (and the words after it that it takes);
// `index` moves past them.
template <class T>
bool ParseArgumentAt(const std::vector<std::string>& words, std::size_t& index, T& out) {
    if constexpr (std::is_same_v<std::decay_t<T>, glm::vec3>) {
        bool ok = true;
        for (int i = 0; i < 3; ++i) ok = ok && ParseArgument(words[index++], out[i]);
        return ok;
    } else {
        return ParseArgument(words[index++], out);
    }
}

template <class R>
Json ResultToJson(const R& value) {
    if constexpr (std::is_same_v<R, float>) {
        return Json(json_detail::ShortestFloat(value));
    } else if constexpr (std::is_same_v<R, const Picture*> || std::is_same_v<R, Picture*>) {
        return Json(value ? value->path : std::string());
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
            constexpr std::size_t kWords = (std::size_t{0} + ... + operation_detail::kArgumentWords<A>);
            if (args.size() != kWords) {
                error = name + " takes " + std::to_string(kWords) + " argument(s)";
                return false;
            }
            std::tuple<std::decay_t<A>...> values;
            bool ok = true;
            std::size_t index = 0;
            std::apply(
                [&](auto&... value) { ((ok = ok && operation_detail::ParseArgumentAt(args, index, value)), ...); },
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

// Exposes a static operation of `owner`'s class under `name`.
template <class R, class... A>
void Expose(const Component& owner, const std::string& name, R (*function)(A...)) {
    ExposeFunction<R, A...>(owner, name, [function](A... args) { return function(args...); });
}

// Inside a component's method: exposes its operation `Name` as "Class.Name".
#define SKY_EXPOSE(Class, Name) ::sky::Expose(*this, #Class "." #Name, &Class::Name)
// The same for one of several overloads, chosen by its signature, e.g.
// std::string(double); a static operation takes a plain function type.
#define SKY_EXPOSE_AS(Class, Name, Signature) \
    ::sky::Expose(*this, #Class "." #Name, ::sky::operation_detail::Picker<Class, Signature>::From(&Class::Name))

namespace operation_detail {
// The member or static function of `C` with the given signature.
template <class C, class Signature>
struct Picker;
template <class C, class R, class... A>
struct Picker<C, R(A...)> {
    static constexpr auto From(R (C::*method)(A...)) { return method; }
    static constexpr auto From(R (C::*method)(A...) const) { return method; }
    static constexpr auto From(R (*function)(A...)) { return function; }
};
}  // namespace operation_detail

}  // namespace sky
