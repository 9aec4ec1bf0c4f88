#include "server/rate_limiter.h"

#include <algorithm>

namespace sky::server {

std::optional<int> RateLimiter::Hit(const std::string& key, int limitPerWindow, std::int64_t nowSec) {
    std::lock_guard lock(mutex);
    if (windows.size() >= pruneAt) PruneLocked(nowSec);
    Window& window = windows[key];
    // A clock stepped backwards starts a new window rather than refusing
    // until the old one would have ended.
    if (window.count == 0 || nowSec >= window.startSec + kWindowSec || nowSec < window.startSec) {
        window.startSec = nowSec;
        window.count = 0;
    }
    if (window.count >= limitPerWindow) {
        return static_cast<int>(std::max<std::int64_t>(1, window.startSec + kWindowSec - nowSec));
    }
    ++window.count;
    return std::nullopt;
}

std::size_t RateLimiter::KeyCount() const {
    std::lock_guard lock(mutex);
    return windows.size();
}

void RateLimiter::PruneLocked(std::int64_t nowSec) {
    for (auto it = windows.begin(); it != windows.end();) {
        if (nowSec >= it->second.startSec + kWindowSec || nowSec < it->second.startSec) {
            it = windows.erase(it);
        } else {
            ++it;
        }
    }
    // Prune again only after the table has doubled past what is live, so a
    // table of live keys is not scanned on every request.
    pruneAt = std::max(kPruneAtKeys, windows.size() * 2);
}

}  // namespace sky::server
