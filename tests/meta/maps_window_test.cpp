// The map window: opened by the menu's map control, a tile per map with its
// picture and its lock by the pilot's level, a locked map's refusal, the
// selection of an unlocked one (sky, clouds, ambient light, the saved
// index), what a restart restores and when, and the tile's highlight,
// stepped through game time. Driven through the controls by path and read
// back from the committed records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "battle/fly_game_controller.h"
#include "meta/map_window_controller.h"
#include "platform/animation.h"
#include "platform/engine_settings.h"
#include "platform/json.h"
#include "platform/render_data.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

constexpr const char* kMapControl = "Canvas/mainMenu/mapBtn";
constexpr const char* kWindow = "Canvas/mapWindow";
const std::string kTiles = "Canvas/mapWindow/window/tiles/";

std::string Tile(int i) { return kTiles + "map" + std::to_string(i); }

class MapsTest : public GameFixture {
protected:
    Map_WindowController& window() { return *NodeAt(kWindow).GetComponent<Map_WindowController>(); }
    const Map_Base& MapAt(int i) { return window().maps.at(static_cast<size_t>(i)); }
    Map_Gui& TileAt(int i) { return *NodeAt(Tile(i)).GetComponent<Map_Gui>(); }
    int SavedMap() { return Json::parse(Committed("gameData")).at("selectedMap").get<int>(); }
    // The current pilot's level, saved so that a restart keeps it.
    void SetPilotLevel(int level) {
        gui().myPlayers.at(0)->playerLevel = level;
        gui().SavePlayers(0);
    }
    void Open() {
        TapAt(kMapControl);
        Frame();
    }
    FlyGame_Controller& battle() { return *FlyGame_Controller::init; }
    // Every cloud wears `material`.
    void ExpectClouds(const std::string& material) {
        ASSERT_FALSE(battle().clouds.empty());
        for (Node* cloud : battle().clouds) EXPECT_EQ(cloud->GetComponent<MeshRenderer>()->material.name, material);
    }
};

void ExpectColor(const glm::vec4& got, const glm::vec4& want) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1e-5f) << "channel " << c;
}

TEST_F(MapsTest, TheMenuOpensItCentredWithEachTileLockedOrNamedByThePilotsLevel) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    SetPilotLevel(3);
    Open();
    ASSERT_TRUE(Visible(kWindow));
    ASSERT_EQ(window().maps.size(), 5u);
    ASSERT_EQ(window().mapsCons.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const bool locked = 3 < MapAt(i).levelRequired;
        EXPECT_EQ(NodeAt(Tile(i) + "/myImg").GetComponent<Image>()->sprite, MapAt(i).mapSprite);
        EXPECT_NE(MapAt(i).mapSprite, nullptr);
        EXPECT_EQ(Visible(Tile(i) + "/lockObj"), locked);
        // The shade alone hardly shows on a dark sky: the padlock says it.
        const Image* padlock = NodeAt(Tile(i) + "/lockObj/lockIcon").GetComponent<Image>();
        ASSERT_NE(padlock, nullptr);
        ASSERT_NE(padlock->sprite, nullptr);
        EXPECT_EQ(Visible(Tile(i) + "/lockObj/lockIcon"), locked);
        EXPECT_EQ(TileAt(i).myBtn->interactable, !locked);
        EXPECT_EQ(TileAt(i).myBtn->IsOn(), i == 0) << "the saved map's toggle is on";
    }
    EXPECT_EQ(TextAt(Tile(0) + "/myText"), "Sunny coast");
    EXPECT_EQ(TextAt(Tile(1) + "/myText"), "Required\nLevel: 5");
    EXPECT_EQ(TextAt(Tile(4) + "/myText"), "Required\nLevel: 20");

    TapAt("Canvas/mapWindow/window/closeBtn");
    EXPECT_FALSE(Visible(kWindow));
}

TEST_F(MapsTest, ALockedMapPlaysItsErrorClipAndChangesNothing) {
    Boot();
    SetPilotLevel(3);
    Open();
    const std::string record = Committed("gameData");
    const std::string sky = RenderSettings::Skybox();
    const glm::vec4 ambient = RenderSettings::AmbientLight();
    const float cloudSpeed = battle().cloudSpeed;
    Animation& clip = *NodeAt(Tile(1)).GetComponent<Animation>();

    std::string refused;
    EXPECT_FALSE(Tap(NodeAt(Tile(1)), refused)) << "a locked tile's toggle takes no tap";
    Frame();
    EXPECT_FALSE(TileAt(1).myBtn->IsOn());
    EXPECT_FALSE(clip.IsPlaying("GUI_Item_ErrorBuy"));

    // The lock holds inside the selection too, whoever calls it.
    window().SwitchSky(1);
    EXPECT_TRUE(clip.IsPlaying("GUI_Item_ErrorBuy"));
    EXPECT_EQ(window().currentMap, 0);
    EXPECT_EQ(gui().myData->selectedMap, 0);
    EXPECT_EQ(Committed("gameData"), record);
    EXPECT_EQ(RenderSettings::Skybox(), sky);
    ExpectColor(RenderSettings::AmbientLight(), ambient);
    EXPECT_EQ(battle().cloudSpeed, cloudSpeed);
    ExpectClouds(MapAt(0).cloudMat);
}

TEST_F(MapsTest, AnUnlockedMapTappedIsSelectedSavedAndPutsItsSkyCloudsAndLightOnTheScene) {
    Boot();
    SetPilotLevel(20);
    Open();
    struct Case {
        int map;
        glm::vec4 ambient;
    };
    // Index 4 has no light of its own: it keeps the one before it (map 2's
    // here, and map 0's after the last).
    const Case cases[] = {
        {2, {0.725f, 0.86f, 1.0f, 1.0f}},  {4, {0.725f, 0.86f, 1.0f, 1.0f}}, {1, {0.415f, 0.368f, 0.294f, 1.0f}},
        {3, {0.011f, 0.12f, 0.14f, 1.0f}}, {0, {0.7f, 0.77f, 0.91f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        TapAt(Tile(c.map));
        Frame();
        EXPECT_TRUE(TileAt(c.map).myBtn->IsOn());
        EXPECT_EQ(window().currentMap, c.map);
        EXPECT_EQ(SavedMap(), c.map);
        EXPECT_EQ(RenderSettings::Skybox(), MapAt(c.map).mapMat);
        EXPECT_EQ(battle().cloudSpeed, MapAt(c.map).cSpeed);
        EXPECT_EQ(battle().cloudyIntens, MapAt(c.map).cIntens);
        ExpectClouds(MapAt(c.map).cloudMat);
        ExpectColor(RenderSettings::AmbientLight(), c.ambient);
        for (int other = 0; other < 5; ++other)
            if (other != c.map) {
                EXPECT_FALSE(TileAt(other).myBtn->IsOn()) << other;
            }
    }
    // Map 4 after map 3's light keeps map 3's.
    TapAt(Tile(3));
    Frame();
    TapAt(Tile(4));
    Frame();
    EXPECT_EQ(SavedMap(), 4);
    ExpectColor(RenderSettings::AmbientLight(), {0.011f, 0.12f, 0.14f, 1.0f});
}

TEST_F(MapsTest, MapTwoSurvivesARestartSkyAtBootCloudsAndLightAtTheFirstOpening) {
    Boot();
    SetPilotLevel(10);
    Open();
    TapAt(Tile(2));
    Frame();
    ExpectColor(RenderSettings::AmbientLight(), {0.725f, 0.86f, 1.0f, 1.0f});
    ASSERT_EQ(SavedMap(), 2);

    Boot();  // a restart on the same saved state
    EXPECT_EQ(RenderSettings::Skybox(), "sky/above_clouds") << "the sky comes back at boot";
    EXPECT_NE(battle().cloudSpeed, MapAt(2).cSpeed) << "the clouds wait for the window";
    ExpectColor(RenderSettings::AmbientLight(), {0.7f, 0.77f, 0.91f, 1.0f});
    EXPECT_FALSE(window().skyActivated);

    Open();
    EXPECT_TRUE(window().skyActivated);
    EXPECT_TRUE(TileAt(2).myBtn->IsOn());
    EXPECT_EQ(window().currentMap, 2);
    EXPECT_EQ(battle().cloudSpeed, MapAt(2).cSpeed);
    ExpectClouds(MapAt(2).cloudMat);
    ExpectColor(RenderSettings::AmbientLight(), {0.725f, 0.86f, 1.0f, 1.0f});
    EXPECT_EQ(SavedMap(), 2);
}

TEST_F(MapsTest, AnIndexOutsideTheMapsSelectsTheFirst) {
    Boot();
    SetPilotLevel(20);
    Open();
    for (int id : {5, 99, -3}) {
        SCOPED_TRACE(id);
        TapAt(Tile(3));
        Frame();
        window().SwitchSky(id);
        EXPECT_EQ(window().currentMap, 0);
        EXPECT_EQ(SavedMap(), 0);
        EXPECT_EQ(RenderSettings::Skybox(), MapAt(0).mapMat);
        EXPECT_TRUE(TileAt(0).myBtn->IsOn()) << "the tile in use is the one marked";
        EXPECT_FALSE(TileAt(3).myBtn->IsOn());
    }
}

// A record that names a map the content no longer has (or a damaged one):
// the first map's sky at boot, and the first opening selects and saves it.
TEST_F(MapsTest, ASavedMapBeyondTheContentShowsTheFirstAndTheWindowSavesIt) {
    Boot();
    gui().myData->selectedMap = 7;
    gui().SaveGameData();
    Boot();
    EXPECT_EQ(gui().myData->selectedMap, 7);
    EXPECT_EQ(RenderSettings::Skybox(), MapAt(0).mapMat);
    Open();
    EXPECT_EQ(window().currentMap, 0);
    EXPECT_EQ(SavedMap(), 0);
    EXPECT_TRUE(TileAt(0).myBtn->IsOn());
}

TEST_F(MapsTest, TheHighlightFadesInShakesAndFadesOutInGameTime) {
    Boot();
    SetPilotLevel(20);
    Open();
    Advance(1.5);  // the opening's own highlight of map 0 is over
    Image& highlight = *TileAt(2).imgAnim;
    Node& node = highlight.node();
    const glm::vec3 base = node.localScale;
    EXPECT_FALSE(TileAt(2).aTween.IsActive());

    TapAt(Tile(2));
    EXPECT_TRUE(TileAt(2).aTween.IsActive());
    EXPECT_EQ(highlight.color.a, 0.0f);
    Advance(0.15);
    EXPECT_GT(highlight.color.a, 0.0f);
    EXPECT_LT(highlight.color.a, 1.0f);
    EXPECT_EQ(node.localScale, base) << "no shake while it fades in";

    // The shake: the scale leaves its rest by at most the strength and the
    // highlight stays opaque.
    Advance(0.2);
    float widest = 0.0f;
    for (int frame = 0; frame < 24; ++frame) {
        Frame();
        EXPECT_EQ(highlight.color.a, 1.0f);
        const glm::vec3 d = node.localScale - base;
        widest = std::max(widest, glm::length(glm::vec2(d)));
    }
    EXPECT_GT(widest, 0.1f);
    EXPECT_LE(widest, Map_Gui::kShakeStrength + 1e-4f);

    // A new highlight of the same tile first completes the running one.
    TileAt(2).SelectMapAnim();
    EXPECT_EQ(node.localScale, base);
    EXPECT_EQ(highlight.color.a, 0.0f);
    EXPECT_TRUE(TileAt(2).aTween.IsActive());

    Advance(0.95);
    EXPECT_TRUE(TileAt(2).aTween.IsActive()) << "0.3 + 0.5 + 0.3 s in all";
    EXPECT_GT(highlight.color.a, 0.0f);
    Advance(0.2);
    EXPECT_FALSE(TileAt(2).aTween.IsActive());
    EXPECT_EQ(highlight.color, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(node.localScale, base);
}

// Frames with the window open allocate nothing, while a tile's highlight
// runs as well as after it.
TEST_F(MapsTest, FramesWithTheWindowOpenAllocateNothing) {
    Boot();
    SetPilotLevel(20);
    Open();
    Advance(1.5);
    TapAt(Tile(2));
    Frame();
    ASSERT_EQ(CountOneProbeAllocation(), 1) << "the counter must see this program's allocations";
    AllocationCounter counter;
    game().Frames(240);
    EXPECT_EQ(counter.Stop(), 0);
    EXPECT_TRUE(Visible(kWindow));
    EXPECT_FALSE(TileAt(2).aTween.IsActive());
}

}  // namespace
}  // namespace sky::test
