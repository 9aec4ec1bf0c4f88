/*
 * Keeps each board's scores in two structures that must agree: a tree of keys sorted best first,
 * which turns a key into a place and a place into an entry, and a hash map that finds an account's
 * key. Upsert is the one writer; it changes both under the exclusive lock, while the readers share
 * the lock. A board comes into being with its first Upsert, and until then the readers treat it as
 * empty.
 */
#include "server/leaderboard_index.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <mutex>
#include <utility>

namespace sky::server {

namespace {

// (points descending, seq ascending) as one ascending key. seq is unique
// per database, so no two entries share a key.
struct OrderKey {
    std::int64_t points = 0;
    std::int64_t seq = 0;
    bool operator<(const OrderKey& other) const {
        if (points != other.points) return points > other.points;
        return seq < other.seq;
    }
};

// An order-statistic tree: order_of_key and find_by_order in O(log n).
using OrderTree = __gnu_pbds::tree<OrderKey, std::int64_t, std::less<OrderKey>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

}  // namespace

struct LeaderboardIndex::Board {
    OrderTree order;                                       // key -> account id
    std::unordered_map<std::int64_t, OrderKey> byAccount;  // account id -> its key
};

// Constructor and destructor are defined here, where Board is complete, because unique_ptr<Board>
// cannot delete an incomplete type.
LeaderboardIndex::LeaderboardIndex() = default;
LeaderboardIndex::~LeaderboardIndex() = default;

bool LeaderboardIndex::Upsert(const std::string& board, std::int64_t accountId, std::int64_t points, std::int64_t seq) {
    std::unique_lock lock(mutex);
    auto& slot = boards[board];
    // operator[] leaves a null pointer for a new board; filling it under the same lock lets
    // readers dereference any slot they find.
    if (!slot) slot = std::make_unique<Board>();
    Board& b = *slot;
    auto found = b.byAccount.find(accountId);
    if (found != b.byAccount.end()) {
        // Only a higher score replaces the entry: equal points are the same
        // score heard again (its seq is the one already stored).
        if (points <= found->second.points) return false;
        // The tree can only be searched by the old key, so this comes before the map's copy is
        // overwritten; otherwise the account would stay in the tree twice.
        b.order.erase(found->second);
        found->second = OrderKey{points, seq};
    } else {
        b.byAccount.emplace(accountId, OrderKey{points, seq});
    }
    b.order.insert({OrderKey{points, seq}, accountId});
    return true;
}

std::optional<IndexEntry> LeaderboardIndex::EntryOf(const std::string& board, std::int64_t accountId) const {
    std::shared_lock lock(mutex);
    auto slot = boards.find(board);
    if (slot == boards.end()) return std::nullopt;
    auto found = slot->second->byAccount.find(accountId);
    if (found == slot->second->byAccount.end()) return std::nullopt;
    const OrderKey key = found->second;
    return IndexEntry{static_cast<std::int64_t>(slot->second->order.order_of_key(key)) + 1, accountId, key.points,
                      key.seq};
}

std::int64_t LeaderboardIndex::PlaceOf(const std::string& board, std::int64_t points, std::int64_t seq) const {
    std::shared_lock lock(mutex);
    auto slot = boards.find(board);
    if (slot == boards.end()) return 1;
    // The key need not be stored. With (500, 3), (500, 7) and (400, 1) on the board, (500, 5) has
    // one key before it and gets place 2.
    return static_cast<std::int64_t>(slot->second->order.order_of_key(OrderKey{points, seq})) + 1;
}

std::vector<IndexEntry> LeaderboardIndex::Page(const std::string& board, std::int64_t first, std::int64_t count) const {
    std::vector<IndexEntry> entries;
    // Refusing first below 1 also keeps first - 1 from wrapping when it is cast to size_t below.
    if (first < 1 || count < 1) return entries;
    std::shared_lock lock(mutex);
    auto slot = boards.find(board);
    if (slot == boards.end()) return entries;
    const OrderTree& order = slot->second->order;
    if (first > static_cast<std::int64_t>(order.size())) return entries;
    auto it = order.find_by_order(static_cast<std::size_t>(first - 1));
    for (std::int64_t place = first; it != order.end() && place < first + count; ++it, ++place) {
        entries.push_back(IndexEntry{place, it->second, it->first.points, it->first.seq});
    }
    return entries;
}

std::int64_t LeaderboardIndex::Size(const std::string& board) const {
    std::shared_lock lock(mutex);
    auto slot = boards.find(board);
    return slot == boards.end() ? 0 : static_cast<std::int64_t>(slot->second->order.size());
}

// The names come in the hash map's order, which is unspecified.
std::vector<std::string> LeaderboardIndex::Boards() const {
    std::shared_lock lock(mutex);
    std::vector<std::string> names;
    names.reserve(boards.size());
    for (const auto& [name, board] : boards) names.push_back(name);
    return names;
}

}  // namespace sky::server
