// The main controller: short numbers, counters, pictures, screens, the battle
// HUD readouts, damage numbers and the small services.
#include <gtest/gtest.h>

#include <set>

#include "ads/ads_controller.h"
#include "battle/dmg_controller.h"
#include "meta/mission_btn_controller.h"
#include "online/rate_app.h"
#include "platform/camera.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using MainControllerTest = GameFixture;

// Calls the main controller on a booted game and reads the effect from what the player would see,
// from its own fields and from the committed preferences. Changing the record does not change the
// display: a separate call starts a short count or slide, so tests look one frame in and again
// when it is due to end. The fixture tests all begin with Boot, which puts the main menu and a
// fresh record in place. Only the number formatting is checked without a game.
constexpr const char* kMoney = "Canvas/mainMenu/moneyPanel/moneyTmp";

TEST(ShortNumbers, GiveTheSuffixedTextOfEachValue) {
    struct Case {
        double value;
        const char* text;
    };
    // The suffix is chosen before rounding to two decimals: 999999 is 999.999 thousand, which
    // rounds to 1000K and not 1M. Below 1000 the value is rounded to a whole number, so 999.6
    // gives 1000. From 1e12 on the value is scaled once more but has no suffix, and a negative one
    // stays as it is.
    const Case cases[] = {
        {0, "0"},          {999, "999"},      {1000, "1K"},   {1500, "1.5K"},        {1234, "1.23K"},
        {2500000, "2.5M"}, {999999, "1000K"}, {15000, "15K"}, {2147483647, "2.15B"}, {1e12, "1"},
        {1.5e12, "1.5"},   {999.6, "1000"},   {-5, "-5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FlyGUI::GetSuffixValue(c.value), c.text) << c.value;
    EXPECT_EQ(FlyGUI::GetSuffixValue(2147483647), "2.15B") << "the int form";
}

TEST_F(MainControllerTest, TheMoneyDisplayCountsToTheBalanceInAFifthOfASecond) {
    Boot();
    // Written straight to the record; the display would stay at 100 until UpdateMoney is called.
    gui().myData->money = 15000;
    gui().UpdateMoney();
    Frame();
    int midway = gui().curMoney;
    // After one of the 12 frames the shown value has left the old 100 and is still short of the
    // new balance.
    EXPECT_GT(midway, 100);
    EXPECT_LT(midway, 15000);
    Advance(0.2 - 1.0 / 60.0);
    EXPECT_EQ(gui().curMoney, 15000);
    EXPECT_EQ(TextAt(kMoney), "15K");
    gui().myData->money = 40;  // it counts down as well
    gui().UpdateMoney();
    Advance(0.2);
    EXPECT_EQ(TextAt(kMoney), "40");
}

TEST_F(MainControllerTest, TheLevelIconFollowsTheLevelAndAvatarsClamp) {
    Boot();
    struct Case {
        int level;
        const char* icon;
    };
    // A new icon comes every five levels and the seventh is the last: 4 / 5 gives 0, 5 / 5 gives
    // 1, 29 / 5 gives 5, and 250 / 5 = 50 is held at 6.
    const Case cases[] = {{1, "level_0"},  {4, "level_0"},  {5, "level_1"},
                          {29, "level_5"}, {30, "level_6"}, {250, "level_6"}};
    for (const auto& c : cases) {
        gui().myPlayers.front()->playerLevel = c.level;
        EXPECT_EQ(gui().getCurrentPlayerIcon()->path, std::string("Pictures/LevelIcons/") + c.icon + ".png") << c.level;
    }
    const int count = gui().getAvatarCount();
    ASSERT_GE(count, 2);
    EXPECT_EQ(gui().getPlayerAvatarByID(-3), gui().playerAvatars.front());
    // `count` is one past the last valid index, the smallest value that has to be clamped at the
    // upper end.
    EXPECT_EQ(gui().getPlayerAvatarByID(count), gui().playerAvatars.back());
    EXPECT_EQ(gui().getPlayerAvatarByID(1), gui().playerAvatars[1]);
    EXPECT_EQ(gui().getPlayerLevelIconByID(6), gui().playerLevelIcon[6]);
}

TEST_F(MainControllerTest, EveryFourthBattleEndAsksForAnInterstitial) {
    Boot();
    std::vector<int> asked;
    for (int end = 1; end <= 8; ++end) {
        // Read anew before each battle, so a rise is put down to that very battle end.
        int before = Ads_Controller::init->ShowAdCount();
        gui().SwitchToGame(true);
        gui().EndGameMenuActivate(1, 2, 3, 4);
        if (Ads_Controller::init->ShowAdCount() > before) asked.push_back(end);
        EXPECT_EQ(game().Screen(), "results");
        gui().MainMenuActivate();
    }
    EXPECT_EQ(asked, (std::vector<int>{4, 8}));
}

TEST_F(MainControllerTest, TheRatingIsRequestedOnceAfterFiveSwitches) {
    Boot();
    RateApp* rate = gui().rateApp;
    // The direction alternates between battle and menu, and both count as a switch.
    // MainMenuActivate adds nothing: after the fifth switch playedGames is 5, although it has been
    // called twice.
    for (int i = 0; i < 4; ++i) gui().SwitchToGame(i % 2 == 0);
    gui().MainMenuActivate();
    EXPECT_EQ(rate->RequestCount(), 0) << "four switches are not enough";
    gui().SwitchToGame(true);
    gui().MainMenuActivate();
    EXPECT_EQ(rate->RequestCount(), 1);
    EXPECT_TRUE(Json::parse(Committed("settings"))["rated"].get<bool>());
    EXPECT_EQ(Json::parse(Committed("settings"))["playedGames"], 5);
    EXPECT_EQ(game().prefs().GetInt("RateUs", 0), 2);
    // Three more rounds bring the switches to eight, past the threshold again; the saved `rated`
    // flag goes with no second request.
    for (int i = 0; i < 3; ++i) {
        gui().SwitchToGame(true);
        gui().MainMenuActivate();
    }
    EXPECT_EQ(rate->RequestCount(), 1) << "never again";
}

TEST_F(MainControllerTest, SwitchingToTheBattleShowsTheChosenAimingControl) {
    Boot();
    gui().SwitchToGame(true);
    EXPECT_EQ(game().Screen(), "battle");
    EXPECT_TRUE(Visible("Canvas/gameMenu/myJoistic"));
    EXPECT_FALSE(Visible("Canvas/gameMenu/myTouchPad"));
    EXPECT_EQ(TextAt("Canvas/gameMenu/enemyCount"), "x0");
    gui().SwitchToGame(false);
    EXPECT_EQ(game().Screen(), "mainMenu");
    // The control is picked at the moment of switching, so the value has to be set before the next
    // SwitchToGame.
    PlayerPrefs::SetInt("conn", 1);
    gui().SwitchToGame(true);
    EXPECT_FALSE(Visible("Canvas/gameMenu/myJoistic"));
    EXPECT_TRUE(Visible("Canvas/gameMenu/myTouchPad"));
    EXPECT_EQ(gui().mySettings->playedGames, 3);
}

TEST_F(MainControllerTest, TheReloadCountdownCountsUpAndHidesWhenTheRingIsFull) {
    Boot();
    gui().SwitchToGame(true);
    gui().ReloadingTimer(4.0f);
    EXPECT_TRUE(Visible("Canvas/gameMenu/reloadingGUI"));
    // Collects each distinct text over the whole run, so a skipped or extra reading changes the
    // final size.
    std::set<std::string> shown;
    std::string last;
    // 240 frames, exactly the four seconds asked for. A tenth of a second spans six frames, so
    // none of the readings can fall between two frames.
    for (int frame = 0; frame < 4 * 60; ++frame) {
        Frame();
        last = TextAt("Canvas/gameMenu/reloadingGUI/myReloadCount");
        shown.insert(last);
    }
    EXPECT_EQ(last, "4.0");
    EXPECT_TRUE(shown.count("0.0") && shown.count("0.1") && shown.count("2.0") && shown.count("3.9"));
    // Both ends count: 0.0 to 4.0 in tenths is 40 steps and 41 texts.
    EXPECT_EQ(shown.size(), 41u) << "every tenth from 0.0 to 4.0";
    EXPECT_FALSE(Visible("Canvas/gameMenu/reloadingGUI"));
}

TEST_F(MainControllerTest, AHitPointBarAndItsLabelMoveTogether) {
    Boot();
    gui().SwitchToGame(true);
    // Brings the bar to full first, and the 0.25 s outlast its 0.2 s slide, so the second change
    // starts from a known 1.0.
    gui().UpdateHP(1000, 1000);
    Advance(0.25);
    EXPECT_EQ(TextAt("Canvas/gameMenu/myHpAmount"), "1000/1000");
    gui().UpdateHP(1000, 500);
    Frame();
    auto* bar = NodeAt("Canvas/gameMenu/myHpImage").GetComponent<Slider>();
    // One frame in, the bar must be on its way: a jump to the new value would already read 0.5.
    EXPECT_LT(bar->Value(), 1.0f);
    EXPECT_GT(bar->Value(), 0.5f);
    Advance(0.2 - 1.0 / 60.0);
    EXPECT_FLOAT_EQ(bar->Value(), 0.5f);
    EXPECT_EQ(TextAt("Canvas/gameMenu/myHpAmount"), "500/1000");
}

TEST_F(MainControllerTest, BattleReadoutsShowShellsAndKills) {
    Boot();
    gui().AddShootCount(37, 200);
    EXPECT_EQ(TextAt("Canvas/gameMenu/myShootCount"), "37/200");
    // Gives the bare number, whereas SwitchToGame sets the same label to "x0".
    gui().EnemyKilled(12);
    EXPECT_EQ(TextAt("Canvas/gameMenu/enemyCount"), "12");
}

TEST_F(MainControllerTest, AHitShowsAPooledDamageNumberAtTheHitsScreenPoint) {
    Boot();
    gui().SwitchToGame(true);
    Pools& pools = world().pools();
    // Later checks are made against this count, so numbers already in use do not disturb them.
    const int before = pools.InUse(501);
    // A point on the camera's own axis projects to the middle of the screen whichever way the
    // camera faces, so the expected position needs no projection here.
    const glm::vec3 target = gui().gameCam->node().Position() + gui().gameCam->node().Forward() * 30.0f;
    gui().Hit(target, 12.6f, true);
    ASSERT_EQ(pools.InUse(501), before + 1);
    Node* number = nullptr;
    // The name alone is not enough: only an active child is a number on show.
    for (const auto& child : gui().node().children())
        if (child->name == "dmgNumber" && child->activeSelf()) number = child.get();
    ASSERT_NE(number, nullptr) << "a child of the main controller's node";
    auto* label = number->GetComponent<Label>();
    // 12.6 is rounded, not cut, to 13. The `true` passed to Hit gives the red colour.
    EXPECT_EQ(label->Text(), "13");
    EXPECT_EQ(label->color, glm::vec4(1, 0, 0, 1));
    const ScreenSize& screen = world().screen();
    EXPECT_NEAR(number->Position().x, screen.widthPx / 2.0f, 1.0f) << "straight ahead is the screen's centre";
    EXPECT_NEAR(number->Position().y, screen.heightPx / 2.0f, 1.0f);

    gui().Hit(target, 4.2f, false);
    // Long enough for both numbers to run out, which brings the pool back to its starting count.
    Advance(2.0);
    EXPECT_EQ(pools.InUse(501), before) << "numbers return to their pool";
    // No frame passes between these hits, so none of the numbers can return in time to be used
    // again and all 100 are needed at once.
    for (int i = 0; i < 100; ++i) gui().Hit(target, 1.0f, false);
    EXPECT_EQ(pools.InUse(501), before + 100) << "a pool that runs dry grows";
}

TEST_F(MainControllerTest, SmallServicesChangeTheRecordAndSave) {
    Boot();
    // Adds 2 to the 10 gold of a fresh record and saves at once, without refreshing the counter.
    gui().Share();
    EXPECT_EQ(Json::parse(Committed("gameData"))["gold"], 12);
    Advance(0.5);
    EXPECT_EQ(TextAt("Canvas/mainMenu/goldPanel/goldTmp"), "10") << "the display changes at its next refresh";
    gui().AddBox(2);
    EXPECT_EQ(Json::parse(Committed("gameData"))["myBoxes"], Json::parse("[3,1,1]"));
    // The array has three entries; an index beyond them must neither change a count nor lengthen
    // it.
    gui().AddBox(7);  // no such box kind
    EXPECT_EQ(Json::parse(Committed("gameData"))["myBoxes"], Json::parse("[3,1,1]"));

    gui().DOPause(true);
    EXPECT_EQ(world().time().TimeScale(), 0.0f);
    gui().DOPause(false);
    EXPECT_EQ(world().time().TimeScale(), 1.0f);
}

TEST_F(MainControllerTest, RandomNamesComeFromTheTwoLists) {
    Boot();
    std::set<std::string> men;
    std::set<std::string> women;
    // With up to 20 names in a list, 2000 draws make it practically certain that each appears, so
    // the set sizes equal the list lengths.
    for (int i = 0; i < 2000; ++i) {
        men.insert(gui().RandomNameGenerator(true));
        women.insert(gui().RandomNameGenerator(false));
    }
    EXPECT_EQ(men.size(), 17u);
    EXPECT_EQ(women.size(), 20u);
    EXPECT_TRUE(men.count("Александр") && men.count("Ярослав"));
    EXPECT_TRUE(women.count("Александра") && women.count("Ульяна"));
    // This name is among the women's, so finding it here would mean the lists are mixed up.
    EXPECT_FALSE(men.count("Александра"));
}

TEST_F(MainControllerTest, TheQuestBadgeCountsFinishableQuests) {
    Boot();
    const std::string badge = "Canvas/mainMenu/questBtn/questBadge";
    EXPECT_FALSE(Visible(badge)) << "no quest of the default list is finished";
    auto& quests = gui().myMissions->myQuests;
    // Reaching the count exactly is enough, and going past it, as the next line does by 5, still
    // counts. With the inactive quest left out the badge shows 2.
    quests[0].progress = quests[0].count;
    quests[2].progress = quests[2].count + 5;
    quests[3].progress = quests[3].count;
    quests[3].active = false;  // an empty slot does not count
    // The quests were edited directly, so the badge shows its old state until this call.
    Mission_Btn_Controller::init->UpdateSingle();
    EXPECT_TRUE(Visible(badge));
    EXPECT_EQ(TextAt(badge + "/countTxt"), "2");
    for (auto& quest : quests) quest.progress = 0;
    Mission_Btn_Controller::init->UpdateSingle();
    EXPECT_FALSE(Visible(badge));
}

TEST_F(MainControllerTest, ThePlayControlOpensTheBattleHud) {
    Boot();
    // Goes through the button itself, so it also covers the link from the control to the switch
    // that other tests call directly.
    TapAt("Canvas/mainMenu/gameBtn");
    EXPECT_EQ(game().Screen(), "battle");
    // Waits past the 0.2 s slide of the hit point bar, which must end at full when a battle opens.
    Advance(0.3);
    EXPECT_FLOAT_EQ(NodeAt("Canvas/gameMenu/myHpImage").GetComponent<Slider>()->Value(), 1.0f);
}

}  // namespace
}  // namespace sky::test
