// The house ads against the real server with its failure settings: the ad
// units' back-off on game time, the rewarded videos of the quest slots and of
// the box store watched to their end or closed early, an interstitial that
// cannot be closed before its seconds, and the game held and silent while an
// ad is on screen. The network is real, so the tests wait for its replies in
// frames of no game time (bounded by the wall clock as a safety net only).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ads/yandex_ads.h"
#include "ads/yandex_mobile_ads_interstitial.h"
#include "ads/yandex_mobile_ads_rewarded_ad.h"
#include "platform/engine_settings.h"
#include "platform/house_ad_network.h"
#include "platform/world.h"
#include "tests/common/game_fixture.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

constexpr AdKind kRew = AdKind::Rewarded;
constexpr float kStepSec = 1.0f / 60.0f;

std::string UrlOf(const ServerProcess& server) { return "http://127.0.0.1:" + std::to_string(server.Port()) + "/"; }

// Runs `frame` until `done` (bounded by real time: a safety net only).
template <class Frame, class Done>
bool FramesUntil(Frame frame, Done done, double boundSec = 20.0) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(boundSec)) return false;
        frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The ad coordinator and its rewarded unit alone in a world, on the house
// network over the real HTTP client.
class HouseAdBackOff : public ::testing::Test {
protected:
    void Start(std::vector<std::string> serverArgs) {
        server = std::make_unique<ServerProcess>(ServerDatabase::Sqlite, std::move(serverArgs));
        ASSERT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
        HttpBackendSettings settings;
        settings.baseUrl = UrlOf(*server);
        client = MakeHttpBackendClient(settings, world.mainThread());
        network = std::make_unique<HouseAdNetwork>(*client, world);
        AdNetwork::SetInstance(network.get());
        Node& services = world.Root().CreateChild("Services");
        ads = &services.CreateChild("yandexAds").AddComponent<YandexAds>();
        ads->rew = &services.CreateChild("rewardedAd").AddComponent<YandexMobileAdsRewardedAd>();
        world.LoadScene();
        world.RunFrame(0.0f);
        Settle();
    }
    void TearDown() override {
        if (AdNetwork::Instance() == network.get()) AdNetwork::SetInstance(nullptr);
    }
    // Every reply in, with no game time passing.
    void Settle() {
        ASSERT_TRUE(FramesUntil([&] { world.RunFrame(0.0f); }, [&] { return client->RequestsInFlight() == 0; }));
    }
    // After a failed load: the next one is sent `delaySec` of game time
    // later (to the frame), and fails or fills as the server says.
    void ExpectNextLoadAfter(float delaySec) {
        ASSERT_FALSE(ads->rew->IsReady());
        const int sent = network->LoadsSent(kRew);
        const double failedAt = world.time().Now();
        while (network->LoadsSent(kRew) == sent && world.time().Now() - failedAt < delaySec + 1.0)
            world.RunFrame(kStepSec);
        EXPECT_NEAR(world.time().Now() - failedAt, delaySec, kStepSec + 1e-3) << "the retry after " << delaySec;
        EXPECT_EQ(network->LoadsSent(kRew), sent + 1);
        Settle();
    }

    World world;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<HouseAdNetwork> network;
    YandexAds* ads = nullptr;
};

TEST_F(HouseAdBackOff, ThreeFailedLoadsRetryAfter2And4And8SecondsAndASuccessResetsTheNextDelayTo2) {
    // Three failures, a fill, then one more failure after the video is shown.
    Start({"--ads-fail-first", "3", "--ads-script", "AF"});
    EXPECT_EQ(network->LoadsSent(kRew), 1);
    EXPECT_EQ(network->LastLoadFailure(kRew), "Ad load failed");
    EXPECT_EQ(ads->rew->retryAttempt, 1);
    ExpectNextLoadAfter(2.0f);
    ExpectNextLoadAfter(4.0f);
    ExpectNextLoadAfter(8.0f);
    ASSERT_TRUE(ads->rew->IsReady()) << network->LastLoadFailure(kRew);
    EXPECT_EQ(ads->rew->retryAttempt, 0);

    ads->ShowRewardedVideo(11);
    ASSERT_NE(network->OnScreen(), nullptr);
    network->CloseOnScreen();  // closed early: the next load goes out at once, and fails
    Settle();
    EXPECT_EQ(network->LoadsSent(kRew), 5);
    EXPECT_EQ(ads->rew->retryAttempt, 1);
    ExpectNextLoadAfter(2.0f);
    EXPECT_TRUE(ads->rew->IsReady());
}

TEST_F(HouseAdBackOff, SevenFailedLoadsInARowWait64SecondsBeforeTheEighth) {
    Start({"--ads-fail-first", "7"});
    for (float delaySec : {2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 64.0f}) ExpectNextLoadAfter(delaySec);
    EXPECT_EQ(network->LoadsSent(kRew), 8);
    EXPECT_TRUE(ads->rew->IsReady()) << "the eighth load fills";
}

// The whole game on the house network of a real server.
class HouseAdGame : public GameFixture {
protected:
    void BootOn(std::vector<std::string> serverArgs = {}) {
        server = std::make_unique<ServerProcess>(ServerDatabase::Sqlite, std::move(serverArgs));
        ASSERT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
        options.serverUrl = UrlOf(*server);
        Boot();
        Settle();
        ASSERT_TRUE(ads().rew->IsReady());
        ASSERT_TRUE(ads().inter->IsReady());
    }
    void Settle() {
        ASSERT_TRUE(FramesUntil([&] { game().Frame(0.0f); }, [&] { return game().RequestsInFlight() == 0; }));
    }
    YandexAds& ads() { return *YandexAds::init; }
    Game_Data& data() { return *gui().myData; }
    Json Saved(const char* key) { return Json::parse(Committed(key)); }
    const AdOnScreen* OnScreen() { return AdNetwork::Current().OnScreen(); }
    // Real frames of `seconds`, the game's clock held or not.
    void FramesOf(double seconds) {
        for (double t = 0; t + 1e-6 < seconds; t += kStepSec) Frame();
    }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(HouseAdGame, AQuestSlotsVideoWatchedToItsEndOpensAQuestWhileTheGameIsHeldAndSilent) {
    BootOn();
    EXPECT_NE(dynamic_cast<HouseAdNetwork*>(AdNetwork::Instance()), nullptr) << "a server configured: house ads";
    auto& slots = gui().myMissions->myQuests;
    slots.assign(5, Quest{});
    gui().SaveMissions();
    AudioListener::SetVolume(0.0f);  // the player's silence stays after the ad
    TapAt("Canvas/mainMenu/questBtn");
    Advance(1.0);
    TapAt("Canvas/questWindow/window/quest3/closedFace/videoBtn");
    ASSERT_NE(OnScreen(), nullptr);
    EXPECT_EQ(OnScreen()->kind, kRew);
    Frame();
    EXPECT_TRUE(Visible("Canvas/adCard/window"));
    EXPECT_TRUE(Visible("Canvas/adCard/window/closeBtn")) << "a video can be closed at any time";
    EXPECT_EQ(TextAt("Canvas/adCard/window/adTitle"), "Sky Fortress");
    EXPECT_EQ(TextAt("Canvas/adCard/window/adCountdown"), "Reward in 15 s");
    EXPECT_TRUE(AudioListener::Pause());

    const double heldAt = world().time().Now();
    FramesOf(10.0);
    EXPECT_EQ(world().time().Now(), heldAt) << "the game's clock stands while the ad shows";
    EXPECT_EQ(TextAt("Canvas/adCard/window/adCountdown"), "Reward in 5 s");
    EXPECT_FALSE(slots[0].active) << "nothing before the end";
    FramesOf(5.1);
    EXPECT_TRUE(slots[0].active) << "the first empty slot opens";
    EXPECT_TRUE(Saved("missions")["myQuests"][0]["active"]);
    EXPECT_EQ(TextAt("Canvas/adCard/window/adCountdown"), "Reward received");
    EXPECT_TRUE(Visible("Canvas/adCard/window")) << "the card waits for the player's close";

    TapAt("Canvas/adCard/window/closeBtn");
    Frame();
    EXPECT_FALSE(Visible("Canvas/adCard/window"));
    EXPECT_FALSE(AudioListener::Pause());
    EXPECT_EQ(AudioListener::GetVolume(), 0.0f);
    FramesOf(1.0);
    EXPECT_GT(world().time().Now(), heldAt + 0.9) << "the game's clock runs again";
    Settle();
    EXPECT_TRUE(ads().rew->IsReady()) << "the next video loaded";
}

TEST_F(HouseAdGame, TheBoxStoresVideoClosedEarlyPaysNothingAndOneWatchedToItsEndGivesASavedBox) {
    BootOn();
    data().myBoxes = {0, 0, 0};
    AudioListener::SetVolume(0.6f);
    TapAt("Canvas/mainMenu/warehouseBtn");
    Advance(1.8);
    const std::string card = "Canvas/storeWindow/window/boxesPanel/Items0";
    TapAt(card + "/boxBtn");
    ASSERT_NE(OnScreen(), nullptr);
    FramesOf(14.0);
    TapAt("Canvas/adCard/window/closeBtn");
    FramesOf(2.0);
    EXPECT_EQ(OnScreen(), nullptr);
    EXPECT_EQ(data().myBoxes[0], 0) << "closed a second early: no box";
    EXPECT_EQ(AudioListener::GetVolume(), 0.6f);
    EXPECT_FALSE(AudioListener::Pause());
    Settle();
    ASSERT_TRUE(ads().rew->IsReady()) << "the next video loaded";

    TapAt(card + "/boxBtn");
    FramesOf(15.1);
    EXPECT_EQ(data().myBoxes[0], 1);
    EXPECT_EQ(Saved("gameData")["myBoxes"][0], 1);
    TapAt("Canvas/adCard/window/closeBtn");
    Frame();
    EXPECT_EQ(OnScreen(), nullptr);
    EXPECT_EQ(TextAt(card + "/boxCount"), "1");
}

TEST_F(HouseAdGame, AnInterstitialOverABattleHoldsItAndClosesOnlyAfterItsSeconds) {
    BootOn();
    TapAt("Canvas/mainMenu/gameBtn");
    Advance(3.0);
    ASSERT_EQ(game().Screen(), "battle");
    ads().StartGame();
    ads().timer -= 31.0f;  // the gate is past: StartGame was 31 s ago
    const Json inBattle = game().State();
    ads().ShowInstADS();
    ASSERT_NE(OnScreen(), nullptr);
    EXPECT_EQ(OnScreen()->kind, AdKind::Interstitial);
    Frame();
    EXPECT_TRUE(Visible("Canvas/adCard/window"));
    EXPECT_FALSE(Visible("Canvas/adCard/window/closeBtn"));
    EXPECT_EQ(TextAt("Canvas/adCard/window/adCountdown"), "Close in 5 s");
    FramesOf(4.5);
    EXPECT_FALSE(Visible("Canvas/adCard/window/closeBtn"));
    AdNetwork::Current().CloseOnScreen();  // a close asked too soon does nothing
    ASSERT_NE(OnScreen(), nullptr) << "not closable before its seconds";
    const Json held = game().State();
    EXPECT_EQ(held["timeSec"], inBattle["timeSec"]) << "the battle stands while the ad shows";
    EXPECT_EQ(held["battle"], inBattle["battle"]);
    EXPECT_EQ(held["player"], inBattle["player"]);
    FramesOf(0.6);
    EXPECT_TRUE(Visible("Canvas/adCard/window/closeBtn"));
    TapAt("Canvas/adCard/window/closeBtn");
    EXPECT_EQ(OnScreen(), nullptr);
    Advance(1.0);
    EXPECT_GT(game().State()["timeSec"].get<double>(), inBattle["timeSec"].get<double>());
    EXPECT_EQ(game().Screen(), "battle");
}

TEST_F(HouseAdGame, OfflineTheNetworkThatNeverFillsStaysAndAVideoControlShowsNothing) {
    options.serverUrl.clear();  // --server none
    Boot();
    EXPECT_EQ(AdNetwork::Instance(), nullptr);
    data().myBoxes = {0, 0, 0};
    TapAt("Canvas/mainMenu/warehouseBtn");
    Advance(1.8);
    TapAt("Canvas/storeWindow/window/boxesPanel/Items0/boxBtn");
    Frame();
    EXPECT_EQ(OnScreen(), nullptr);
    EXPECT_FALSE(Visible("Canvas/adCard/window"));
    EXPECT_EQ(data().myBoxes[0], 0);
}

}  // namespace
}  // namespace sky::test
