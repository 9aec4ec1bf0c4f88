// Quest progress written from the battle counters on the return to the menu.
#include <gtest/gtest.h>

#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using QuestProgressTest = GameFixture;
using Type = Quest::TypeQuest;

// Replaces the quest list in memory only. The store keeps the old list until the missions are
// saved, which PushDataTOCheck does itself and SaveMissions does on request.
void SetQuests(FlyGUI& gui, std::initializer_list<Quest> quests) { gui.myMissions->myQuests.assign(quests); }

TEST_F(QuestProgressTest, ProgressFollowsTheCountersAndIsSaved) {
    Boot();
    // Type 12 lies past the last known type, 8. It can be tested only by setting it in memory,
    // because loading a record would clamp it.
    SetQuests(gui(), {{true, Type::killaAeroplansPerGame, 3, 0, 3},
                      {true, Type::killBomber, 2, 1, 5},
                      {true, Type::delaDmgPerGame, 500, 0, 2},
                      {false, Type::killAeroplansAll, 10, 4, 4},
                      {true, static_cast<Type>(12), 3, 2, 1}});
    // The first argument feeds kills per battle and the third damage per battle; both are cut to
    // whole numbers, so 3.9 becomes 3 and 640.7 becomes 640.
    gui().PushDataTOCheck(3.9f, 10, 640.7f, 900, 2, 1, 1, 0);
    const auto& q = gui().myMissions->myQuests;
    EXPECT_EQ(q[0].progress, 3) << "truncated kills of the battle";
    EXPECT_EQ(q[1].progress, 1) << "bomber quests never gain progress";
    EXPECT_EQ(q[2].progress, 640);
    EXPECT_EQ(q[3].progress, 4) << "an empty slot is left alone";
    EXPECT_EQ(q[4].progress, 2) << "an unknown type is left alone";
    EXPECT_EQ(Json::parse(Committed("missions"))["myQuests"][0]["progress"], 3);

    // Progress is overwritten with the latest battle's figure, not kept at its best: 3 falls to 1.
    gui().PushDataTOCheck(1.0f, 11, 100.0f, 1000, 3, 1, 1, 0);
    EXPECT_EQ(q[0].progress, 1) << "a per-battle quest can go down after a weaker battle";
}

TEST_F(QuestProgressTest, CountersSinceLaunchStartAgainAfterARelaunch) {
    Boot();
    SetQuests(gui(), {{true, Type::killAeroplansAll, 15, 0, 4}, {true, Type::playGame, 3, 0, 3}, {}, {}, {}});
    // Commits the replaced list, since the relaunch below reads its quests from the store.
    gui().SaveMissions();
    TapAt("Canvas/mainMenu/gameBtn");
    gui().MainMenuActivate();
    EXPECT_EQ(gui().myMissions->myQuests[1].progress, 1);
    Quit();
    Boot();
    // The stored progress is already 1 when this second battle is played. The counter behind it
    // restarted with the launch, so the result is 1 again and not 2.
    TapAt("Canvas/mainMenu/gameBtn");
    gui().MainMenuActivate();
    EXPECT_EQ(gui().myMissions->myQuests[1].progress, 1) << "battles since this launch";
    EXPECT_EQ(gui().myMissions->myQuests[0].progress, 0);
}

}  // namespace
}  // namespace sky::test
