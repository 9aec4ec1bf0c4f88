// The ad flows on a scripted ad network: the SDK start with the build's
// values, the load back-off on game time, what each rewarded video id pays,
// a video closed early or never displayed, the interstitial gate, a request
// with no video ready, the reward of a video requested over while it plays,
// and the quest slot's and the box store's video controls end to end.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "ads/ad_settings.h"
#include "ads/yandex_ads.h"
#include "ads/yandex_mobile_ads_interstitial.h"
#include "ads/yandex_mobile_ads_rewarded_ad.h"
#include "meta/mission_controller.h"
#include "platform/log.h"
#include "tests/common/game_fixture.h"
#include "tests/common/scripted_ad_network.h"

namespace sky::test {
namespace {

using Type = Quest::TypeQuest;
constexpr AdKind kInter = AdKind::Interstitial;
constexpr AdKind kRew = AdKind::Rewarded;

// The helpers that dereference the game's globals are used only after Boot(), and options and
// network settings that shape the start are set before it.
class AdFlowTest : public GameFixture {
protected:
    YandexAds& ads() { return *YandexAds::init; }
    std::vector<Quest>& slots() { return gui().myMissions->myQuests; }
    Game_Data& data() { return *gui().myData; }
    // Parses the committed record rather than the live object, so a check through it fails if the
    // game changed its state but did not save it.
    Json Saved(const char* key) { return Json::parse(Committed(key)); }
    // Slots 0, 1 and 4 hold quests; 2 and 3 are empty.
    void SetQuests() {
        // Index 2 is the first empty slot and index 3 a second one, so a test can tell opening the
        // first empty slot from opening any other, or both.
        slots().assign({{true, Type::playGame, 3, 0, 3},
                        {true, Type::playGame, 3, 0, 3},
                        {},
                        {},
                        {true, Type::playGame, 3, 0, 3}});
        // Commits the layout, so a later comparison of the committed "missions" text starts from
        // these slots and not from what the boot saved.
        gui().SaveMissions();
    }
    // Lets the waiting load of `kind` fail and checks that the next one is
    // asked for `delaySec` later, not before.
    void ExpectRetryAfter(AdKind kind, double delaySec) {
        // Needs a load of `kind` waiting for its answer, and leaves the retried one waiting, so
        // calls can follow each other. The count is compared 0.2 s before and 0.2 s after the due
        // time: for a delay of 2 s, at 1.8 s and 2.2 s. The overshoot does not add up, because the
        // next delay runs from the next Fail().
        const int loads = network.LoadCount(kind);
        network.Fail(kind);
        Advance(delaySec - 0.2);
        EXPECT_EQ(network.LoadCount(kind), loads) << "no load before " << delaySec << " s";
        Advance(0.4);
        EXPECT_EQ(network.LoadCount(kind), loads + 1) << "a load " << delaySec << " s after the failure";
    }
    // A video of `id` played to its end on a video ready at once.
    void WatchVideo(int id) {
        // Fill() answers the load that is waiting, so this needs one to be under way. Closing the
        // video starts the next load, which is what lets a test call this several times in a row.
        network.Fill(kRew);
        ads().ShowRewardedVideo(id);
        network.WatchToEnd(kRew);
    }

    // A member of the fixture, so it is constructed before a test body runs Boot() and is there
    // when the game starts the SDK.
    ScriptedAdNetwork network;
};

// True for an empty text, so callers check the length as well.
bool AllOf(const std::string& text, bool (*ok)(char)) {
    for (char c : text)
        if (!ok(c)) return false;
    return true;
}
// The text must match in full and the level must be Error on the same line; a part of a line or
// another level does not count.
bool HasErrorLine(const LogCapture& log, const std::string& text) {
    for (const LogCapture::Line& line : log.Lines())
        if (line.text == text && line.level == LogLevel::Error) return true;
    return false;
}
// The cast matters: std::isxdigit has undefined behaviour for a negative value, which a plain char
// can hold.
bool Hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

TEST(AdSettingsTest, TheBuildsValuesHaveTheShapesTheNetworkAndTheAnalyticsExpect) {
    const AdSettings settings;
    EXPECT_EQ(settings.sdkKey.size(), 86u);
    EXPECT_TRUE(AllOf(settings.sdkKey,
                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }));
    for (const std::string& unit : {settings.interstitialAdUnitId, settings.rewardedAdUnitId}) {
        EXPECT_EQ(unit.size(), 16u) << unit;
        EXPECT_TRUE(AllOf(unit, Hex)) << unit;
    }
    // Two equal ids would pass the shape checks above, yet both units would then ask for the same
    // ad.
    EXPECT_NE(settings.interstitialAdUnitId, settings.rewardedAdUnitId);
    const std::string& app = settings.analyticsAppId;
    ASSERT_EQ(app.size(), 36u);
    // Dashes at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and 12, with
    // hex digits everywhere else.
    for (std::size_t i = 0; i < app.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_TRUE(dash ? app[i] == '-' : Hex(app[i])) << app << " at " << i;
    }
    EXPECT_EQ(settings.userId, "USER_ID");
}

TEST(AdRetryTest, TheBackOffDoublesFromTwoSecondsUpTo64) {
    // The delay is two to the power of the attempt, with the power held at 6: attempt 3 gives 8
    // and attempts 6 to 9 all give 64. Attempt 0 gives 1, a delay the flow does not use, since the
    // first failure has already raised the counter to 1 and so waits 2 s.
    const float expected[] = {1, 2, 4, 8, 16, 32, 64, 64, 64, 64};
    for (int attempt = 0; attempt < 10; ++attempt)
        EXPECT_EQ(YandexMobileAdsUnit::RetryDelaySec(attempt), expected[attempt]) << attempt;
    // The counter has no upper bound of its own, so a huge attempt must still give the cap and not
    // an overflowed value.
    EXPECT_EQ(YandexMobileAdsUnit::RetryDelaySec(1000000), 64.0f);
}

TEST_F(AdFlowTest, TheSdkStartsOnceWithTheBuildsKeyAndEachUnitLoadsItsFirstAdWhenItIsInitialised) {
    // Holds the SDK in its starting state, so that the time between the start call and its
    // completion can be looked at. It has to be set before Boot(), which makes the call.
    network.initializeAtOnce = false;
    Boot();
    EXPECT_EQ(network.initializeCalls, 1);
    EXPECT_EQ(network.sdkKey, AdSettings{}.sdkKey);
    EXPECT_EQ(network.userId, "USER_ID");
    EXPECT_EQ(network.LoadCount(kInter), 0) << "nothing loads before the SDK is initialised";
    EXPECT_EQ(network.LoadCount(kRew), 0);

    network.CompleteInitialization();
    EXPECT_TRUE(ads().SdkInitialized());
    EXPECT_EQ(network.unit(kInter).loads, std::vector<std::string>{AdSettings{}.interstitialAdUnitId});
    EXPECT_EQ(network.unit(kRew).loads, std::vector<std::string>{AdSettings{}.rewardedAdUnitId});
    // Both units already have a load waiting here, so these requests must be dropped. The second
    // that follows gives a stray load time to show up in the counts.
    ads().inter->RequestInterstitial(ads());
    ads().rew->RequestRewardedAd(ads());
    Advance(1.0);
    EXPECT_EQ(network.LoadCount(kInter), 1) << "a second request does nothing";
    EXPECT_EQ(network.LoadCount(kRew), 1);
}

TEST_F(AdFlowTest, ThreeFailedLoadsRetryAfter2And4And8SecondsAndASuccessResetsTheNextDelayTo2) {
    // A fine step keeps the frame in which a retry fires well inside the 0.2 s margins of
    // ExpectRetryAfter.
    options.stepSec = 0.05f;
    Boot();
    // The rewarded unit's first load stays unanswered while the interstitial is tested, so its own
    // back-off still begins at 2 s in the second round.
    for (AdKind kind : {kInter, kRew}) {
        SCOPED_TRACE(AdKindName(kind));
        ExpectRetryAfter(kind, 2.0);
        ExpectRetryAfter(kind, 4.0);
        ExpectRetryAfter(kind, 8.0);
        network.Fill(kind);
        EXPECT_EQ(kind == kInter ? ads().inter->retryAttempt : ads().rew->retryAttempt, 0);
        // The ad is shown and closed: the next one loads at once and fails.
        if (kind == kInter) ads().inter->ShowInterstitial();
        else ads().ShowRewardedVideo(12);
        // Read after the show, so the load counted next can only come from the close.
        const int loads = network.LoadCount(kind);
        network.CloseEarly(kind);
        EXPECT_EQ(network.LoadCount(kind), loads + 1);
        // Without the reset this would be the fourth failure in a row and would wait 16 s.
        ExpectRetryAfter(kind, 2.0);
    }
}

TEST_F(AdFlowTest, FromTheSixthFailureInARowEveryRetryWaits64Seconds) {
    // The delays below add up to 254 s of game time, so a coarser step keeps the number of frames
    // down.
    options.stepSec = 0.2f;
    Boot();
    for (double delaySec : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 64.0, 64.0}) ExpectRetryAfter(kRew, delaySec);
    // The counter goes on past the cap: eight failures give 8, though the delay stopped growing at
    // the sixth.
    EXPECT_EQ(ads().rew->retryAttempt, 8);
}

TEST_F(AdFlowTest, AWatchedVideoPaysByItsIdAQuestABoxOrNothingAndTheNextVideoLoads) {
    Boot();
    SetQuests();
    LogCapture log;

    WatchVideo(3);
    // The game writes its reward line at Error level, so the level is part of what is checked.
    EXPECT_TRUE(HasErrorLine(log, "Rewarded user: 1 reward"));
    EXPECT_TRUE(slots()[2].active) << "video 3 opens a quest in the first empty slot";
    EXPECT_FALSE(slots()[3].active);
    EXPECT_TRUE(Saved("missions")["myQuests"][2]["active"]);
    EXPECT_TRUE(network.unit(kRew).loading) << "the next video loads once one is closed";

    const int boxes = data().myBoxes[0];
    WatchVideo(10);
    EXPECT_EQ(data().myBoxes[0], boxes + 1) << "video 10 is one small box";
    EXPECT_EQ(Saved("gameData")["myBoxes"][0], boxes + 1);

    // Taken after the first two payouts, so only video 12 could make the texts differ.
    const std::string gameData = Committed("gameData");
    const std::string missions = Committed("missions");
    WatchVideo(12);
    EXPECT_EQ(Committed("gameData"), gameData) << "video 12 pays nothing";
    EXPECT_EQ(Committed("missions"), missions);
    // All three videos were displayed, so the missing payout of the last one comes from its id and
    // not from a failed show.
    EXPECT_EQ(network.unit(kRew).shows, 3);
}

TEST_F(AdFlowTest, AVideoClosedEarlyOrNeverDisplayedPaysNothingAndTheNextVideoLoads) {
    struct Case {
        const char* name;
        bool displayFails;
    };
    Boot();
    // Both cases share one boot: the second one's Fill() answers the load that the first one's
    // close started, and the show counter runs on from 1 to 2. A show that fails to display is
    // counted too.
    for (const Case c : {Case{"closed early", false}, Case{"display failed", true}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        network.Fill(kRew);
        network.unit(kRew).failNextShow = c.displayFails;
        const int loads = network.LoadCount(kRew);
        const std::string gameData = Committed("gameData");
        ads().ShowRewardedVideo(10);
        // Also called after the failed display, where no video is open; the load count below shows
        // that this does not start a second load.
        network.CloseEarly(kRew);
        EXPECT_EQ(network.unit(kRew).shows, c.displayFails ? 2 : 1);
        EXPECT_EQ(Committed("gameData"), gameData) << "no box";
        EXPECT_FALSE(log.ContainsPart("Rewarded user"));
        EXPECT_EQ(network.LoadCount(kRew), loads + 1) << "the next video loads at once";
        // -1 stands for no video playing, and a failed display has to reset it just as a close
        // does.
        EXPECT_EQ(ads().PlayingVideoId(), -1);
    }
}

TEST_F(AdFlowTest, AnInterstitialShowsOnlyMoreThan30SecondsAfterStartGame) {
    Boot();
    network.Fill(kInter);
    ads().StartGame();
    Advance(20.0);
    LogCapture log;
    ads().ShowInstADS();
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string delay = log.Lines()[0].text;
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    // Searching backwards from position 0 is a starts-with test. It is an ASSERT because the
    // prefix is 11 characters long and std::stod throws if no number follows it.
    ASSERT_EQ(delay.rfind("Delay Int: ", 0), 0u) << delay;
    EXPECT_NEAR(std::stod(delay.substr(11)), 20.0, 0.05) << delay;
    EXPECT_EQ(network.unit(kInter).shows, 0);

    // 20 s and 11 s make 31 s since StartGame, just past the gate.
    Advance(11.0);
    log.Clear();
    ads().ShowInstADS();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "Show Int");
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(network.unit(kInter).shows, 1);
    network.WatchToEnd(kInter);
    EXPECT_TRUE(network.unit(kInter).loading) << "the next interstitial loads";

    // The gate is still open, as StartGame has not been called again, so only the missing ad holds
    // this show back. The last request below is the reverse: an ad is ready and only the restarted
    // gate stops it.
    ads().ShowInstADS();
    EXPECT_EQ(network.unit(kInter).shows, 1) << "none is ready while the next one loads";
    ads().StartGame();
    network.Fill(kInter);
    ads().ShowInstADS();
    EXPECT_EQ(network.unit(kInter).shows, 1) << "StartGame starts the 30 s again";
}

TEST_F(AdFlowTest, WithNoVideoReadyARequestShowsNothingPaysNothingAndSaysNothing) {
    Boot();
    SetQuests();
    const std::string gameData = Committed("gameData");
    const std::string missions = Committed("missions");
    LogCapture log;
    // The log capture begins after the boot, so it holds only what these two requests might write.
    for (int id : {3, 10}) ads().ShowRewardedVideo(id);
    network.WatchToEnd(kRew);  // nothing plays: no reward event can come
    EXPECT_EQ(network.unit(kRew).shows, 0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Committed("gameData"), gameData);
    EXPECT_EQ(Committed("missions"), missions);
    EXPECT_EQ(ads().curVideoId, 10) << "the request is remembered";
}

TEST_F(AdFlowTest, AVideoRequestedOverWhileOnePlaysLeavesTheRewardOfTheOnePlaying) {
    Boot();
    SetQuests();
    const int boxes = data().myBoxes[0];
    network.Fill(kRew);
    ads().ShowRewardedVideo(10);
    // Overwrites the remembered request while the playing id stays 10. The reward must follow the
    // playing id, or the box video would open a quest.
    ads().ShowRewardedVideo(3);  // a second control tapped while the video plays
    EXPECT_EQ(ads().curVideoId, 3);
    EXPECT_EQ(network.unit(kRew).shows, 1) << "the one video held is in use";
    network.WatchToEnd(kRew);
    EXPECT_EQ(data().myBoxes[0], boxes + 1) << "the box video pays its box";
    EXPECT_FALSE(slots()[2].active) << "and opens no quest";
    EXPECT_EQ(ads().PlayingVideoId(), -1);
}

// The game's default while no network is installed.
class UnfilledAdTest : public GameFixture {};

TEST_F(UnfilledAdTest, WithoutANetworkInstalledNoAdIsEverReadyAndLoadsKeepRetrying) {
    // A network left installed by an earlier test would fill loads and make the checks below
    // meaningless.
    ASSERT_EQ(AdNetwork::Instance(), nullptr);
    Boot();
    YandexAds& ads = *YandexAds::init;
    EXPECT_TRUE(ads.SdkInitialized());
    EXPECT_FALSE(ads.rew->IsReady());
    EXPECT_FALSE(ads.inter->IsReady());
    EXPECT_EQ(ads.rew->retryAttempt, 1) << "the first load failed: no fill";
    // Just past the 2 s delay of the first retry, whose load fails in turn and raises the counter
    // to 2.
    Advance(2.1);
    EXPECT_EQ(ads.rew->retryAttempt, 2);
    const int boxes = gui().myData->myBoxes[0];
    ads.ShowRewardedVideo(10);
    EXPECT_EQ(ads.rew->ShownCount(), 0);
    EXPECT_EQ(gui().myData->myBoxes[0], boxes);
}

TEST_F(AdFlowTest, AnEmptyQuestSlotsVideoControlOpensAQuestOnceTheVideoIsWatched) {
    // Each load is answered with an ad at once, so the control finds a video ready without a
    // Fill(). Set before Boot() so that the first load gets it too.
    network.unit(kRew).answer = ScriptedAdNetwork::Answer::Fill;
    Boot();
    SetQuests();
    TapAt("Canvas/mainMenu/questBtn");
    Advance(1.0);
    // The tap is on the control of slot 3, but the reward goes to the first empty slot, index 2.
    // The slot nodes count from 0, so it is quest2 that turns to its open face.
    TapAt("Canvas/questWindow/window/quest3/closedFace/videoBtn");
    EXPECT_EQ(ads().PlayingVideoId(), 3) << "the slot's control asks for its video";
    EXPECT_FALSE(slots()[2].active) << "nothing before the video ends";
    network.WatchToEnd(kRew);
    EXPECT_TRUE(slots()[2].active) << "the first empty slot opens";
    EXPECT_TRUE(Saved("missions")["myQuests"][2]["active"]);
    Advance(0.3);
    EXPECT_TRUE(Visible("Canvas/questWindow/window/quest2/openFace"));
    EXPECT_TRUE(network.unit(kRew).ready) << "the next video is loaded";
}

TEST_F(AdFlowTest, TheBoxStoresSmallBoxControlGivesABoxOnceTheVideoIsWatched) {
    network.unit(kRew).answer = ScriptedAdNetwork::Answer::Fill;
    Boot();
    // With no box owned the control offers the video; with one owned it reads "Open", as the last
    // check shows.
    data().myBoxes = {0, 0, 0};
    TapAt("Canvas/mainMenu/warehouseBtn");
    Advance(1.8);
    const std::string card = "Canvas/storeWindow/window/boxesPanel/Items0";
    TapAt(card + "/boxBtn");
    EXPECT_EQ(ads().PlayingVideoId(), 10);
    EXPECT_EQ(data().myBoxes[0], 0);
    network.WatchToEnd(kRew);
    EXPECT_EQ(data().myBoxes[0], 1);
    EXPECT_EQ(Saved("gameData")["myBoxes"][0], 1);
    EXPECT_EQ(TextAt(card + "/boxCount"), "1");
    EXPECT_EQ(TextAt(card + "/boxBtn/boxTxt"), "Open");
}

}  // namespace
}  // namespace sky::test
