// The game's screens as pictures: the main menu, the battle HUD at a fixed
// frame and the results window, rendered offscreen by the game's own
// renderer at 1280 x 720 and compared with the reference pictures kept in
// tests/desktop/reference/. They hold the look of the interface while its
// construction changes (code to layout files): a control that moves, a
// colour that changes or a widget that goes missing shows up here.
//
// The frames are pure functions of the seed, the fixed step and the inputs:
// the device clock is fixed, the 3D view keeps its quality level's own scale
// (no adaptive resolution) and nothing reads the wall clock. So the pictures
// are the same on any machine with the same Mesa and the same fonts.
//
// Tolerance: a pixel differs when one of its channels is more than
// kChannelTolerance (of 255) away from the reference (blending and rounding
// of colours), and at most kDifferingFraction of the frame's pixels may
// differ (antialiased edges).
//
// To make the references again on purpose (after a change of the look that
// is meant), run the test with SKYTURRET_UPDATE_REFERENCES=1: it writes each
// picture over its reference and passes. A failing comparison writes the
// frame it got, and a map of the pixels that differ, into the system's
// temporary folder and names them.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/player_fly_controller.h"
#include "meta/daily_reward.h"
#include "online/game_services.h"
#include "platform/prefs.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "tests/common/scripted_backend.h"
#include "tests/common/scripted_store.h"
#include "tests/desktop/offscreen_fixture.h"

namespace sky::test {
namespace {

constexpr int kChannelTolerance = 8;
constexpr double kDifferingFraction = 0.002;
const glm::ivec2 kFrameSize{1280, 720};

struct Difference {
    int differing = 0;  // pixels beyond the channel tolerance
    int worst = 0;      // the largest channel difference, 0 to 255
};

Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    Difference d;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int pixel = 0;
        for (std::size_t c = 0; c < 3; ++c) pixel = std::max(pixel, std::abs(int(a[i + c]) - int(b[i + c])));
        d.worst = std::max(d.worst, pixel);
        if (pixel > kChannelTolerance) ++d.differing;
    }
    return d;
}

// The reference dimmed, with the pixels beyond the tolerance in red.
std::vector<std::uint8_t> DifferenceMap(const std::vector<std::uint8_t>& frame,
                                        const std::vector<std::uint8_t>& reference) {
    std::vector<std::uint8_t> map(reference.size());
    for (std::size_t i = 0; i + 3 < map.size() && i + 3 < frame.size(); i += 4) {
        int pixel = 0;
        for (std::size_t c = 0; c < 3; ++c)
            pixel = std::max(pixel, std::abs(int(frame[i + c]) - int(reference[i + c])));
        const bool differs = pixel > kChannelTolerance;
        for (std::size_t c = 0; c < 3; ++c) map[i + c] = static_cast<std::uint8_t>(reference[i + c] / 4);
        if (differs) map[i] = 255;
        map[i + 3] = 255;
    }
    return map;
}

class ScreenPictures : public OffscreenBattleFixture {
protected:
    void SetUp() override {
        options.seed = 7;
        options.clock = DateTime{2026, 6, 1, 12, 0, 0};
        StartOffscreen(kFrameSize);
    }

    // Renders the frame as the game's screenshot does and compares it with
    // the reference picture `name`.png.
    void ExpectLooksAsReference(const std::string& name) {
        context->MakeCurrent();
        // Made once the game has started: it reads the content folder the game uses.
        renderer = std::make_unique<Renderer>();
        std::string error;
        ASSERT_TRUE(renderer->Init(error)) << error;
        renderer->SetLanguage("en");
        const std::vector<std::uint8_t> frame = renderer->RenderToPixels(world(), kFrameSize);
        ASSERT_EQ(frame.size(), std::size_t(kFrameSize.x) * kFrameSize.y * 4);
        const std::filesystem::path reference = std::filesystem::path(SKYTURRET_TEST_REFERENCE_DIR) / (name + ".png");
        const char* update = std::getenv("SKYTURRET_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(gl::WritePng(reference.string(), frame, kFrameSize.x, kFrameSize.y)) << reference;
            std::printf("wrote %s\n", reference.c_str());
            return;
        }
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(reference.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr) << "no reference picture " << reference
                                   << " (SKYTURRET_UPDATE_REFERENCES=1 makes it)";
        const std::vector<std::uint8_t> expected(pixels, pixels + std::size_t(w) * h * 4);
        stbi_image_free(pixels);
        ASSERT_EQ(glm::ivec2(w, h), kFrameSize) << reference;
        const Difference d = Compare(frame, expected);
        const int allowed = static_cast<int>(kDifferingFraction * kFrameSize.x * kFrameSize.y);
        if (d.differing > allowed) {
            const std::filesystem::path got =
                std::filesystem::temp_directory_path() / ("skyturret-" + name + "-got.png");
            const std::filesystem::path where =
                std::filesystem::temp_directory_path() / ("skyturret-" + name + "-diff.png");
            gl::WritePng(got.string(), frame, kFrameSize.x, kFrameSize.y);
            gl::WritePng(where.string(), DifferenceMap(frame, expected), kFrameSize.x, kFrameSize.y);
            ADD_FAILURE() << name << ": " << d.differing << " pixels differ from the reference by more than "
                          << kChannelTolerance << " (at most " << allowed << " may; the worst by " << d.worst
                          << "); the frame is in " << got << ", the differing pixels in red in " << where;
        }
    }
};

TEST_F(ScreenPictures, TheMainMenuLooksAsItsReference) {
    Boot();
    game().Frames(30);
    ExpectLooksAsReference("main_menu");
}

// Twelve seconds into a battle begun by the play control: the first enemies
// are on their way, the HUD shows the player's hit points and belt.
TEST_F(ScreenPictures, TheBattleHudAtAFixedFrameLooksAsItsReference) {
    StartBattle();
    game().Frames(720);
    ExpectLooksAsReference("battle_hud");
}

// A battle ended by the player's destruction, with counters that pay
// rewards, three seconds into the results window's figures.
TEST_F(ScreenPictures, TheResultsWindowLooksAsItsReference) {
    StartBattle();
    game().Frames(300);
    player().enemyKilledCount = 6.0f;
    player().enemyDamageDealed = 2400.0f;
    player().shootCount = 180.0f;
    player().hitCount = 60.0f;
    // Every hit costs at most 100 hit points: enemy shots until it falls.
    Json destroyed = false;
    for (int shot = 0; shot < 1000 && destroyed != true; ++shot) {
        std::string error;
        ASSERT_TRUE(world().operations().Call("PlayerFly_Controller.GetDmg", {"100"}, destroyed, error)) << error;
    }
    ASSERT_EQ(game().Screen(), "results");
    game().Frames(180);
    ExpectLooksAsReference("results");
}

// The leaderboard window open on a full top ten, the player's own line in
// 12th place, once every line has lit up.
TEST_F(ScreenPictures, TheLeaderboardWithTenRowsLooksAsItsReference) {
    ScriptedBackend backend;
    const char* nicks[] = {"Red Baron", "", "Maverick", "Ghost", "", "Falcon", "Viper", "", "Iceman", "Hawk", "Echo"};
    for (int i = 0; i < 11; ++i) {
        ScriptedServer::Account rival;
        rival.record.accountId = i + 1;
        rival.record.accountName = "RIVAL" + std::to_string(i);
        if (*nicks[i]) {
            Game_Services::PlayerInfo profile;
            profile.plNick = nicks[i];
            rival.record.profileData["fly_player"] = Game_Services::ProfileText(profile);
        }
        rival.best = 120 - 9 * i;
        rival.reachedOrder = i;
        backend.server().accounts.push_back(rival);
    }
    Boot();
    game().Advance(1.0);
    ASSERT_TRUE(Game_Services::init && Game_Services::init->connected);
    Game_Services::init->PostScore(7);
    game().Advance(0.1);
    TapAt("Canvas/mainMenu/lbButton");
    game().Frames(90);
    ExpectLooksAsReference("leaderboard");
}

// The pilot window opened from the menu for a pilot at level 7 with free
// points to spend and a few skills raised, one of them to the cap.
TEST_F(ScreenPictures, ThePilotWindowLooksAsItsReference) {
    Boot();
    PlayerData& pilot = *gui().myPlayers.front();
    pilot.playerLevel = 7;
    pilot.playerExpirience = 420;
    pilot.playerFreePoints = 4;
    pilot.myStats = {12, 5, 30, 0, 100, 2, 0};
    TapAt("Canvas/mainMenu/playerBtn");
    game().Frames(30);
    ExpectLooksAsReference("pilot");
}

// The hangar opened from the menu with a weapon and a skin equipped and two
// items of every kind in the inventory.
TEST_F(ScreenPictures, TheHangarLooksAsItsReference) {
    Boot();
    auto& items = gui().myData->myItems;
    for (int id : {1, 4, 6, 9, 11, 13, 17, 22}) items[static_cast<size_t>(id)] = 1;
    items[3] = 2;
    items[19] = 2;
    TapAt("Canvas/mainMenu/aeroplaneBtn");
    game().Frames(30);
    ExpectLooksAsReference("hangar");
}

// The box store at the end of a big box's reveal: five gifts (the seed
// decides them), an owned item among them paid out as a duplicate, and the
// collect control.
TEST_F(ScreenPictures, TheBoxRevealLooksAsItsReference) {
    Boot();
    gui().myData->myBoxes = {0, 0, 1};
    // The parts owned: one drawn shows a duplicate's pay; skins are new.
    for (int id = 0; id < kFirstSkinItemId; ++id) gui().myData->myItems[static_cast<size_t>(id)] = 1;
    TapAt("Canvas/mainMenu/warehouseBtn");
    game().Frames(120);
    TapAt("Canvas/storeWindow/window/boxesPanel/Items2/boxBtn");
    game().Frames(660);
    ExpectLooksAsReference("boxes");
}

// The parts shop opened from the menu with the armor part already owned:
// its offers are gone from the panel and from the list.
TEST_F(ScreenPictures, TheShopLooksAsItsReference) {
    Boot();
    gui().myData->myItems[5] = kItemOwned;
    TapAt("Canvas/mainMenu/shopBtn");
    game().Frames(30);
    ExpectLooksAsReference("shop");
}

// The quest window opened from the menu with a finishable quest, two in
// progress and two empty slots, after every panel has flipped in.
TEST_F(ScreenPictures, TheQuestWindowLooksAsItsReference) {
    Boot();
    using Type = Quest::TypeQuest;
    gui().myMissions->myQuests = {{true, Type::killaAeroplansPerGame, 3, 3, 3},
                                  {true, Type::delaDamage, 1000, 420, 4},
                                  {},
                                  {true, Type::playGame, 3, 1, 3},
                                  {}};
    TapAt("Canvas/mainMenu/questBtn");
    game().Frames(60);
    ExpectLooksAsReference("quests");
}

// The calendar on its third day: two days collected, today's cell
// highlighted, the later days inactive, each cell with what it pays. It
// opens by itself at the end of the boot of a player whose last reward was
// yesterday's.
TEST_F(ScreenPictures, TheDailyCalendarOnItsThirdDayLooksAsItsReference) {
    options.clock = DateTime{2026, 12, 25, 12, 0, 0};
    {
        Game_Data data;
        data.daysPlay = 2;
        data.lastYear = 2026;
        data.lastDay = 358;  // 24 December
        PrefsStore store(dataDir.path() / "prefs.json");
        store.Load();
        store.SetString("gameData", ToJsonText(data));
        ASSERT_TRUE(store.Commit());
    }
    Boot();
    ASSERT_EQ(gui().rewardPanel->GrantedCell(), 2);
    game().Frames(30);
    ExpectLooksAsReference("daily_calendar");
}

// The premium window opened from the menu, the store's prices on its three
// cards.
TEST_F(ScreenPictures, ThePremiumWindowLooksAsItsReference) {
    ScriptedStore store;
    options.storePublicKey = store.PublicKeyHex();
    Boot();
    TapAt("Canvas/mainMenu/premiumBtn");
    game().Frames(30);
    ASSERT_EQ(TextAt("Canvas/premiumWindow/window/pack2/priceTxt"), "$9.99");
    ExpectLooksAsReference("premium");
}

}  // namespace
}  // namespace sky::test
