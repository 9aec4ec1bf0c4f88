/*
 * Repairs the numbers of the saved records in place and turns a pilot's experience into levels.
 * Each Normalize first fits the record's arrays, where it has any, to their fixed sizes, then
 * checks the numbers one by one: ranges go through Clamp, a choice among options goes back to its
 * default. Every replaced number leaves a warning, while array entries added or dropped leave
 * none. Strings and flags stay as they were read. A record already within its limits passes
 * through unchanged.
 */
#include "shell/records.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "battle/markers_palette.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/saturating.h"

namespace sky {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

template <class T>
void FitTo(std::vector<T>& values, size_t size, const T& fill) {
    // resize both cuts and grows: entries within the size keep their values, and fill goes into
    // the added ones.
    values.resize(size, fill);
}

// Brings a read value into [low, high], saying so when it was outside: the
// diagnostic is the only trace of a stored value the game did not take.
template <class V>
void Clamp(std::string_view record, std::string_view field, V& value, V low, V high) {
    // Written so that a NaN, which no comparison admits, ends at `low`.
    const V clamped = !(value >= low) ? low : !(value <= high) ? high : value;
    // A NaN differs from everything, so it does not leave here; it is reported and replaced by
    // low.
    if (clamped == value) return;
    Debug::Diagnostic(LogLevel::Warning, fmt::format("saved record {}: {} {} is out of range ({} to {}); loaded as {}",
                                                     record, field, value, low, high, clamped));
    value = clamped;
}

// Puts `fallback` in place of a read value outside [low, high], for a choice
// among named options, where the nearest option would mean nothing.
void FallBack(std::string_view record, std::string_view field, int& value, int low, int high, int fallback) {
    if (value >= low && value <= high) return;
    Debug::Diagnostic(LogLevel::Warning, fmt::format("saved record {}: {} {} is not one of {} to {}; loaded as {}",
                                                     record, field, value, low, high, fallback));
    value = fallback;
}

void ClampEach(std::string_view record, std::string_view field, std::vector<int>& values, int low, int high) {
    // The index goes into the field name, so a warning points at one entry, such as "myItems[3]".
    for (size_t i = 0; i < values.size(); ++i) Clamp(record, fmt::format("{}[{}]", field, i), values[i], low, high);
}

}  // namespace

void Game_Data::Normalize() {
    FitTo(myItems, kItemCount, 0);
    // Missing counters take the new-record values 3, 1, 0 by position, so a stored [5] becomes [5,
    // 1, 0]. This has to come before FitTo, which would fill the gaps with 0; after it, FitTo is
    // left to cut extra entries.
    const std::vector<int> newBoxes = Game_Data{}.myBoxes;
    for (size_t i = myBoxes.size(); i < newBoxes.size(); ++i) myBoxes.push_back(newBoxes[i]);
    FitTo(myBoxes, kBoxKindCount, 0);

    constexpr std::string_view record = "Game_Data";
    Clamp(record, "money", money, 0, kIntMax);
    Clamp(record, "gold", gold, 0, kIntMax);
    Clamp(record, "destroyedEnemy", destroyedEnemy, 0, kIntMax);
    Clamp(record, "playersCount", playersCount, 1, kIntMax);
    Clamp(record, "playerSelected", playerSelected, 0, kIntMax);
    ClampEach(record, "myItems", myItems, kItemNotOwned, kItemEquipped);
    ClampEach(record, "myBoxes", myBoxes, 0, kIntMax);
    Clamp(record, "selectedMap", selectedMap, 0, kIntMax);
    Clamp(record, "daysPlay", daysPlay, 0, kMaxDaysPlay);
    Clamp(record, "lastYear", lastYear, 0, kMaxYear);
    Clamp(record, "lastDay", lastDay, 0, kMaxDayNumber);
}

void PlayerData::Normalize() {
    FitTo(myStats, kSkillCount, 0);

    constexpr std::string_view record = "PlayerData";
    Clamp(record, "playerAvatar", playerAvatar, 0, kIntMax);
    Clamp(record, "playerLevel", playerLevel, 1, kMaxPlayerLevel);
    // Experience beyond the cost of the current level is kept here; spending it is left to
    // LevelUp.
    Clamp(record, "playerExpirience", playerExpirience, 0, kIntMax);
    Clamp(record, "playerFreePoints", playerFreePoints, 0, kIntMax);
    ClampEach(record, "myStats", myStats, 0, kMaxSkillValue);
}

void Settings::Normalize() {
    constexpr std::string_view record = "Settings";
    Clamp(record, "graphicQuality", graphicQuality, 0, QualitySettings::kLevelCount - 1);
    Clamp(record, "volume", volume, 0.0f, 1.0f);
    Clamp(record, "sense", sense, kMinSense, kMaxSense);
    Clamp(record, "playedGames", playedGames, 0, kIntMax);
    // The fallback is read from a fresh Settings, so it follows the member's initialiser if that
    // changes.
    FallBack(record, "markersPalette", markersPalette, 0, kMarkersPaletteCount - 1, Settings{}.markersPalette);
    // A cap is a choice among a few, not a range: anything else is the default.
    if (std::find(kFrameCaps.begin(), kFrameCaps.end(), frameCap) == kFrameCaps.end()) {
        // 45 lies between two caps but is not in the list, so it becomes 60; 0 is in the list and
        // passes. The message spells the caps out by hand and must be changed along with
        // kFrameCaps.
        Debug::Diagnostic(LogLevel::Warning,
                          fmt::format("saved record {}: frameCap {} is none of 30, 60 and 0; loaded as {}", record,
                                      frameCap, kDefaultFrameCap));
        frameCap = kDefaultFrameCap;
    }
}

void Missions::Normalize() {
    // Added slots hold a default Quest, which is inactive.
    FitTo(myQuests, kQuestSlotCount, Quest{});

    constexpr std::string_view record = "Missions";
    for (size_t i = 0; i < myQuests.size(); ++i) {
        Quest& quest = myQuests[i];
        const std::string at = fmt::format("myQuests[{}].", i);
        // Clamp works on a plain int, so the type is checked in a copy and written back as the
        // enum. A stored 12 becomes 8, playGame.
        int type = static_cast<int>(quest.myQType);
        Clamp(record, at + "myQType", type, static_cast<int>(Quest::TypeQuest::killaAeroplansPerGame),
              static_cast<int>(Quest::TypeQuest::playGame));
        quest.myQType = static_cast<Quest::TypeQuest>(type);
        Clamp(record, at + "count", quest.count, 0, kIntMax);
        // Progress is not tied to count: a value above the target is kept.
        Clamp(record, at + "progress", quest.progress, 0, kIntMax);
        Clamp(record, at + "reward", quest.reward, 0, kIntMax);
    }
}

int PlayerData::LevelUp() {
    int gained = 0;
    // The integer quotient is above 0 once the experience covers the cost. From level 1 with 350:
    // 100 is spent for level 2, 200 for level 3, and the 50 left is short of 300, so two levels
    // are gained. Testing the level first keeps the divisor from being 0.
    while (playerLevel >= 1 && playerLevel < kMaxPlayerLevel && playerExpirience / (playerLevel * 100) > 0) {
        // Paid before the level rises, since the cost is that of the level being left.
        playerExpirience -= playerLevel * 100;
        playerLevel += 1;
        // Uses the level just entered: 9 gives 1 point, 10 gives 2.
        playerFreePoints = SaturatingAdd(playerFreePoints, playerLevel / 10 + 1);
        ++gained;
    }
    return gained;
}

}  // namespace sky
