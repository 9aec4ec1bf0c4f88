// Request counters per key in fixed windows of one minute: a log-in per
// account name, per client address; a write per token.
//
// Time comes from the caller (ApiShared::nowSec, which tests step), never
// from a clock of its own. Memory stays bounded: keys whose window has ended
// are dropped once the table grows past a size, so a flood of distinct keys
// costs at most the keys of one window.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace sky::server {

class RateLimiter {
public:
    static constexpr std::int64_t kWindowSec = 60;

    // Counts one request for `key`; answers nothing when it is within
    // `limitPerWindow`, else the seconds until the window ends (at least 1).
    // A refused request is not counted.
    std::optional<int> Hit(const std::string& key, int limitPerWindow, std::int64_t nowSec);

    std::size_t KeyCount() const;

private:
    struct Window {
        std::int64_t startSec = 0;
        int count = 0;
    };
    void PruneLocked(std::int64_t nowSec);

    static constexpr std::size_t kPruneAtKeys = 4096;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Window> windows;
    std::size_t pruneAt = kPruneAtKeys;
};

}  // namespace sky::server
