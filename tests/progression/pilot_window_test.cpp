// The pilot window: opened by the menu's pilot control, what it shows, the
// level-up it runs on opening, spending free points (saved) up to the cap of
// 100, the refusal without a free point, and the nickname and avatar edits
// through the online profile, offline and against the scripted backend.
#include <gtest/gtest.h>

#include <string>

#include "battle/player_fly_controller.h"
#include "platform/animation.h"
#include "platform/picture.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/create_pilot_controller.h"
#include "progression/player_setup_conroller.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/game_fixture.h"
#include "tests/online/online_fixture.h"

namespace sky::test {
namespace {

// Each test boots a game, writes the pilot's record straight in memory, taps the menu control and
// then compares three things: the text on screen, the live record and the JSON that was committed.
// One template holds the helpers for this, and it is laid over an offline, a battle and an online
// fixture, so the same window is driven in all three settings. Values that decide what the window
// shows have to be set before it opens, because opening settles level-ups and which add controls
// appear.
constexpr const char* kPilotControl = "Canvas/mainMenu/playerBtn";
constexpr const char* kWindow = "Canvas/pilotWindow";
// Ends in a slash and is a std::string, so node names can be appended with + directly.
const std::string kIn = "Canvas/pilotWindow/window/";

std::string Row(int i) { return kIn + "skill" + std::to_string(i); }
std::string Add(int i) { return Row(i) + "/addBtn"; }

// Indexed by row, and the same index picks the entry in myStats: row 2 is Durability and
// myStats[2] its percentage. Reordering the names alone breaks the text checks, and the list needs
// at least kSkillCount entries because the first test reads that many.
const char* kSkillNames[] = {"Firepower",    "Armor",       "Durability",   "Accuracy",
                             "Reload speed", "Maneuvering", "Critical hits"};

// What the window's own parts say, for either fixture.
template <class Base>
class PilotWindow : public Base {
protected:
    // The base is a template parameter, so inherited members are found only through this->, here
    // and in the helpers below. The front record is fetched anew on each call, so a test that
    // boots again does not hold on to an old one.
    PlayerData& pilot() { return *this->gui().myPlayers.front(); }
    // Parses the committed text instead of reading the live object, so a change that was made in
    // memory but not saved fails the check.
    Json SavedPilot() { return Json::parse(this->Committed("player_0")); }
    // The extra frame after the tap lets the window run before a test reads it.
    void Open() {
        this->TapAt(kPilotControl);
        this->Frame();
    }
    // Stops at the first visible control, so a false result means that every row's control is
    // hidden.
    bool AnyAddShown() {
        for (int i = 0; i < kSkillCount; ++i)
            if (this->Visible(Add(i))) return true;
        return false;
    }
    bool Playing(int row, const char* clip) {
        return this->NodeAt(Row(row)).template GetComponent<Animation>()->IsPlaying(clip);
    }
    // A missing sprite gives a text that matches no avatar path, so the comparison fails with a
    // readable message instead of crashing on a null pointer.
    std::string Avatar() {
        const Picture* shown = this->NodeAt(kIn + "playerLevelImg").template GetComponent<Image>()->sprite;
        return shown ? shown->path : std::string("(none)");
    }
    TextInput& Input() { return *this->NodeAt(kIn + "tmpInput").template GetComponent<TextInput>(); }
    int AvatarCount() { return this->gui().getAvatarCount(); }
    // The index is not checked here; callers keep it between 0 and AvatarCount() - 1.
    std::string AvatarPath(int i) { return this->gui().playerAvatars[static_cast<size_t>(i)]->path; }
};

using PilotTest = PilotWindow<GameFixture>;

TEST_F(PilotTest, ANewPilotSeesLevelOneNoPointsAndEverySkillAtZero) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    Open();
    ASSERT_TRUE(Visible(kWindow));
    EXPECT_FALSE(AnyAddShown()) << "no free point, no add control";
    for (int i = 0; i < kSkillCount; ++i)
        EXPECT_EQ(TextAt(Row(i) + "/skillText"), std::string(kSkillNames[i]) + " - 0%");
    EXPECT_EQ(TextAt(kIn + "playerLevelTmp"), "1");
    // The second figure is the cost of the next level, the current level times 100.
    EXPECT_EQ(TextAt(kIn + "playerExpirienceTmp"), "0 / 100");
    EXPECT_FLOAT_EQ(NodeAt(kIn + "playerExpirienceImg").GetComponent<Slider>()->Value(), 0.0f);
    EXPECT_EQ(TextAt(kIn + "playerInformationTmp"), "Free points: 0");
    EXPECT_EQ(TextAt(kIn + "playerNameTmp"), pilot().playerName) << "offline, no nickname: the pilot's name";
    EXPECT_EQ(Input().Text(), pilot().playerName);
    EXPECT_EQ(Avatar(), AvatarPath(0));
    EXPECT_EQ(SavedPilot()["playerLevel"], 1) << "the refresh saves the pilot";

    TapAt(kIn + "closeBtn");
    EXPECT_FALSE(Visible(kWindow));
}

TEST_F(PilotTest, OpeningLevelsUpAPilotWhoseRecordHoldsEnoughExperience) {
    struct Case {
        int level, experience, points;
        int wantLevel, wantExperience, wantPoints;
        bool dot;
    };
    // Each level costs the level being left times 100. From level 1 with 300 experience, 100 goes
    // for level 2 and 200 for level 3, which leaves 0 and two points. From level 9 with 900 and 3
    // points, all 900 is spent and level 10 adds 2, giving 5.
    const Case cases[] = {
        {1, 99, 0, 1, 99, 0, false},     // short of a level: nothing changes
        {1, 250, 0, 2, 150, 1, true},    // 150 / 200 = 0 stops the loop
        {1, 300, 0, 3, 0, 2, true},      // two levels, one point each
        {9, 900, 3, 10, 0, 5, true},     // entering level 10 pays 2
        {19, 1900, 0, 20, 0, 3, true},   // entering level 20 pays 3
        {10, 999, 0, 10, 999, 0, false}  // needs 1000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " / " + std::to_string(c.experience));
        Boot();
        // All three fields are written in every round, so the levels and points left by the case
        // before do not carry over.
        pilot().playerLevel = c.level;
        pilot().playerExpirience = c.experience;
        pilot().playerFreePoints = c.points;
        Open();
        EXPECT_EQ(pilot().playerLevel, c.wantLevel);
        EXPECT_EQ(pilot().playerExpirience, c.wantExperience);
        EXPECT_EQ(pilot().playerFreePoints, c.wantPoints);
        // In this table the dot is expected exactly where free points remain after the level-up.
        EXPECT_EQ(gui().playerDot->activeSelf(), c.dot);
        EXPECT_EQ(TextAt(kIn + "playerLevelTmp"), std::to_string(c.wantLevel));
        EXPECT_EQ(TextAt(kIn + "playerExpirienceTmp"),
                  std::to_string(c.wantExperience) + " / " + std::to_string(c.wantLevel * 100));
        EXPECT_EQ(TextAt(kIn + "playerInformationTmp"), "Free points: " + std::to_string(c.wantPoints));
        EXPECT_EQ(AnyAddShown(), c.wantPoints > 0);
        // Nothing was tapped after opening, so these values show that the level-up itself is
        // saved.
        const Json saved = SavedPilot();
        EXPECT_EQ(saved["playerLevel"], c.wantLevel);
        EXPECT_EQ(saved["playerExpirience"], c.wantExperience);
        EXPECT_EQ(saved["playerFreePoints"], c.wantPoints);
    }
}

TEST_F(PilotTest, AFreePointRaisesTheSkillAndIsSavedAndWithoutOneTheControlsRefuse) {
    Boot();
    pilot().playerFreePoints = 1;
    Open();
    EXPECT_TRUE(AnyAddShown());
    TapAt(Add(2));
    EXPECT_TRUE(Playing(2, "GUI_Item_SuccesfulBuy"));
    EXPECT_EQ(TextAt(Row(2) + "/skillText"), "Durability - 1%");
    EXPECT_EQ(TextAt(kIn + "playerInformationTmp"), "Free points: 0");
    Json saved = SavedPilot();
    EXPECT_EQ(saved["myStats"][2], 1);
    EXPECT_EQ(saved["playerFreePoints"], 0);
    EXPECT_TRUE(Visible(Add(0))) << "the controls stay until the next press";

    TapAt(Add(0));
    // The balance was already 0, so this press must neither raise the skill nor push the points
    // below zero.
    EXPECT_TRUE(Playing(0, "GUI_Item_ErrorBuy"));
    EXPECT_FALSE(AnyAddShown()) << "a refused press hides every add control";
    EXPECT_EQ(pilot().myStats[0], 0);
    saved = SavedPilot();
    EXPECT_EQ(saved["myStats"][0], 0);
    EXPECT_EQ(saved["playerFreePoints"], 0);

    // The same after a restart: the point was spent for good.
    Launch();
    Boot();
    // Read from the record loaded after the relaunch, so it proves the commit and not just the
    // change in memory.
    EXPECT_EQ(pilot().myStats[2], 1);
    EXPECT_EQ(pilot().playerFreePoints, 0);
}

TEST_F(PilotTest, ASkillStopsAtAHundredAndTheNextPressKeepsThePoint) {
    Boot();
    pilot().playerFreePoints = 3;
    // One press below the cap, while row 6 already sits on it, so both sides of the limit are
    // covered in one opening.
    pilot().myStats[4] = 99;
    pilot().myStats[6] = 100;
    Open();
    // Three points are free, so only the cap can be hiding this control.
    EXPECT_FALSE(Visible(Add(6))) << "a capped skill shows no add control";
    EXPECT_TRUE(Visible(Add(4)));
    TapAt(Add(4));
    EXPECT_EQ(pilot().myStats[4], 100);
    EXPECT_EQ(pilot().playerFreePoints, 2);
    EXPECT_EQ(TextAt(Row(4) + "/skillText"), "Reload speed - 100%");
    ASSERT_TRUE(Visible(Add(4))) << "until the next press";
    TapAt(Add(4));
    EXPECT_FALSE(Visible(Add(4)));
    EXPECT_EQ(pilot().myStats[4], 100);
    EXPECT_EQ(pilot().playerFreePoints, 2) << "no point is taken";
    EXPECT_EQ(SavedPilot()["myStats"][4], 100);
    // Reaching the cap hides that one row; with points left, the other rows stay open. Running out
    // of points hides them all.
    EXPECT_TRUE(Visible(Add(0)));

    // Called by name past the cap or out of the skills: nothing changes.
    for (const char* id : {"6", "7", "-1"}) {
        // Row 6 is at its cap, 7 is one past the last of the seven skills and -1 lies before the
        // first. The call still reports success, so a refusal shows only in the unchanged record.
        Json result;
        std::string error;
        EXPECT_TRUE(world().operations().Call("Player_SetupConroller.UpdateSkill", {id}, result, error)) << error;
    }
    EXPECT_EQ(pilot().myStats[6], 100);
    EXPECT_EQ(pilot().playerFreePoints, 2);
}

TEST_F(PilotTest, AvatarsPageAroundBothEndsAndOfflineNothingIsStored) {
    Boot();
    Open();
    const int count = AvatarCount();
    // With a single avatar both ends would be the same picture and the wrap checks would prove
    // nothing.
    ASSERT_GE(count, 2);
    TapAt(kIn + "prevAvatarBtn");
    EXPECT_EQ(Avatar(), AvatarPath(count - 1)) << "left of the first is the last";
    TapAt(kIn + "nextAvatarBtn");
    EXPECT_EQ(Avatar(), AvatarPath(0)) << "right of the last is the first";
    // Moves off index 0 before choosing, so an avatarID that is still 0 afterwards shows the
    // choice was not stored.
    TapAt(kIn + "nextAvatarBtn");
    TapAt(kIn + "selectAvatarBtn");
    EXPECT_EQ(Game_Services::init->player.avatarID, 0) << "offline the choice goes nowhere";
    EXPECT_EQ(pilot().playerAvatar, 0) << "the pilot record's avatar is not the profile's";
    TapAt(kIn + "closeBtn");
    Open();
    EXPECT_EQ(Avatar(), AvatarPath(0)) << "paging without a choice is forgotten";
}

TEST_F(PilotTest, OfflineANicknameChangesNothingAndTheInputKeepsWhatWasTyped) {
    Boot();
    Open();
    Input().SetText("Ace");
    TapAt(kIn + "nameBtn");
    Advance(0.5);
    EXPECT_EQ(TextAt(kIn + "playerNameTmp"), pilot().playerName);
    EXPECT_EQ(Input().Text(), "Ace");
    EXPECT_EQ(Game_Services::init->player.plNick, "");
}

TEST_F(PilotTest, TheSmallPagerWrapsAtBothEnds) {
    Boot();
    Node& pager = NodeAt("Canvas/createPilot");
    EXPECT_FALSE(pager.activeSelf()) << "nothing in the game opens it";
    pager.SetActive(true);
    // The pager was inactive until now; this frame runs before its first picture is read.
    Frame();
    auto& controller = *pager.GetComponent<CreatePilot_Controller>();
    const Image& picture = *NodeAt("Canvas/createPilot/window/avatarImg").GetComponent<Image>();
    EXPECT_EQ(picture.sprite->path, AvatarPath(0));
    TapAt("Canvas/createPilot/window/prevBtn");
    EXPECT_EQ(controller.avatarID, AvatarCount() - 1);
    EXPECT_EQ(picture.sprite->path, AvatarPath(AvatarCount() - 1));
    TapAt("Canvas/createPilot/window/nextBtn");
    EXPECT_EQ(controller.avatarID, 0);
    TapAt("Canvas/createPilot/window/nextBtn");
    EXPECT_EQ(controller.avatarID, 1);
    EXPECT_EQ(picture.sprite->path, AvatarPath(1));
}

using PilotBattleTest = PilotWindow<BattleFixture>;

TEST_F(PilotBattleTest, PointsSpentInTheWindowRaiseTheNextBattlesHitPointsAndReload) {
    Boot();
    pilot().playerFreePoints = 2;
    // One press each takes these to 10 and 50, the percentages the battle is checked against
    // below.
    pilot().myStats[2] = 9;
    pilot().myStats[4] = 49;
    Open();
    TapAt(Add(2));
    TapAt(Add(4));
    TapAt(kIn + "closeBtn");
    TapAt("Canvas/mainMenu/gameBtn");
    // Stops the test here if no battle began, since the checks below read the battle's player.
    ASSERT_EQ(game().Screen(), "battle");
    // Converted to float first, so that dividing by 100 below keeps the fraction.
    const float hangarHp = static_cast<float>(Aerocraft_WindowController::init->aerocraftHp);
    EXPECT_FLOAT_EQ(player().maxHP, hangarHp + hangarHp / 100.0f * 10.0f) << "durability 10 %";
    // Each percent takes 0.05 off a base of 5, so 50 percent leaves 2.5.
    EXPECT_FLOAT_EQ(player().reloadSpeed, 5.0f - 0.05f * 50.0f) << "reload speed 50 %";
}

class PilotOnlineTest : public PilotWindow<OnlineTest> {};

TEST_F(PilotOnlineTest, ANicknameIsStoredInTheProfileAndAFailedStoreShowsTheOldOne) {
    BootOnline();
    Open();
    EXPECT_EQ(TextAt(kIn + "playerNameTmp"), pilot().playerName)
        << "without a nickname the pilot's name, never the account name";
    Input().SetText("Ace");
    TapAt(kIn + "nameBtn");
    Advance(0.1);
    EXPECT_EQ(TextAt(kIn + "playerNameTmp"), "Ace");
    EXPECT_EQ(Input().Text(), "Ace");
    EXPECT_NE(StoredProfile(kName).find("\"plNick\":\"Ace\""), std::string::npos) << StoredProfile(kName);
    EXPECT_EQ(pilot().playerName, "Player") << "the pilot record keeps its own name";

    // From here the store fails, so the typed name must be dropped. Unlike the offline case, the
    // input also goes back to the nickname in effect.
    backend->Script("saveAccount", Answer::Fail);
    Input().SetText("Maverick");
    TapAt(kIn + "nameBtn");
    Advance(0.1);
    EXPECT_EQ(TextAt(kIn + "playerNameTmp"), "Ace") << "the nickname in effect";
    EXPECT_EQ(Input().Text(), "Ace");
    EXPECT_EQ(services().player.plNick, "Ace");

    // Reopened, the window shows the profile's nickname.
    TapAt(kIn + "closeBtn");
    Open();
    EXPECT_EQ(TextAt(kIn + "playerNameTmp"), "Ace");
}

TEST_F(PilotOnlineTest, TheAccountNameIsNeverSubmittedAsANickname) {
    BootOnline();
    Open();
    // Counted after login and opening, so saves made by those steps do not blur the comparison.
    const int saves = backend->CallCount("saveAccount");
    for (const char* name : {kName, "device0001"}) {
        Input().SetText(name);
        TapAt(kIn + "nameBtn");
        Advance(0.1);
    }
    EXPECT_EQ(backend->CallCount("saveAccount"), saves) << "nothing is sent";
    EXPECT_EQ(services().player.plNick, "");
    EXPECT_EQ(StoredProfile(kName).find(kName), std::string::npos) << StoredProfile(kName);
}

TEST_F(PilotOnlineTest, TheChosenAvatarIsStoredInTheProfileAndRevertedWhenTheStoreFails) {
    BootOnline();
    Open();
    // Two steps from index 0 reach avatar 2, the number expected in the profile.
    TapAt(kIn + "nextAvatarBtn");
    TapAt(kIn + "nextAvatarBtn");
    TapAt(kIn + "selectAvatarBtn");
    Advance(0.1);
    EXPECT_EQ(services().player.avatarID, 2);
    EXPECT_NE(StoredProfile(kName).find("\"avatarID\":2"), std::string::npos) << StoredProfile(kName);
    EXPECT_EQ(pilot().playerAvatar, 0);

    TapAt(kIn + "closeBtn");
    Open();
    EXPECT_EQ(Avatar(), AvatarPath(2)) << "the window starts at the profile's avatar";
    backend->Script("saveAccount", Answer::Fail);
    // Pages away from the stored avatar 2, so a choice that wrongly stuck would show as a
    // different number.
    TapAt(kIn + "nextAvatarBtn");
    TapAt(kIn + "selectAvatarBtn");
    Advance(0.1);
    EXPECT_EQ(services().player.avatarID, 2) << "a failed store keeps the old one";
}

}  // namespace
}  // namespace sky::test
