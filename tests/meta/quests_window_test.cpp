// The quest window: opened by the menu's quest control, its five panels
// flipping in one after another, a finished quest paying exactly its reward
// and lowering the menu's badge, the empty face's rewarded video opening a
// quest, and the window's operations on the saved list. Driven through the
// controls by path and checked on the records as saved.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "ads/yandex_ads.h"
#include "meta/mission_btn_controller.h"
#include "meta/mission_controller.h"
#include "meta/quest_gui_controller.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using Type = Quest::TypeQuest;

// Drives the quest window from the menu down to the saved data: a test boots the game, puts a
// chosen list of five quests in place with SetQuests, and then taps controls or calls the window's
// operations. Results are read from the scene, found by path, from the live quest list, and from
// the JSON committed under "missions" and "gameData". SetQuests has to come after Boot, since it
// works on the running game's list, and before Open, so that the panels flip to the faces the test
// expects. Flips take game time, so checks on faces follow an Advance long enough for the turn.
constexpr const char* kQuestControl = "Canvas/mainMenu/questBtn";
constexpr const char* kBadge = "Canvas/mainMenu/questBtn/questBadge";
constexpr const char* kBadgeCount = "Canvas/mainMenu/questBtn/questBadge/countTxt";
constexpr const char* kWindow = "Canvas/questWindow";
constexpr const char* kGoldShown = "Canvas/mainMenu/goldPanel/goldTmp";

// Slots count from 0, and the other path helpers build on this one, so FinishControl(2) gives
// "Canvas/questWindow/window/quest2/openFace/myBtn".
std::string SlotAt(int i) { return "Canvas/questWindow/window/quest" + std::to_string(i); }
std::string OpenFace(int i) { return SlotAt(i) + "/openFace"; }
std::string ClosedFace(int i) { return SlotAt(i) + "/closedFace"; }
std::string FinishControl(int i) { return OpenFace(i) + "/myBtn"; }
std::string VideoControl(int i) { return ClosedFace(i) + "/videoBtn"; }

// How far a face is turned about its X axis, in degrees (0 facing the player).
float TurnDeg(const Node& face) {
    // The rotation's w is the cosine of half the turn: an edge-on face has w = 0.7071, whose acos
    // is 45 degrees, doubled to 90. The absolute value is needed because a quaternion and its
    // negative are the same rotation, and the cap at 1 because a w rounded just above it would
    // make acos return NaN. The direction of the turn is lost.
    return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(face.localRotation.w))));
}

class QuestWindowTest : public GameFixture {
protected:
    std::vector<Quest>& slots() { return gui().myMissions->myQuests; }
    // Parsed afresh on each call, so a test sees the record as committed at that moment and not
    // the live list.
    Json SavedQuests() { return Json::parse(Committed("missions"))["myQuests"]; }
    Mission_Controller& window() { return *Mission_Controller::init; }
    // Sets the live list, saved, and recounts the menu's badge.
    void SetQuests(std::initializer_list<Quest> quests) {
        slots().assign(quests);
        gui().SaveMissions();
        Mission_Btn_Controller::init->UpdateSingle();
    }
    // Opens the window and lets every panel finish its flip.
    void Open() {
        TapAt(kQuestControl);
        // The fifth panel starts 0.4 s after the first and turns for 0.2 s, so the last flip ends
        // at 0.6 s and one second covers it.
        Advance(1.0);
    }
};

TEST_F(QuestWindowTest, TheMenuOpensItCentredShowingEverySlotAndTheCloseControlHidesIt) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    // A quest lists active, type, count needed, progress and reward, so slot 0 stands at 1 of 3
    // and pays 5. An empty pair of braces is an inactive quest, which makes slots 1, 3 and 4 show
    // their closed face.
    SetQuests({{true, Type::killaAeroplansPerGame, 3, 1, 5}, {}, {true, Type::delaDamage, 1000, 1000, 4}, {}, {}});
    Open();
    ASSERT_TRUE(Visible(kWindow));

    EXPECT_TRUE(Visible(OpenFace(0)));
    EXPECT_FALSE(Visible(ClosedFace(0)));
    EXPECT_EQ(TextAt(OpenFace(0) + "/description"), "Shoot down aircraft in one battle");
    EXPECT_EQ(TextAt(OpenFace(0) + "/rewartCount"), "5");
    EXPECT_EQ(TextAt(OpenFace(0) + "/progressBarTxt"), "1 / 3");
    EXPECT_NEAR(NodeAt(OpenFace(0) + "/progressBarImg").GetComponent<Slider>()->Value(), 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(TextAt(FinishControl(0) + "/btnTxt"), "In progress");
    EXPECT_FALSE(NodeAt(FinishControl(0)).GetComponent<Button>()->interactable);
    EXPECT_EQ(NodeAt(FinishControl(0)).GetComponent<Image>()->color, QuestGUI_Controller::kProgressTint);

    EXPECT_EQ(TextAt(OpenFace(2) + "/description"), "Deal damage");
    EXPECT_EQ(TextAt(OpenFace(2) + "/progressBarTxt"), "1000 / 1000");
    EXPECT_EQ(TextAt(FinishControl(2) + "/btnTxt"), "Collect");
    EXPECT_TRUE(NodeAt(FinishControl(2)).GetComponent<Button>()->interactable);
    EXPECT_EQ(NodeAt(FinishControl(2)).GetComponent<Image>()->color, QuestGUI_Controller::kCompleteTint);

    for (int empty : {1, 3, 4}) {
        SCOPED_TRACE(empty);
        EXPECT_FALSE(Visible(OpenFace(empty)));
        EXPECT_TRUE(Visible(ClosedFace(empty)));
        EXPECT_EQ(TextAt(ClosedFace(empty) + "/closedQuestTxt"), "Watch a video to unlock a new quest");
    }
    // Only the face on show has to lie flat, so the loop picks the open face where it is visible
    // and the closed one elsewhere.
    for (int i = 0; i < kQuestSlotCount; ++i)
        EXPECT_LT(TurnDeg(NodeAt(Visible(OpenFace(i)) ? OpenFace(i) : ClosedFace(i))), 0.01f) << i;

    // Cutting the slot's path at its last slash leaves "Canvas/questWindow/window", the parent
    // that also holds the close control.
    TapAt(SlotAt(0).substr(0, SlotAt(0).rfind('/')) + "/closeBtn");
    EXPECT_FALSE(Visible(kWindow));
}

// Panel i starts at i x 0.1 s, spends 0.1 s turning one face away and 0.1 s turning the final face
// in. The steps below add up to moments that fall between those borders: at 0.16 s the first panel
// is in its second half while the third, due at 0.2 s, has not begun.
TEST_F(QuestWindowTest, ThePanelsFlipInOneAfterAnotherEachFaceTurningInATenthOfASecond) {
    Boot();
    SetQuests({{true, Type::playGame, 3, 0, 3}, {}, {true, Type::playGame, 3, 0, 3}, {}, {}});
    TapAt(kQuestControl);
    // At once every face is edge-on; the first panel's turn has begun.
    for (int i = 0; i < kQuestSlotCount; ++i) {
        EXPECT_NEAR(TurnDeg(NodeAt(OpenFace(i))), 90.0f, 0.01f) << i;
        EXPECT_NEAR(TurnDeg(NodeAt(ClosedFace(i))), 90.0f, 0.01f) << i;
    }
    Advance(0.05);
    EXPECT_FALSE(Visible(OpenFace(0))) << "the closed face turns away first";
    Advance(0.11);  // 0.16 s
    ASSERT_TRUE(Visible(OpenFace(0)));
    EXPECT_FALSE(Visible(ClosedFace(0)));
    // The bounds only ask that the face is somewhere between edge-on and flat, so the check does
    // not depend on the exact angle of one frame.
    const float turning = TurnDeg(NodeAt(OpenFace(0)));
    EXPECT_GT(turning, 1.0f);
    EXPECT_LT(turning, 89.0f);
    EXPECT_FALSE(Visible(OpenFace(2))) << "the third panel waits for its turn";
    Advance(0.1);  // 0.26 s
    EXPECT_LT(TurnDeg(NodeAt(OpenFace(0))), 0.01f) << "the first panel is open after 0.1 s + 0.1 s";
    ASSERT_TRUE(Visible(ClosedFace(1))) << "the second panel began 0.1 s after the first";
    const float second = TurnDeg(NodeAt(ClosedFace(1)));
    EXPECT_GT(second, 1.0f);
    EXPECT_LT(second, 89.0f);
    EXPECT_FALSE(Visible(OpenFace(2)));
    Advance(0.1);  // 0.36 s
    EXPECT_LT(TurnDeg(NodeAt(ClosedFace(1))), 0.01f);
    EXPECT_TRUE(Visible(OpenFace(2))) << "the third began 0.2 s after the first";
    Advance(0.3);  // 0.66 s: the fifth began at 0.4 s
    for (int i = 0; i < kQuestSlotCount; ++i)
        EXPECT_LT(TurnDeg(NodeAt(i == 0 || i == 2 ? OpenFace(i) : ClosedFace(i))), 0.01f) << i;
}

TEST_F(QuestWindowTest, FinishingPaysExactlyTheRewardSavesBothRecordsAndLowersTheBadge) {
    Boot();
    const int gold = gui().myData->gold;
    // Slot 0 (3 of 3) and slot 1 (5 of 2) are finished, as progress past the count still counts,
    // while slots 2 and 3 fall short. That gives the badge its 2.
    SetQuests({{true, Type::killaAeroplansPerGame, 3, 3, 4},
               {true, Type::playGame, 2, 5, 3},
               {true, Type::delaDamage, 1000, 10, 9},
               {true, Type::playGame, 3, 0, 3},
               {}});
    ASSERT_TRUE(Visible(kBadge));
    EXPECT_EQ(TextAt(kBadge + std::string("/countTxt")), "2");
    EXPECT_TRUE(NodeAt(kBadge).GetComponent<Animation>()->IsPlaying("GUI_Item_SuccesfulBuy"));
    Open();

    std::string error;
    EXPECT_FALSE(Tap(NodeAt(FinishControl(2)), error)) << "a quest in progress cannot be finished";
    TapAt(FinishControl(0));
    EXPECT_EQ(gui().myData->gold, gold + 4);
    EXPECT_EQ(Json::parse(Committed("gameData"))["gold"], gold + 4);
    EXPECT_FALSE(SavedQuests()[0]["active"]);
    EXPECT_EQ(SavedQuests()[0]["progress"], 0);
    EXPECT_TRUE(SavedQuests()[1]["active"]);
    EXPECT_EQ(TextAt(kBadgeCount), "1");
    // Called directly, past the control, to show that the operation itself refuses a slot already
    // paid out.
    window().FinishMission(0);
    EXPECT_EQ(gui().myData->gold, gold + 4) << "an emptied slot pays nothing again";

    Advance(0.3);
    EXPECT_EQ(TextAt(kGoldShown), std::to_string(gold + 4)) << "the menu's balance follows";
    EXPECT_FALSE(Visible(OpenFace(0))) << "the slot turned to its empty face";
    EXPECT_TRUE(Visible(ClosedFace(0)));
    EXPECT_LT(TurnDeg(NodeAt(ClosedFace(0))), 0.01f);

    TapAt(FinishControl(1));
    // The second reward of 3 comes on top of the first 4.
    EXPECT_EQ(gui().myData->gold, gold + 7);
    EXPECT_FALSE(Visible(kBadge)) << "no quest left to finish";
}

// Slots 2 and 3 start empty and the video is asked for from slot 3, yet slot 2 opens: the reward
// goes to the first empty slot, not to the one whose control was tapped.
TEST_F(QuestWindowTest, AnEmptySlotsVideoOpensAQuestAndAVideoWithEverySlotActiveChangesNothing) {
    Boot();
    SetQuests(
        {{true, Type::playGame, 3, 0, 3}, {true, Type::playGame, 3, 0, 3}, {}, {}, {true, Type::playGame, 3, 0, 3}});
    Open();
    TapAt(VideoControl(3));
    ASSERT_NE(YandexAds::init, nullptr);
    EXPECT_EQ(YandexAds::init->curVideoId, 3) << "the slot's control asks for its video";
    EXPECT_FALSE(slots()[2].active) << "no video is ready: nothing is paid";

    YandexAds::init->FinishRewardVideo();  // the video was watched to its end
    ASSERT_TRUE(slots()[2].active) << "the first empty slot opens";
    EXPECT_FALSE(slots()[3].active);
    EXPECT_TRUE(SavedQuests()[2]["active"]);
    // Which quest opens is not fixed here, so only its rules are checked: it needs at least one
    // step and does not arrive already finished.
    EXPECT_GE(slots()[2].count, 1);
    EXPECT_LT(slots()[2].progress, slots()[2].count);
    Advance(0.3);
    EXPECT_TRUE(Visible(OpenFace(2))) << "its panel turns to the quest";
    EXPECT_EQ(TextAt(OpenFace(2) + "/rewartCount"), std::to_string(slots()[2].reward));

    struct Video {
        int id;
        bool opens;
    };
    // Slot 3 is the only empty slot by now, so it alone tells whether a video opened a quest. It
    // is emptied on each round because video 9 fills it, and video 10 would otherwise find it
    // still active.
    for (const Video v : {Video{9, true}, Video{10, false}, Video{12, false}}) {
        SCOPED_TRACE(v.id);
        slots()[3] = Quest{};
        gui().SaveMissions();
        YandexAds::init->ShowRewardedVideo(v.id);
        YandexAds::init->FinishRewardVideo();
        EXPECT_EQ(slots()[3].active, v.opens);
    }

    slots()[3] = Quest{true, Type::playGame, 3, 0, 3};
    gui().SaveMissions();
    // The whole committed text is compared, so a change to any member of any slot would show.
    const std::string before = Committed("missions");
    YandexAds::init->ShowRewardedVideo(0);
    YandexAds::init->FinishRewardVideo();
    EXPECT_EQ(Committed("missions"), before) << "all five active: nothing changes";
}

TEST_F(QuestWindowTest, ProgressCanBeAddedAndAQuestRemovedThroughTheWindowsOperations) {
    Boot();
    SetQuests({{true, Type::playGame, 3, 1, 3}, {}, {}, {}, {}});
    window().AddProgress(0);
    EXPECT_EQ(SavedQuests()[0]["progress"], 2);
    // Slots run from 0 to 4, so index 7 has to be ignored rather than reach past the list.
    window().AddProgress(7);  // no such slot
    window().RemoveMission(0);
    EXPECT_FALSE(SavedQuests()[0]["active"]);
    const std::string before = Committed("missions");
    window().RemoveMission(0);
    EXPECT_EQ(Committed("missions"), before) << "an empty slot stays as it is";
}

TEST_F(QuestWindowTest, AFrameWithTheQuestWindowOpenAllocatesNothing) {
    Boot();
    SetQuests({{true, Type::playGame, 3, 3, 3}, {}, {true, Type::delaDamage, 1000, 10, 4}, {}, {}});
    Open();
    // Without this probe a counter that sees nothing would also report 0 and the test would pass
    // for no reason. Open has already let the flips end, so the 240 frames measure the window at
    // rest, with one finished and one unfinished quest on show.
    ASSERT_EQ(CountOneProbeAllocation(), 1) << "the counter must see this program's allocations";
    AllocationCounter counter;
    game().Frames(240);
    EXPECT_EQ(counter.Stop(), 0);
    EXPECT_TRUE(Visible(kWindow));
}

}  // namespace
}  // namespace sky::test
