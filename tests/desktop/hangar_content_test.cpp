// The hangar's designer data as shipped: 25 items in id order with the skins
// at ids 15 to 24, every picture and texture they name present and readable,
// a weapon, armor and hit-point part for every rarity where a rarer part is
// the better one, the shop's opening prices, every name in all six
// languages, and two aircraft with their own values, pictures and 3D models.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "meta/localization.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/sdl/gl_base.h"
#include "scene/content.h"
#include "shell/records.h"

namespace sky::test {
namespace {

using Slot = Item_Controller::SlotType;

// Each test loads the content anew, because gtest builds a fresh fixture for every test. A load
// that fails ends the test in SetUp, so the bodies can use content without asking whether it was
// loaded.
class ShippedHangar : public ::testing::Test {
protected:
    GameContent content;
    void SetUp() override {
        Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
        std::string error;
        ASSERT_TRUE(LoadGameContent(content, error)) << error;
    }
    // The language is chosen through a static call, so it outlives the fixture; without the reset
    // the last language of the translation test would carry over into whichever test runs next.
    void TearDown() override { Localization::Reset(); }
};

struct Png {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// Decodes the whole picture, not only its header.
Png Read(const std::string& relative) {
    Png png;
    // These checks are EXPECT and not ASSERT because the function returns a value, and gtest's
    // ASSERT macros only work in functions returning void. After a failure the caller still gets
    // the Png and goes on.
    EXPECT_TRUE(gl::ReadPng(relative, png.rgba, png.width, png.height)) << relative << " does not decode";
    EXPECT_GT(png.width, 0) << relative;
    // Four bytes per pixel: a 256 by 256 texture must give 262144 bytes. The sides are widened
    // before multiplying, so the product is not computed in int.
    EXPECT_EQ(png.rgba.size(), static_cast<size_t>(png.width) * static_cast<size_t>(png.height) * 4) << relative;
    return png;
}

// Keeps every fourth byte starting at index 3, so 8 bytes (two pixels) give bytes 3 and 7. Two
// pictures of the same size with equal results have the same outline whatever their colours.
std::vector<std::uint8_t> Alpha(const Png& png) {
    std::vector<std::uint8_t> alpha;
    for (size_t i = 3; i < png.rgba.size(); i += 4) alpha.push_back(png.rgba[i]);
    return alpha;
}

TEST_F(ShippedHangar, HoldsTwentyFiveItemsInIdOrderWithTheSkinsAtFifteenToTwentyFour) {
    // Fatal, because the loop below indexes the items up to kItemCount.
    ASSERT_EQ(content.items.size(), static_cast<size_t>(kItemCount));
    ASSERT_EQ(kItemCount, 25);
    for (int id = 0; id < kItemCount; ++id) {
        const Item_Controller& item = content.items[static_cast<size_t>(id)];
        SCOPED_TRACE(item.itemName);
        EXPECT_EQ(item.id, id);
        EXPECT_EQ(item.itemName, "item_" + std::to_string(id));
        const bool skin = id >= 15;
        // Comparing two booleans checks both directions: a skin below id 15 fails, and so does any
        // other part from 15 on.
        EXPECT_EQ(item.mySlotType == Slot::SKIN, skin);
        EXPECT_EQ(!item.myAeroplaneMat.empty(), skin) << "a 3D texture for the skins and only for them";
        EXPECT_EQ(item.mySpriteMat != nullptr, skin) << "a hangar picture for the skins and only for them";
        EXPECT_NE(item.icon, nullptr);
        if (skin) {
            EXPECT_EQ(item.dmg + item.armor + item.hp, 0) << "a skin's bonus comes from its rarity";
        }
    }
}

TEST_F(ShippedHangar, EveryIconTextureAndHangarPictureExistsAndDecodes) {
    const Png plain = Read(content.aircraft.at(0).aeropSprite->path);
    // Starts with the unpainted aircraft, so a skin whose picture equals it fails the insert below
    // just as a copy of another skin does.
    std::set<std::vector<std::uint8_t>> looks = {plain.rgba};
    std::set<std::string> textures;
    for (const Item_Controller& item : content.items) {
        SCOPED_TRACE(item.itemName);
        ASSERT_NE(item.icon, nullptr);
        // The result is dropped; the call is made for the checks inside Read.
        Read(item.icon->path);
        if (item.mySlotType != Slot::SKIN) continue;
        EXPECT_TRUE(textures.insert(item.myAeroplaneMat).second) << "two skins share " << item.myAeroplaneMat;
        const Png texture = Read("Pictures/Textures/" + item.myAeroplaneMat + ".png");
        EXPECT_EQ(texture.width, 256);
        EXPECT_EQ(texture.height, 256);
        ASSERT_NE(item.mySpriteMat, nullptr);
        // The hangar picture is the first aircraft's side view wearing the
        // skin: the same outline, a paint of its own.
        const Png picture = Read(item.mySpriteMat->path);
        EXPECT_EQ(picture.width, plain.width);
        EXPECT_EQ(picture.height, plain.height);
        // Compares every alpha byte, so a single edge pixel that is a little more transparent
        // already fails.
        EXPECT_EQ(Alpha(picture), Alpha(plain)) << "not the aircraft's outline";
        EXPECT_TRUE(looks.insert(picture.rgba).second) << "looks like the plain aircraft or another skin";
        EXPECT_LT(std::filesystem::file_size(*Resources::Resolve(item.mySpriteMat->path)), 16u * 1024u)
            << "a small picture";
    }
}

TEST_F(ShippedHangar, EveryRarityHasAWeaponAnArmorAndAHitPointPartAndRarerIsBetter) {
    // Pairs a slot with a pointer to the bonus that slot is about, so one loop can check weapons
    // by dmg, armor by armor and hit-point parts by hp.
    struct Line {
        Slot slot;
        int Item_Controller::*main;
    };
    const Line lines[] = {{Slot::WEAPON, &Item_Controller::dmg},
                          {Slot::ARMOR, &Item_Controller::armor},
                          {Slot::HITPOINTS, &Item_Controller::hp}};
    for (const Line& line : lines) {
        SCOPED_TRACE(static_cast<int>(line.slot));
        std::map<int, const Item_Controller*> byRarity;
        for (const Item_Controller& item : content.items)
            if (item.mySlotType == line.slot) {
                // On a duplicate, emplace keeps the first part and returns false, which is how two
                // parts of one slot and rarity are noticed.
                EXPECT_TRUE(byRarity.emplace(item.rare, &item).second) << "two parts of rarity " << item.rare;
                EXPECT_EQ(item.myCurrency, Item_Controller::BuyCurrency::MONEY);
                EXPECT_EQ(item.myMultiple, Item_Controller::MultipleSingle::SINGLE);
            }
        // Five entries with 0 to 4 all present means exactly those rarities. Both checks are fatal
        // because operator[] below would insert a null pointer for a missing rarity, and it would
        // then be dereferenced.
        ASSERT_EQ(byRarity.size(), 5u);
        for (int rare = 0; rare < 5; ++rare) ASSERT_TRUE(byRarity.count(rare)) << "no part of rarity " << rare;
        // With the strict growth checked below, a positive bonus at rarity 0 makes the main bonus
        // positive at all five.
        EXPECT_GT(byRarity[0]->*line.main, 0);
        for (int rare = 1; rare < 5; ++rare) {
            const Item_Controller& lower = *byRarity[rare - 1];
            const Item_Controller& rarer = *byRarity[rare];
            SCOPED_TRACE(rarer.itemName);
            // Only the main bonus and the price must grow strictly. The side bonuses may stay
            // equal from one rarity to the next but may not drop.
            EXPECT_GT(rarer.*line.main, lower.*line.main) << "its own bonus grows with the rarity";
            EXPECT_GE(rarer.dmg, lower.dmg);
            EXPECT_GE(rarer.armor, lower.armor);
            EXPECT_GE(rarer.hp, lower.hp);
            EXPECT_GT(rarer.price, lower.price);
        }
    }
    int mixed = 0;
    for (const Item_Controller& item : content.items) {
        // Counts how many of the three bonuses a part has: dmg 5, armor 2 and hp 0 would give 2,
        // which makes it a mixed part.
        const int kinds = int{item.dmg > 0} + int{item.armor > 0} + int{item.hp > 0};
        if (kinds > 1) ++mixed;
    }
    EXPECT_GT(mixed, 0) << "some parts weigh one bonus against another";
    // Skins: every rarity sold, and a rarer one costs more.
    std::map<int, int> cheapestSkin;
    for (const Item_Controller& item : content.items)
        if (item.mySlotType == Slot::SKIN) {
            // Keeps the lowest price per rarity: the first skin sets it, and a later one replaces
            // it only when cheaper, so 9500 followed by 9000 leaves 9000.
            auto [it, fresh] = cheapestSkin.emplace(item.rare, item.price);
            if (!fresh && item.price < it->second) it->second = item.price;
        }
    ASSERT_EQ(cheapestSkin.size(), 5u);
    // Only the cheapest skins are compared, so a dear skin of one rarity may still cost more than
    // the cheapest of the next.
    for (int rare = 1; rare < 5; ++rare) EXPECT_GT(cheapestSkin[rare], cheapestSkin[rare - 1]);
}

TEST_F(ShippedHangar, TheShopOpensWithTheCommonGunArmorAndTheDesertSkinAtTheirPrices) {
    // The index can stand for the id because the first test checks that items lie in id order.
    EXPECT_EQ(content.items[0].price, 3000);
    EXPECT_EQ(content.items[5].price, 3000);
    EXPECT_EQ(content.items[15].price, 9500);
}

TEST_F(ShippedHangar, EveryItemAndAircraftNameIsTranslatedInAllSixLanguages) {
    std::vector<std::string> keys;
    for (const Item_Controller& item : content.items) keys.push_back(item.itemName);
    for (const Aerocraft_Base& aero : content.aircraft) {
        keys.push_back(aero.aeroName);
        keys.push_back(aero.aeroInfo);
    }
    for (const std::string& code : kLanguageCodes) {
        SCOPED_TRACE(code);
        Localization::setLanguageCode(code);
        // A new set for each language: two languages may share a word, but within one language no
        // two texts may be the same, the aircraft descriptions included.
        std::set<std::string> names;
        for (const std::string& key : keys) {
            const std::string text = Localization::getLocalizedString(key);
            // A text equal to its own key counts as untranslated.
            EXPECT_NE(text, key) << key << " is missing";
            EXPECT_TRUE(names.insert(text).second) << key << " reads like another name: " << text;
        }
    }
}

TEST_F(ShippedHangar, TwoAircraftWithTheirOwnValuesPicturesAndModels) {
    ASSERT_GE(content.aircraft.size(), 2u);
    std::set<std::string> models;
    std::set<std::string> pictures;
    // Holds damage, armor and hit points as one entry, so two aircraft may agree in one or two
    // values but not in all three: {1, 2, 3} and {1, 2, 4} count as different.
    std::set<std::vector<int>> values;
    for (const Aerocraft_Base& aero : content.aircraft) {
        SCOPED_TRACE(aero.aeroName);
        ASSERT_NE(aero.aeropSprite, nullptr);
        Read(aero.aeropSprite->path);
        pictures.insert(aero.aeropSprite->path);
        values.insert({aero.aeroDmgBase, aero.aeroArmorBase, aero.aeroHpBase});
        ASSERT_FALSE(aero.model.empty());
        ASSERT_TRUE(content.battle.models.count(aero.model)) << aero.model;
        models.insert(aero.model);
    }
    // A set drops duplicates, so its size equals the number of aircraft only when no two share a
    // model. The same holds for the pictures and values below, and for any aircraft added later.
    EXPECT_EQ(models.size(), content.aircraft.size()) << "each aircraft its own 3D model";
    EXPECT_EQ(pictures.size(), content.aircraft.size());
    EXPECT_EQ(values.size(), content.aircraft.size());
    EXPECT_EQ(content.aircraft[0].model, content.battle.player.model) << "the first flies the battle's model";
}

}  // namespace
}  // namespace sky::test
