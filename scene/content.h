// The game's content: what the designers make, read from the content folder
// at start and checked before the scene is built.
//
//   items.json      the 25 items (parts and skins)
//   aircraft.json   the aircraft models
//   maps.json       the maps
//   gifts.json      the box store's gift table, from common to rare
//   quests.json     the quest templates an empty quest slot is refilled from
//   interface.json  the pilot avatars and level icons, the widgets' pictures
//   Interface/palette.json  the interface's named colours
//   Interface/*.json        the screens' layouts, read by their builders
//   Pictures/UI/slices.json  the nine-slice borders of stretchable pictures
//   animations.json the animation clips
//   battle.json     the battle: aircraft models, enemy templates, spawn points,
//                   clouds, cameras
//   Localization/<code>/Default.txt   the six interface tables
//   Pictures/...    the pictures the files above name
//
// Every file is checked when it is loaded: a missing file, a malformed one, a
// field of the wrong type or out of its range, or a picture that is not a PNG
// stops the start with a message naming the file and the field. The game
// never runs on content it cannot trust. The localization tables are the one
// exception, since a language's table has a fallback: only an English table
// that gives no text (missing, unreadable, not UTF-8, without entries) stops
// the start; a fault in another table, or a defective line further down the
// English one, is a warning naming the file and the line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/animation.h"
#include "platform/palette.h"
#include "platform/picture.h"
#include "progression/gift.h"
#include "scene/battle_content.h"
#include "shell/definitions.h"
#include "shell/records.h"

namespace sky {

// The interface languages, in the order the settings window offers them.
inline const std::vector<std::string> kLanguageCodes = {"ru", "en", "po", "es", "zh", "ja"};

// A picture the interface builders dress a widget with. A non-zero border
// (left, bottom, right, top, in the picture's pixels) means the picture
// stretches in nine slices.
struct WidgetPicture {
    const Picture* picture = nullptr;
    glm::vec4 border{0.0f};
};

struct GameContent {
    std::vector<Item_Controller> items;  // entry i has id i
    std::vector<Aerocraft_Base> aircraft;
    std::vector<Map_Base> maps;
    std::vector<Gift> gifts;    // from common to rare
    std::vector<Quest> quests;  // the quest templates (questsInList), each with count >= 1
    std::vector<const Picture*> playerAvatars;
    std::vector<const Picture*> playerLevelIcon;
    std::map<std::string, WidgetPicture> widgetArt;  // by role: "panel", "button", "money", ...
    Palette palette;                                 // the colours layouts name
    PictureLibrary pictures;
    AnimationLibrary animations;
    BattleContent battle;
};

// Loads everything from the resource root (Resources::Root()). On failure
// returns false and `error` says which file and which field is wrong.
bool LoadGameContent(GameContent& content, std::string& error);

}  // namespace sky
