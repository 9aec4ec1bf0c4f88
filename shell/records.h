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
#pragma once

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

// Item states in Game_Data::myItems.
inline constexpr int kItemNotOwned = 0;
inline constexpr int kItemOwned = 1;
inline constexpr int kItemEquipped = 2;

struct Game_Data {
    int money = 100;
    int gold = 10;
    int destroyedEnemy = 0;
    int playersCount = 1;
    int playerSelected = 0;
    std::vector<int> myItems = std::vector<int>(kItemCount, 0);
    std::vector<int> myBoxes = {3, 1, 0};
    int selectedMap = 0;
    int daysPlay = 0;
    int lastYear = 0;
    int lastDay = 0;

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
    int playerAvatar = 0;
    int playerLevel = 1;
    int playerExpirience = 0;  // experience inside the current level; leaving level L costs L * 100
    int playerFreePoints = 0;
    std::vector<int> myStats = std::vector<int>(kSkillCount, 0);  // skill values 0 to 100

    void Normalize();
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
    int graphicQuality = 1;  // rendering quality level index
    float volume = 0.5f;     // master volume, 0 to 1
    bool music = true;
    bool push = true;
    float sense = 1.2f;  // aiming sensitivity of the gun turret
    bool rated = false;
    int playedGames = 0;
    std::string lang = "ru";  // replaced at creation by the device language's code

    static constexpr auto Fields() {
        return std::tuple{JsonField{"graphicQuality", &Settings::graphicQuality},
                          JsonField{"volume", &Settings::volume},
                          JsonField{"music", &Settings::music},
                          JsonField{"push", &Settings::push},
                          JsonField{"sense", &Settings::sense},
                          JsonField{"rated", &Settings::rated},
                          JsonField{"playedGames", &Settings::playedGames},
                          JsonField{"lang", &Settings::lang}};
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
    TypeQuest myQType = TypeQuest::killaAeroplansPerGame;
    int count = 0;     // target value
    int progress = 0;  // value reached
    int reward = 0;    // gold paid on finishing

    static constexpr auto Fields() {
        return std::tuple{JsonField{"active", &Quest::active}, JsonField{"myQType", &Quest::myQType},
                          JsonField{"count", &Quest::count}, JsonField{"progress", &Quest::progress},
                          JsonField{"reward", &Quest::reward}};
    }
};

struct Missions {
    std::vector<Quest> myQuests = std::vector<Quest>(kQuestSlotCount);

    void Normalize();
    static constexpr auto Fields() { return std::tuple{JsonField{"myQuests", &Missions::myQuests}}; }
};

}  // namespace sky
