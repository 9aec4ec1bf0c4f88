// InplaceFunction: a move-only callable kept inside the object, never on the
// heap. For the callbacks of the frame loop (tween updates and completions)
// that are made while a battle runs: a lambda whose captures do not fit is
// a compile-time error, not a hidden allocation.
//
// Threading: as the callable it holds.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace sky {

template <class Signature, std::size_t Capacity = 48>
class InplaceFunction;

template <class R, class... Args, std::size_t Capacity>
class InplaceFunction<R(Args...), Capacity> {
public:
    InplaceFunction() = default;
    InplaceFunction(std::nullptr_t) {}

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InplaceFunction> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    InplaceFunction(F&& fn) {  // NOLINT: implicit, like std::function
        using Stored = std::decay_t<F>;
        static_assert(sizeof(Stored) <= Capacity, "the callable's captures do not fit: capture less, or by pointer");
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "over-aligned callable");
        static_assert(std::is_nothrow_move_constructible_v<Stored>, "the callable must move without throwing");
        new (storage) Stored(std::forward<F>(fn));
        ops = &OpsFor<Stored>;
    }

    InplaceFunction(InplaceFunction&& other) noexcept { MoveFrom(other); }
    InplaceFunction& operator=(InplaceFunction&& other) noexcept {
        if (this != &other) {
            Reset();
            MoveFrom(other);
        }
        return *this;
    }
    InplaceFunction(const InplaceFunction&) = delete;
    InplaceFunction& operator=(const InplaceFunction&) = delete;
    ~InplaceFunction() { Reset(); }

    explicit operator bool() const { return ops != nullptr; }
    R operator()(Args... args) { return ops->call(storage, std::forward<Args>(args)...); }

    void Reset() {
        if (ops) ops->destroy(storage);
        ops = nullptr;
    }

private:
    struct Ops {
        R (*call)(void*, Args&&...);
        void (*move)(void* to, void* from);
        void (*destroy)(void*);
    };
    template <class F>
    static constexpr Ops OpsFor = {
        [](void* self, Args&&... args) -> R { return (*static_cast<F*>(self))(std::forward<Args>(args)...); },
        [](void* to, void* from) {
            new (to) F(std::move(*static_cast<F*>(from)));
            static_cast<F*>(from)->~F();
        },
        [](void* self) { static_cast<F*>(self)->~F(); },
    };

    void MoveFrom(InplaceFunction& other) {
        if (!other.ops) return;
        other.ops->move(storage, other.storage);
        ops = other.ops;
        other.ops = nullptr;
    }

    alignas(std::max_align_t) unsigned char storage[Capacity];
    const Ops* ops = nullptr;
};

}  // namespace sky
