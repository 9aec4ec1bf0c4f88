// Quests after real battles and their refills: the progress a battle's
// counters write on the return to the menu, as the quest window and the
// badge show it, and the daily reward's and the rewarded video's refills of
// empty slots from the designer's templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meta/daily_reward.h"
#include "meta/mission_btn_controller.h"
#include "meta/mission_controller.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

using Type = Quest::TypeQuest;

constexpr const char* kPlayControl = "Canvas/mainMenu/gameBtn";
constexpr const char* kQuestControl = "Canvas/mainMenu/questBtn";
constexpr const char* kBadge = "Canvas/mainMenu/questBtn/questBadge";
const std::string kSlot0 = "Canvas/questWindow/window/quest0/openFace";

// Leaves `active` out of the comparison, so a filled slot still matches the template it was copied
// from even when the template itself is inactive.
bool SameQuest(const Quest& a, const Quest& b) {
    return a.myQType == b.myQType && a.count == b.count && a.progress == b.progress && a.reward == b.reward;
}

class QuestBattlesTest : public BattleFixture {
protected:
    // The live list, by reference: writes through it reach the game's own quests, but the
    // committed record read by SavedQuests() changes only on a save.
    std::vector<Quest>& slots() { return gui().myMissions->myQuests; }
    Json SavedQuests() { return Json::parse(Committed("missions"))["myQuests"]; }

    // A battle begun from the menu (or already begun) with `kills` enemies
    // of 100 hit points shot down, lost, and left for the main menu.
    void FinishBattle(int kills) {
        // Lets a test call this straight after StartBattle() or again from the menu, where the
        // previous call ended.
        if (game().Screen() != "battle") TapAt(kPlayControl);
        HoldSpawns();
        for (int i = 0; i < kills; ++i) player().AddKilledEnemy(100.0f);
        // One hit point and no armor make the single hit of 10 below enough to end the battle.
        player().hp = 1.0f;
        player().armor = 0.0f;
        player().GetDmg(10.0f);
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_EQ(game().Screen(), "results");
        TapAt("Canvas/endGameWindow/menuBtn");
        ASSERT_EQ(game().Screen(), "mainMenu");
    }
    void SetQuests(std::initializer_list<Quest> quests) {
        // Replaces the whole list, so callers pass one entry per slot and write {} for an empty
        // one.
        slots().assign(quests);
        gui().SaveMissions();
    }
    const std::vector<Quest>& templates() { return Mission_Controller::init->questsInList; }
};

TEST_F(QuestBattlesTest, AThreeKillBattleCompletesTheDefaultKillQuestAndALaterOneKillBattleUndoesIt) {
    StartBattle();
    FinishBattle(3);
    // Slot 0 asks for 3 kills, so 3 of 3 completes it and the badge counts one quest.
    EXPECT_EQ(SavedQuests()[0]["progress"], 3);
    ASSERT_TRUE(Visible(kBadge));
    EXPECT_EQ(TextAt(kBadge + std::string("/countTxt")), "1");
    TapAt(kQuestControl);
    Advance(1.0);
    EXPECT_EQ(TextAt(kSlot0 + "/progressBarTxt"), "3 / 3");
    EXPECT_EQ(TextAt(kSlot0 + "/myBtn/btnTxt"), "Collect");
    EXPECT_TRUE(NodeAt(kSlot0 + "/myBtn").GetComponent<Button>()->interactable);
    TapAt("Canvas/questWindow/window/closeBtn");

    // The reward was not collected, so the completed quest is still in slot 0 and this battle's
    // count overwrites its 3.
    FinishBattle(1);
    EXPECT_EQ(SavedQuests()[0]["progress"], 1) << "the kills of the last battle, not a sum";
    EXPECT_FALSE(Visible(kBadge));
    TapAt(kQuestControl);
    Advance(1.0);
    EXPECT_EQ(TextAt(kSlot0 + "/progressBarTxt"), "1 / 3");
    EXPECT_EQ(TextAt(kSlot0 + "/myBtn/btnTxt"), "In progress");
    EXPECT_FALSE(NodeAt(kSlot0 + "/myBtn").GetComponent<Button>()->interactable);
}

TEST_F(QuestBattlesTest, ABomberQuestNeverGainsProgress) {
    StartBattle();
    // The values run active, type, count, progress, reward. With a count of 1, a single counted
    // kill out of the six below would complete the quest and show the badge.
    SetQuests({{true, Type::killBomber, 1, 0, 5}, {}, {}, {}, {}});
    FinishBattle(4);
    FinishBattle(2);
    EXPECT_EQ(slots()[0].progress, 0);
    EXPECT_EQ(SavedQuests()[0]["progress"], 0);
    EXPECT_FALSE(Visible(kBadge));
}

TEST_F(QuestBattlesTest, AQuestCountedSinceLaunchStartsAgainAfterARelaunch) {
    StartBattle();
    FinishBattle(2);
    FinishBattle(2);
    EXPECT_EQ(SavedQuests()[3]["myQType"], static_cast<int>(Type::killAeroplansAll));
    // Slot 3 adds up battles within one launch, 2 + 2 = 4, where slot 0 keeps only the last
    // battle's kills.
    EXPECT_EQ(SavedQuests()[3]["progress"], 4);
    Quit();
    StartBattle();
    EXPECT_EQ(slots()[3].progress, 4) << "kept in the record until the first return to the menu";
    FinishBattle(1);
    // The saved 4 is overwritten, not added to: a running total would give 5 here.
    EXPECT_EQ(SavedQuests()[3]["progress"], 1) << "kills since this launch";
}

TEST_F(QuestBattlesTest, ADailyRewardRefillsTheTwoLowestEmptySlotsFromTheTemplates) {
    Boot();
    ASSERT_GE(templates().size(), 12u);
    struct Case {
        const char* what;
        std::vector<bool> active;
        std::vector<bool> after;
    };
    // With slots 0, 2 and 4 empty, a refill of two takes 0 and 2 and leaves 4 empty.
    const Case cases[] = {
        {"two empty slots", {true, false, true, false, true}, {true, true, true, true, true}},
        {"three empty slots", {false, true, false, true, false}, {true, true, true, true, false}},
    };
    const Quest kept{true, Type::playGame, 7, 2, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Quest> list(kQuestSlotCount);
        for (size_t i = 0; i < list.size(); ++i)
            if (c.active[i]) list[i] = kept;
        slots() = list;
        gui().SaveMissions();
        gui().rewardPanel->AddRandomMissions(2);
        // Read after the refill: the save above still held the empty slots, so a match with
        // `after` shows that AddRandomMissions commits its own result.
        const Json saved = SavedQuests();
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(slots()[i].active, c.after[i]);
            EXPECT_EQ(saved[i]["active"], c.after[i]);
            if (c.active[i]) {
                EXPECT_TRUE(SameQuest(slots()[i], kept)) << "an active slot is passed over";
            } else if (c.after[i]) {
                EXPECT_TRUE(std::any_of(templates().begin(), templates().end(), [&](const Quest& t) {
                    return SameQuest(t, slots()[i]);
                })) << "a copy of a template";
            }
        }
    }
}

TEST_F(QuestBattlesTest, TheTemplatesCoverEveryTypeThatGainsProgressAndEachCanEnd) {
    Boot();
    for (Type type :
         {Type::killaAeroplansPerGame, Type::killAeroplansAll, Type::killElitAeroplans, Type::killAeroplansByWings,
          Type::killAeroplansByEngine, Type::delaDmgPerGame, Type::delaDamage, Type::playGame})
        EXPECT_TRUE(std::any_of(templates().begin(), templates().end(), [&](const Quest& t) {
            return t.myQType == type;
        })) << static_cast<int>(type);
    for (const Quest& t : templates()) {
        // A bomber quest gains no progress, so as a template it would fill a slot with a quest
        // that battles cannot complete.
        EXPECT_NE(t.myQType, Type::killBomber);
        EXPECT_GE(t.count, 1);
        // A fresh copy must not be complete before anything is played.
        EXPECT_LT(t.progress, t.count);
    }
}

TEST_F(QuestBattlesTest, TwoSlotsFilledFromOneTemplateAreIndependent) {
    Boot();
    // With one template to draw from, both random picks must be the same quest. It is set after
    // Boot() because the list belongs to the running controller.
    Mission_Controller::init->questsInList = {Quest{false, Type::playGame, 2, 0, 6}};
    SetQuests(
        {{}, {}, {true, Type::playGame, 3, 0, 3}, {true, Type::playGame, 3, 0, 3}, {true, Type::playGame, 3, 0, 3}});
    gui().rewardPanel->AddRandomMissions(2);
    ASSERT_TRUE(slots()[0].active && slots()[1].active);
    // Both copies stand at 2 of 2, so slot 0 can be finished, and a change leaking into slot 1
    // would show in its flag or progress.
    slots()[0].progress = slots()[1].progress = 2;
    const int gold = gui().myData->gold;
    Mission_Controller::init->FinishMission(0);
    EXPECT_EQ(gui().myData->gold, gold + 6);
    EXPECT_FALSE(slots()[0].active);
    EXPECT_TRUE(slots()[1].active) << "the other copy stays";
    EXPECT_EQ(slots()[1].progress, 2);
}

}  // namespace
}  // namespace sky::test
