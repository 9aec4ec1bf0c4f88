// Definition assets: items, aircraft models and maps, made by the designers
// and only read by the game. Loaded from content/ at start (scene/content.h).
//
// Pictures are the interface images of the content folder; textures and
// materials of the 3D scene are named by their content identifiers until the
// renderer resolves them.
#pragma once

#include <string>

namespace sky {

struct Picture;

struct Item_Controller {
    enum class SlotType { WEAPON = 0, ARMOR = 1, HITPOINTS = 2, SKIN = 3 };
    enum class BuyCurrency { MONEY = 0, GOLD = 1, EXP = 2, SKILLPOINT = 3 };
    enum class MultipleSingle { MULTIPLE = 0, SINGLE = 1 };

    std::string itemName;  // localization key of the name
    int id = 0;            // index into Game_Data::myItems
    int dmg = 0;           // added to the aircraft's damage while equipped
    int armor = 0;
    int hp = 0;
    int price = 0;
    int rare = 0;  // rarity 0 to 4, shown as rare + 1
    const Picture* icon = nullptr;
    const Picture* mySpriteMat = nullptr;  // hangar picture of the aircraft wearing this skin
    std::string myAeroplaneMat;            // texture put on the 3D aircraft with this skin
    SlotType mySlotType = SlotType::WEAPON;
    BuyCurrency myCurrency = BuyCurrency::MONEY;
    MultipleSingle myMultiple = MultipleSingle::SINGLE;
};

struct Aerocraft_Base {
    std::string aeroName;  // localization key
    std::string aeroInfo;  // localization key of the description
    const Picture* aeropSprite = nullptr;
    int aeroDmgBase = 0;
    int aeroArmorBase = 0;
    int aeroHpBase = 0;
    int skinBase = 0;
    std::string model;  // its 3D model in battle.json; "" for the battle's player model
};

struct Map_Base {
    int levelRequired = 1;
    std::string mapInfo;   // localization key
    std::string mapMat;    // sky material while the map is chosen
    std::string cloudMat;  // material put on every cloud
    const Picture* mapSprite = nullptr;
    float cSpeed = 0.0f;   // cloud drift speed, world units per second
    float cIntens = 1.0f;  // chance 0 to 1 that a cloud is shown
};

}  // namespace sky
