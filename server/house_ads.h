// The ad network's server side: our own house ads (promotions of the game's
// maps and aircraft) served by ad unit, with a fill rate and scripted
// failures that tests and the game's retry tests set on the command line.
//
// A unit's answer is decided by counting that unit's requests, never by a
// clock or an unseeded random source, so a run of requests answers the same
// every time:
//   1. the unit's first requests follow its script (`AdSettings::script`,
//      after `failFirst` failures): 'F' fails, 'N' is no fill, 'A' a fill;
//   2. after the script the fill rate decides: of every run of requests a
//      share of `fillRate` fills, spread evenly and starting with a fill
//      (0.5: fill, none, fill, none ...; 0: never; 1: always);
//   3. the fills of a unit cycle through the creatives of the asked kind.
//
// Threading: one AdService per server process, shared by its threads
// (thread-safe). Memory is bounded: at most kMaxUnits units are counted; a
// unit past that is served by the fill rate alone, its script skipped.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sky::server {

enum class AdKind { Interstitial, Rewarded };

// "interstitial" or "rewarded"; nothing for any other text.
std::optional<AdKind> AdKindNamed(std::string_view name);
std::string_view AdKindName(AdKind kind);

// One creative of the house set: the game shows `picture` (a path under the
// game's content) full-screen with the text of `titleKey`.
struct HouseAd {
    std::string_view id;
    AdKind kind;
    std::string_view picture;
    std::string_view titleKey;
    int durationSec;  // an interstitial's time before it can be closed; a rewarded video's length
};

std::span<const HouseAd> HouseAds();

// Whether `unitId` is an ad unit identifier: 16 hexadecimal digits.
bool ValidAdUnitId(std::string_view unitId);

struct AdSettings {
    double fillRate = 1.0;  // 0 to 1
    int failFirst = 0;      // failures at the start of every unit's script
    std::string script;     // 'F', 'N' and 'A' per request, after the failures
};

// Whether `script` holds only 'F', 'N' and 'A' and is at most kMaxScript long.
bool ValidAdScript(std::string_view script);

struct AdAnswer {
    enum class Outcome { Fill, NoFill, Failed } outcome = Outcome::NoFill;
    const HouseAd* ad = nullptr;  // with Fill
};

class AdService {
public:
    static constexpr std::size_t kMaxUnits = 1024;
    static constexpr std::size_t kMaxScript = 256;

    explicit AdService(AdSettings settings);

    // The answer to one request of `unitId` (a valid id, any letter case)
    // for an ad of `kind`.
    AdAnswer Request(std::string_view unitId, AdKind kind);

private:
    struct UnitState {
        std::int64_t requests = 0;   // every request of the unit so far
        std::int64_t rateTurns = 0;  // requests decided by the fill rate
        std::int64_t fills[2] = {0, 0};
    };
    AdAnswer Decide(UnitState& unit, AdKind kind, bool scripted);

    const AdSettings settings;
    const std::int64_t fillPerMillion;
    std::mutex mutex;
    std::unordered_map<std::string, UnitState> units;
    UnitState overflow;  // every unit past kMaxUnits
};

}  // namespace sky::server
