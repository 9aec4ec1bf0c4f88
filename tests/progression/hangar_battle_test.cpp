// The hangar's link to the battle: items equipped in the saved game record
// (state 2) and the pilot's saved skills give the next battle its damage,
// armor and hit points, with no hangar window ever opened; an equipped skin
// is the player aircraft's paint at battle start; the aircraft selected in
// the hangar is the 3D body the menu shows and the battle flies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "battle/aircraft_body_selector.h"
#include "battle/player_fly_controller.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "platform/render_data.h"
#include "progression/aerocraft_window_controller.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

class HangarBattleTest : public BattleFixture {
protected:
    // Boots once for the records as the game writes them, then writes the item states and skills
    // into the stored records (the game is not running) and starts a battle
    // on them.
    void BattleOnSave(const std::map<int, int>& itemStates, const std::vector<int>& skills) {
        Boot();
        Json gameData = Json::parse(Committed("gameData"));
        Json pilot = Json::parse(Committed("player_0"));
        Quit();
        gameData["myItems"] = std::vector<int>(kItemCount, kItemNotOwned);
        for (const auto& [id, state] : itemStates) gameData["myItems"][static_cast<size_t>(id)] = state;
        pilot["myStats"] = std::vector<int>(kSkillCount, 0);
        for (size_t i = 0; i < skills.size(); ++i) pilot["myStats"][i] = skills[i];
        PrefsStore store(dataDir.path() / "prefs.json");
        store.Load();
        store.SetString("gameData", gameData.dump());
        store.SetString("player_0", pilot.dump());
        ASSERT_TRUE(store.Commit());
        StartBattle();
    }
    Aerocraft_WindowController& hangar() { return *Aerocraft_WindowController::init; }
    // The totals the hangar's rules give for the equipped items: the
    // selected aircraft's base values, each part's bonuses, 5 x (rarity + 1)
    // on each total for a skin.
    std::vector<int> ExpectedTotals(const std::map<int, int>& itemStates) {
        const Aerocraft_Base& aero = hangar().myAerocrafts.at(static_cast<size_t>(hangar().aeroplanSelected));
        std::vector<int> totals = {aero.aeroDmgBase, aero.aeroArmorBase, aero.aeroHpBase};
        for (const auto& [id, state] : itemStates) {
            if (state != kItemEquipped) continue;
            const Item_Controller& item = hangar().myItems.at(static_cast<size_t>(id));
            if (item.mySlotType == Item_Controller::SlotType::SKIN) {
                for (int& total : totals) total += 5 * (item.rare + 1);
            } else {
                totals[0] += item.dmg;
                totals[1] += item.armor;
                totals[2] += item.hp;
            }
        }
        return totals;
    }
    std::vector<std::string> Paints() {
        std::vector<std::string> paints;
        for (MeshRenderer* renderer : player().rends) paints.push_back(renderer->material.mainTexture);
        return paints;
    }
    bool Shows(const std::string& part) {
        Node* node = player().node().Find(part);
        if (!node) ADD_FAILURE() << "no part " << part;
        return node && node->activeInHierarchy() && node->GetComponent<MeshRenderer>()->visible;
    }
};

struct SaveCase {
    const char* name;
    std::map<int, int> items;
    std::vector<int> skills;  // as stored; the battle bounds each to 1..100
};

TEST_F(HangarBattleTest, TheNextBattleTakesTheSavedEquipmentAndSkills) {
    const SaveCase cases[] = {
        {"a new game: the base values, every skill counted as 1", {}, {0, 0, 0, 0, 0, 0, 0}},
        {"a part of every kind and a skin; owned parts do not count",
         {{2, 2}, {8, 2}, {13, 2}, {21, 2}, {4, 1}, {15, 1}},
         {30, 50, 20, 10, 40, 0, 0}},
        {"the rarest line and every skill at its cap",
         {{4, 2}, {9, 2}, {14, 2}, {23, 2}},
         {100, 100, 100, 100, 100, 7, 7}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        BattleOnSave(c.items, c.skills);
        const std::vector<int> totals = ExpectedTotals(c.items);
        EXPECT_EQ(hangar().aerocraftDmg, totals[0]);
        EXPECT_EQ(hangar().aerocraftArmor, totals[1]);
        EXPECT_EQ(hangar().aerocraftHp, totals[2]);
        std::vector<float> n;
        for (int skill : c.skills) n.push_back(static_cast<float>(std::clamp(skill, 1, 100)));
        const float dmg = static_cast<float>(totals[0]);
        const float armor = static_cast<float>(totals[1]);
        const float hp = static_cast<float>(totals[2]);
        EXPECT_FLOAT_EQ(player().dmg, dmg + dmg / 100.0f * n[0]);
        EXPECT_FLOAT_EQ(player().armor, armor + armor / 100.0f * n[1]);
        EXPECT_FLOAT_EQ(player().maxHP, hp + hp / 100.0f * n[2]);
        EXPECT_FLOAT_EQ(player().hp, player().maxHP);
        EXPECT_FLOAT_EQ(player().accuracity, std::max(0.2f - 0.002f * n[3], 0.0f));
        EXPECT_FLOAT_EQ(player().reloadSpeed, std::max(5.0f - 0.05f * n[4], 1.0f));
        EXPECT_EQ(player().critChance, 15);
        // The armor of the battle is what an enemy hit goes through.
        const float before = player().hp;
        player().GetDmg(30.0f);
        EXPECT_FLOAT_EQ(player().hp, before - std::clamp(30.0f - 30.0f / 100.0f * player().armor, 0.5f, 100.0f));
    }
}

TEST_F(HangarBattleTest, AnEquippedSkinIsTheAircraftsPaintAtBattleStart) {
    struct SkinCase {
        const char* name;
        std::map<int, int> items;
        std::string paint;
    };
    const SkinCase cases[] = {
        {"no skin: the body's own paint", {{15, 1}}, "player_body"},
        {"one skin", {{21, 2}}, "skins/arctic_blue"},
        {"two equipped: the later id wins", {{23, 2}, {16, 2}}, "skins/golden_eagle"},
    };
    for (const SkinCase& c : cases) {
        SCOPED_TRACE(c.name);
        BattleOnSave(c.items, {});
        ASSERT_FALSE(player().rends.empty());
        EXPECT_EQ(Paints(), std::vector<std::string>(player().rends.size(), c.paint))
            << "every painted part of every body";
    }
}

TEST_F(HangarBattleTest, TheSelectedAircraftIsTheBodyTheMenuShowsAndTheBattleFlies) {
    Boot();
    ASSERT_GE(hangar().myAerocrafts.size(), 2u);
    EXPECT_TRUE(Shows("model/wingL"));
    EXPECT_FALSE(Shows("model_1/wingL"));
    hangar().SwitchAeroplane(true);
    Frame();
    EXPECT_FALSE(Shows("model/fuselage"));
    EXPECT_FALSE(Shows("model/engineL1"));
    EXPECT_TRUE(Shows("model_1/fuselage"));
    EXPECT_TRUE(Shows("model_1/engine"));
    EXPECT_TRUE(Shows("model/gun/dome")) << "one turret for every body";
    Node* hitPart = player().node().Find("model/fuselage");
    ASSERT_NE(hitPart, nullptr);
    EXPECT_TRUE(hitPart->activeInHierarchy()) << "the hit parts stay where enemy shells look for them";

    TapAt("Canvas/mainMenu/gameBtn");
    ASSERT_EQ(game().Screen(), "battle");
    Frame();
    const Aerocraft_Base& second = hangar().myAerocrafts[1];
    const float hp = static_cast<float>(second.aeroHpBase);
    EXPECT_FLOAT_EQ(player().maxHP, hp + hp / 100.0f) << "its base hit points, the skill counted as 1";
    EXPECT_TRUE(Shows("model_1/wingR"));
    EXPECT_FALSE(Shows("model/wingR"));

    hangar().aeroplanSelected = 7;  // no such aircraft: the first one's body
    Frame();
    EXPECT_TRUE(Shows("model/wingR"));
    EXPECT_FALSE(Shows("model_1/wingR"));
}

}  // namespace
}  // namespace sky::test
