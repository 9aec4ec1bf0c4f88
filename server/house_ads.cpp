/*
 * Answers ad requests from a fixed table of creatives, using nothing but counters, so equal
 * request sequences get equal answers. Request turns the unit id into a map key, finds or creates
 * that unit's counters under the mutex, and passes them to Decide. Decide picks the outcome from
 * the script or the fill rate, and for a fill takes the next creative of the asked kind. Answers
 * point into the static table, so they stay valid without any ownership.
 */
#include "server/house_ads.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sky::server {

namespace {

// The house set: the five maps between battles, the two aircraft as the
// rewarded videos. Pictures and title keys are the game's own.
constexpr std::array<HouseAd, 7> kHouseAds{{
    {"map_0", AdKind::Interstitial, "Pictures/Maps/map_0.png", "map_0", 5},
    {"map_1", AdKind::Interstitial, "Pictures/Maps/map_1.png", "map_1", 5},
    {"map_2", AdKind::Interstitial, "Pictures/Maps/map_2.png", "map_2", 5},
    {"map_3", AdKind::Interstitial, "Pictures/Maps/map_3.png", "map_3", 5},
    {"map_4", AdKind::Interstitial, "Pictures/Maps/map_4.png", "map_4", 5},
    {"aero_0", AdKind::Rewarded, "Pictures/Aircraft/aero_0.png", "aero_0", 15},
    {"aero_1", AdKind::Rewarded, "Pictures/Aircraft/aero_1.png", "aero_1", 15},
}};

constexpr std::int64_t kMillion = 1000000;

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// ceil(turn * perMillion / 1e6) without overflow: the pattern repeats every
// million turns, so the turn is taken modulo a million first.
std::int64_t FillsWithin(std::int64_t turn, std::int64_t perMillion) {
    // With perMillion 500000, turns 0 to 3 give 0, 1, 1, 2: the count rises at the first and third
    // request, and those are the fills.
    const std::int64_t cycles = turn / kMillion;
    const std::int64_t rest = turn % kMillion;
    return cycles * perMillion + (rest * perMillion + kMillion - 1) / kMillion;
}

// The modulo needs at least one table entry of each kind; with none, count would be zero.
const HouseAd& NthOfKind(AdKind kind, std::int64_t n) {
    const auto count = static_cast<std::int64_t>(
        std::count_if(kHouseAds.begin(), kHouseAds.end(), [kind](const HouseAd& ad) { return ad.kind == kind; }));
    std::int64_t wanted = n % count;
    for (const HouseAd& ad : kHouseAds) {
        if (ad.kind != kind) continue;
        if (wanted-- == 0) return ad;
    }
    return kHouseAds.front();  // not reached: every kind has creatives
}

}  // namespace

std::optional<AdKind> AdKindNamed(std::string_view name) {
    if (name == "interstitial") return AdKind::Interstitial;
    if (name == "rewarded") return AdKind::Rewarded;
    return std::nullopt;
}

std::string_view AdKindName(AdKind kind) { return kind == AdKind::Interstitial ? "interstitial" : "rewarded"; }

std::span<const HouseAd> HouseAds() { return kHouseAds; }

bool ValidAdUnitId(std::string_view unitId) {
    return unitId.size() == 16 && std::all_of(unitId.begin(), unitId.end(), HexDigit);
}

bool ValidAdScript(std::string_view script) {
    return script.size() <= AdService::kMaxScript &&
           std::all_of(script.begin(), script.end(), [](char c) { return c == 'F' || c == 'N' || c == 'A'; });
}

// The rate is computed from the member, not the moved-from parameter, which relies on `settings`
// being declared before `fillPerMillion`. A NaN or infinite rate becomes 0, so it never fills.
AdService::AdService(AdSettings settings_)
    : settings(std::move(settings_)),
      fillPerMillion(std::isfinite(settings.fillRate)
                         ? std::llround(std::clamp(settings.fillRate, 0.0, 1.0) * static_cast<double>(kMillion))
                         : 0) {}

AdAnswer AdService::Request(std::string_view unitId, AdKind kind) {
    std::string key(unitId);
    // Lower-casing makes both spellings of an id share one set of counters.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c); });
    std::lock_guard lock(mutex);
    auto found = units.find(key);
    // The size limit only stops new units; one already in the map keeps its own state when the map
    // is full.
    if (found == units.end() && units.size() < kMaxUnits) found = units.emplace(std::move(key), UnitState{}).first;
    if (found == units.end()) return Decide(overflow, kind, false);
    return Decide(found->second, kind, true);
}

AdAnswer AdService::Decide(UnitState& unit, AdKind kind, bool scripted) {
    const std::int64_t index = unit.requests++;
    const auto failures = static_cast<std::int64_t>(std::max(0, settings.failFirst));
    // With failFirst 2 and script "NA", requests 0 and 1 fail, 2 is no fill, 3 fills, and 4 is the
    // first rate turn.
    const auto scriptEnd = failures + static_cast<std::int64_t>(settings.script.size());
    char step = 0;
    if (scripted && index < failures) {
        step = 'F';
    } else if (scripted && index < scriptEnd) {
        step = settings.script[static_cast<std::size_t>(index - failures)];
    } else {
        // Counted apart from `requests`, so the rate pattern starts at its beginning however long
        // the script was.
        const std::int64_t turn = unit.rateTurns++;
        step = FillsWithin(turn + 1, fillPerMillion) > FillsWithin(turn, fillPerMillion) ? 'A' : 'N';
    }
    if (step == 'F') return {AdAnswer::Outcome::Failed, nullptr};
    if (step == 'N') return {AdAnswer::Outcome::NoFill, nullptr};
    // Each kind has its own position, so interleaved requests for the other kind skip no creative.
    std::int64_t& fills = unit.fills[kind == AdKind::Interstitial ? 0 : 1];
    return {AdAnswer::Outcome::Fill, &NthOfKind(kind, fills++)};
}

}  // namespace sky::server
