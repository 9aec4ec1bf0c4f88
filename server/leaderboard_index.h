// The leaderboard's order in memory: for each board, every account's best
// score ordered by (points descending, seq ascending), with the place of any
// entry and the entries of a page in O(log n).
//
// Rebuilt from the database at start; afterwards every score change of this
// process and (with PostgreSQL) of the others is upserted into it. Upsert
// only ever raises an account's entry, so hearing one change twice, or this
// process's own change come back from the database's notifications, leaves
// the order as it was.
//
// Thread-safe: many readers at once (place, page, size), one writer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace sky::server {

struct IndexEntry {
    std::int64_t place = 0;  // from 1, the best
    std::int64_t accountId = 0;
    std::int64_t points = 0;
    std::int64_t seq = 0;
};

class LeaderboardIndex {
public:
    LeaderboardIndex();
    ~LeaderboardIndex();
    LeaderboardIndex(const LeaderboardIndex&) = delete;
    LeaderboardIndex& operator=(const LeaderboardIndex&) = delete;

    // Stores the account's entry when it has none on the board or `points`
    // beats the one it has; answers whether anything changed.
    bool Upsert(const std::string& board, std::int64_t accountId, std::int64_t points, std::int64_t seq);

    // The account's entry with its place; nothing when it has none.
    std::optional<IndexEntry> EntryOf(const std::string& board, std::int64_t accountId) const;
    // The place a score of (points, seq) has or would have: 1 + the entries
    // ordered before it.
    std::int64_t PlaceOf(const std::string& board, std::int64_t points, std::int64_t seq) const;
    // Up to `count` entries from place `first` (from 1), best first.
    std::vector<IndexEntry> Page(const std::string& board, std::int64_t first, std::int64_t count) const;
    // The entries of a board (the start-up check compares it with the
    // database's count).
    std::int64_t Size(const std::string& board) const;
    std::vector<std::string> Boards() const;

private:
    struct Board;
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<Board>> boards;
};

}  // namespace sky::server
