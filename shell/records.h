// The four saved records and the quest entry, as the store keeps them.
//
// Each record's JSON lists its fields in the order declared here, under the
// field names; that order and those names are the stored format and must not
// change. New-record values are the member initialisers.
//
// Fixed-size arrays (25 item states, 3 box counters, 7 skills, 5 quest slots)
// are brought back to their size after reading, so an index by item id, box
// kind, skill or slot is always in range: missing entries take the
// new-record value, entries beyond the size are dropped.
//
// Every number has a valid range, given beside its field. Reading clamps a
// value outside it to the nearest end and writes an engine diagnostic naming
// the record, the field and both values; the record is still loaded, so a
// damaged or edited value costs the player that value, not the record.
// Balances and counters saturate at their limits when they grow
// (platform/saturating.h), so the game itself never writes a value outside.
#pragma once

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json.h"

namespace sky {

inline constexpr int kItemCount = 25;        // item ids 0 to 24
inline constexpr int kFirstSkinItemId = 15;  // ids 15 to 24 are skins
inline constexpr int kBoxKindCount = 3;      // 0 small, 1 medium, 2 big
inline constexpr int kSkillCount = 7;
inline constexpr int kQuestSlotCount = 5;

// Pilot levels: leaving level L costs L x 100 experience, which must fit an
// int with room to spare; no player comes near the top.
inline constexpr int kMaxPlayerLevel = 10000;
inline constexpr int kMaxSkillValue = 100;  // skills are percentages
// A daily calendar has at most a year of cells; a day number is a day of the
// year (server clock) or day of month x month (device clock), at most 31 x 12.
inline constexpr int kMaxDaysPlay = 366;
inline constexpr int kMaxDayNumber = 372;
inline constexpr int kMaxYear = 9999;
// The aiming sensitivity, degrees per frame at full deflection: the range the
// aircraft's content accepts.
inline constexpr float kMinSense = 0.01f;
inline constexpr float kMaxSense = 100.0f;

// Item states in Game_Data::myItems.
inline constexpr int kItemNotOwned = 0;
inline constexpr int kItemOwned = 1;
inline constexpr int kItemEquipped = 2;

struct Game_Data {
    int money = 100;                                             // >= 0
    int gold = 10;                                               // >= 0
    int destroyedEnemy = 0;                                      // >= 0
    int playersCount = 1;                                        // >= 1
    int playerSelected = 0;                                      // >= 0; callers check it against the pilots
    std::vector<int> myItems = std::vector<int>(kItemCount, 0);  // each kItemNotOwned to kItemEquipped
    std::vector<int> myBoxes = {3, 1, 0};                        // each >= 0
    int selectedMap = 0;                                         // >= 0; an index past the maps shows the first
    int daysPlay = 0;                                            // 0 to kMaxDaysPlay
    int lastYear = 0;                                            // 0 to kMaxYear
    int lastDay = 0;                                             // 0 to kMaxDayNumber

    void Normalize();
    static constexpr auto Fields() {
        return std::tuple{JsonField{"money", &Game_Data::money},
                          JsonField{"gold", &Game_Data::gold},
                          JsonField{"destroyedEnemy", &Game_Data::destroyedEnemy},
                          JsonField{"playersCount", &Game_Data::playersCount},
                          JsonField{"playerSelected", &Game_Data::playerSelected},
                          JsonField{"myItems", &Game_Data::myItems},
                          JsonField{"myBoxes", &Game_Data::myBoxes},
                          JsonField{"selectedMap", &Game_Data::selectedMap},
                          JsonField{"daysPlay", &Game_Data::daysPlay},
                          JsonField{"lastYear", &Game_Data::lastYear},
                          JsonField{"lastDay", &Game_Data::lastDay}};
    }
};

struct PlayerData {
    std::string playerName = "Player";
    int playerAvatar = 0;      // >= 0; an index past the pictures shows the last
    int playerLevel = 1;       // 1 to kMaxPlayerLevel
    int playerExpirience = 0;  // >= 0; experience inside the current level; leaving level L costs L * 100
    int playerFreePoints = 0;  // >= 0
    std::vector<int> myStats = std::vector<int>(kSkillCount, 0);  // skill values 0 to kMaxSkillValue

    void Normalize();
    // Spends the experience on levels: leaving level L costs L x 100, the
    // rest is carried, and each level entered gives its points (level / 10 +
    // 1, on the new level). The top level keeps what it holds. Returns the
    // levels gained.
    int LevelUp();
    static constexpr auto Fields() {
        return std::tuple{JsonField{"playerName", &PlayerData::playerName},
                          JsonField{"playerAvatar", &PlayerData::playerAvatar},
                          JsonField{"playerLevel", &PlayerData::playerLevel},
                          JsonField{"playerExpirience", &PlayerData::playerExpirience},
                          JsonField{"playerFreePoints", &PlayerData::playerFreePoints},
                          JsonField{"myStats", &PlayerData::myStats}};
    }
};

struct Settings {
    // The frame caps the settings offer, frames per second; 0 is none.
    static constexpr std::array<int, 3> kFrameCaps{30, 60, 0};
    static constexpr int kDefaultFrameCap = 60;

    int graphicQuality = 1;  // rendering quality level index, 0 to QualitySettings::kLevelCount - 1
    float volume = 0.5f;     // master volume, 0 to 1
    bool music = true;
    bool push = true;
    float sense = 1.2f;  // aiming sensitivity of the gun turret, kMinSense to kMaxSense
    bool rated = false;
    int playedGames = 0;      // >= 0
    std::string lang = "ru";  // replaced at creation by the device language's code
    // Members older records lack; they load with these values.
    bool invertY = false;     // the aiming control pushed up lowers the gun
    bool fullscreen = false;  // the desktop window fills the screen
    // The battle markers' colours, a MarkersPalette index: 0 standard, 1 for
    // colour-blind players. A choice, not a scale: a read value outside
    // reads as 0, not as the nearest end.
    int markersPalette = 0;
    // Frames per second the desktop window draws at most: one of kFrameCaps.
    int frameCap = kDefaultFrameCap;
    bool vsync = true;  // the desktop window waits for the screen's refresh
    // The launch's anonymous start event goes to the game server; read once
    // per launch, when the boot ends.
    bool analytics = true;

    void Normalize();
    static constexpr auto Fields() {
        return std::tuple{JsonField{"graphicQuality", &Settings::graphicQuality},
                          JsonField{"volume", &Settings::volume},
                          JsonField{"music", &Settings::music},
                          JsonField{"push", &Settings::push},
                          JsonField{"sense", &Settings::sense},
                          JsonField{"rated", &Settings::rated},
                          JsonField{"playedGames", &Settings::playedGames},
                          JsonField{"lang", &Settings::lang},
                          JsonField{"invertY", &Settings::invertY},
                          JsonField{"fullscreen", &Settings::fullscreen},
                          JsonField{"markersPalette", &Settings::markersPalette},
                          JsonField{"frameCap", &Settings::frameCap},
                          JsonField{"vsync", &Settings::vsync},
                          JsonField{"analytics", &Settings::analytics}};
    }
};

struct Quest {
    enum class TypeQuest {
        killaAeroplansPerGame = 0,
        killAeroplansAll = 1,
        killElitAeroplans = 2,
        killBomber = 3,
        killAeroplansByWings = 4,
        killAeroplansByEngine = 5,
        delaDmgPerGame = 6,
        delaDamage = 7,
        playGame = 8,
    };

    bool active = false;
    TypeQuest myQType = TypeQuest::killaAeroplansPerGame;  // one of the values above
    int count = 0;                                         // target value, >= 0
    int progress = 0;                                      // value reached, >= 0
    int reward = 0;                                        // gold paid on finishing, >= 0

    static constexpr auto Fields() {
        return std::tuple{JsonField{"active", &Quest::active}, JsonField{"myQType", &Quest::myQType},
                          JsonField{"count", &Quest::count}, JsonField{"progress", &Quest::progress},
                          JsonField{"reward", &Quest::reward}};
    }
};

struct Missions {
    std::vector<Quest> myQuests = std::vector<Quest>(kQuestSlotCount);  // each quest's ranges are checked here

    void Normalize();
    static constexpr auto Fields() { return std::tuple{JsonField{"myQuests", &Missions::myQuests}}; }
};

}  // namespace sky
