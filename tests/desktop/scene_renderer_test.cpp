// The scene renderer on the real battle scene, drawn offscreen: what lands
// on screen must agree with what the scene says (where the camera projects
// a part, the sky the settings name, the texture offsets the game scrolls)
// and a full battle must stay a handful of draw calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "battle/point_controller.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/render_data.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/render_fixture.h"

namespace sky::test {
namespace {

Node* FindNamed(Node& node, const std::string& name) {
    if (node.name == name) return &node;
    for (const auto& child : node.children())
        if (Node* found = FindNamed(*child, name)) return found;
    return nullptr;
}

class SceneRendering : public BattleFixture {
protected:
    void SetUp() override {
        StartBattle();
        if (HasFatalFailure()) return;
        Toughen();
        HoldSpawns();
        Advance(2.0);
        world().screen() = {640, 360};
        std::string error;
        if (!offscreen.Start(error)) {
            if (!offscreen.HasContext()) GTEST_SKIP() << "no offscreen OpenGL context: " << error;
            FAIL() << error;
        }
    }

    Camera& camera() { return *SceneRenderer::MainCamera(world()); }

    // A point `distance` ahead of the camera, moved `right` and `up` across the view.
    glm::vec3 Ahead(float distance, float right, float up) {
        const Node& eye = camera().node();
        return eye.Position() + eye.Forward() * distance + eye.Right() * right + eye.Up() * up;
    }

    // An enemy at `position` showing the camera its upper side, nose to the right.
    Enemy& PlaceEnemy(int pool, const glm::vec3& position) {
        Enemy& enemy = TakeEnemy(pool, position);
        const Node& eye = camera().node();
        enemy.node().SetRotation(LookRotation(eye.Right(), -eye.Forward()));
        return enemy;
    }

    // Every spawn point taken, everyone firing, the player firing, time run
    // so shells, trails and effects are in the air.
    void FillBattle() {
        for (int i = 0; i < 240; ++i) {
            for (auto* point : battle().points)
                if (!point->status) battle().SpawnEnemy();
            if (!player().shooting) player().StartShoot();
            for (Enemy* enemy : Enemies()) {
                enemy->hp = enemy->maxHP;
                if (enemy->onPosition && !enemy->attack) enemy->StartAttack();
            }
            Frame();
        }
        // Smoke from every engine, the player's guns flashing.
        for (Enemy* enemy : Enemies())
            for (Node* smoke : enemy->engineSmokes) smoke->SetActive(true);
        player().myFX->Play();
        Advance(0.5);
    }

    std::vector<Enemy*> Enemies() {
        std::vector<Enemy*> enemies;
        world().Root().GetComponentsInChildren<Enemy>(enemies, false);
        return enemies;
    }

    OffscreenScene offscreen;
};

TEST_F(SceneRendering, DrawsEachEnemyPartInItsColourWhereTheCameraProjectsIt) {
    struct Case {
        int pool;
        int channel;  // the dominant channel of its paint
    };
    // Red, blue and green fighters, one across the view from the other.
    const Case cases[] = {{100, 0}, {101, 2}, {105, 1}};
    std::vector<Enemy*> enemies;
    for (int i = 0; i < 3; ++i) enemies.push_back(&PlaceEnemy(cases[i].pool, Ahead(40.0f, -14.0f + 14.0f * i, 5.0f)));
    Frame();
    const RenderedImage shown = offscreen.Render(world());
    for (Enemy* enemy : enemies) enemy->node().SetActive(false);
    const RenderedImage empty = offscreen.Render(world());

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].pool);
        Node* wing = FindNamed(enemies[static_cast<size_t>(i)]->node(), "wingR0");
        ASSERT_NE(wing, nullptr);
        const glm::vec3 screen = camera().WorldToScreenPoint(wing->Position());
        ASSERT_GT(screen.z, 0.0f);
        const glm::vec3 there(shown.AtScreenPoint(screen));
        EXPECT_GT(glm::length(there - glm::vec3(empty.AtScreenPoint(screen))), 0.1f) << "nothing drawn at the wing";
        EXPECT_EQ(DominantChannel(there), cases[i].channel) << "pixel " << there.r << " " << there.g << " " << there.b;
    }
}

TEST_F(SceneRendering, FillsTheTopOfTheViewWithTheSkyTheSettingsName) {
    const char* skies[] = {"sky/sunny_coast", "sky/desert_canyon", "sky/night_ocean", "sky/storm_front"};
    // How far a colour lies from a sky's span from horizon to zenith.
    auto distanceToSky = [&](const glm::vec3& colour, const std::string& name) {
        const SkyDefinition& sky = offscreen.scene().Content().Sky(name);
        const glm::vec3 span = sky.zenith - sky.horizon;
        const float t = std::clamp(glm::dot(colour - sky.horizon, span) / glm::dot(span, span), 0.0f, 1.0f);
        return glm::length(colour - (sky.horizon + span * t));
    };
    for (const char* name : skies) {
        SCOPED_TRACE(name);
        world().settings().skyboxMaterial = name;
        const RenderedImage image = offscreen.Render(world());
        const glm::vec3 top = image.Mean(6, 6, 4);
        EXPECT_LT(distanceToSky(top, name), 0.12f);
        for (const char* other : skies)
            if (std::string(other) != name) {
                EXPECT_LT(distanceToSky(top, name), distanceToSky(top, other)) << other;
            }
    }
}

TEST_F(SceneRendering, TurningTheSkyMovesItsSunAndStreaks) {
    world().settings().skyboxMaterial = "sky/sunny_coast";
    world().settings().skyRotationDeg = 0.0f;
    const RenderedImage before = offscreen.Render(world());
    world().settings().skyRotationDeg = 120.0f;
    const RenderedImage turned = offscreen.Render(world());
    const RenderedImage again = offscreen.Render(world());
    const int w = before.sizePx.x;
    const int skyRows = before.sizePx.y / 4;  // above the horizon, above the aircraft
    EXPECT_GT(before.CountDifferent(turned, 0.02f, 0, 0, w, skyRows), w * skyRows / 20);
    EXPECT_EQ(turned.CountDifferent(again, 0.0f, 0, 0, w, before.sizePx.y), 0)
        << "the same frame drew twice differently";
}

TEST_F(SceneRendering, ScrollsTheAmmunitionBeltWithItsTextureOffset) {
    MeshRenderer& belt = *player().ammoRenderer;
    ASSERT_EQ(belt.material.mainTexture, "ammo_belt");
    const glm::vec3 at = camera().WorldToScreenPoint(belt.node().Position());
    ASSERT_GT(at.z, 0.0f);
    const int x = static_cast<int>(at.x);
    const int y = world().screen().heightPx - 1 - static_cast<int>(at.y);
    auto around = [&](const RenderedImage& a, const RenderedImage& b) {
        return a.CountDifferent(b, 0.05f, x - 20, y - 20, x + 21, y + 21);
    };

    belt.material.mainTextureOffset = {0.0f, 0.0f};
    const RenderedImage still = offscreen.Render(world());
    belt.material.mainTextureOffset = {0.06f, 0.0f};  // half a cartridge
    const RenderedImage moved = offscreen.Render(world());
    belt.material.mainTextureOffset = {1.0f, 0.0f};  // a whole repeat of the texture
    const RenderedImage wrapped = offscreen.Render(world());

    EXPECT_GT(around(still, moved), 30);
    EXPECT_LT(around(still, wrapped), 5) << "the belt's texture does not repeat";
}

TEST_F(SceneRendering, WearsTheSkinTheHangarPutsOnThePlayersAircraft) {
    const int w = world().screen().widthPx, h = world().screen().heightPx;
    const RenderedImage plain = offscreen.Render(world());
    std::vector<RenderedImage> skinned;
    const char* skins[] = {"skins/desert", "skins/winter", "skins/stealth_black"};
    for (const char* skin : skins) {
        player().SwitchSkin(skin);
        skinned.push_back(offscreen.Render(world()));
    }
    // The wings and the tail wear it; they fill a good part of the lower half.
    const int enough = w * h / 100;
    for (size_t i = 0; i < skinned.size(); ++i) {
        SCOPED_TRACE(skins[i]);
        EXPECT_GT(skinned[i].CountDifferent(plain, 0.05f, 0, h / 2, w, h), enough);
        EXPECT_GT(skinned[i].CountDifferent(skinned[(i + 1) % skinned.size()], 0.05f, 0, h / 2, w, h), enough);
    }
}

TEST_F(SceneRendering, DrawsEveryShellTrailOfAFrameInOneDraw) {
    std::vector<GunShell*> shells;
    for (int i = 0; i < 5; ++i) {
        const float across = -8.0f + 4.0f * static_cast<float>(i);
        shells.push_back(&FireShell(Ahead(12.0f, across, 3.0f), Ahead(600.0f, across, 3.0f), 1.0f));
    }
    Advance(0.1);
    for (GunShell* shell : shells) ASSERT_GE(shell->node().GetComponent<TrailEffect>()->PointCount(), 2);
    const RenderedImage five = offscreen.Render(world());
    for (size_t i = 1; i < shells.size(); ++i) shells[i]->node().SetActive(false);
    const RenderedImage one = offscreen.Render(world());
    shells[0]->node().SetActive(false);
    const RenderedImage none = offscreen.Render(world());

    const int w = five.sizePx.x, h = five.sizePx.y;
    EXPECT_EQ(five.stats.drawCalls, one.stats.drawCalls);
    EXPECT_GT(one.stats.drawCalls, none.stats.drawCalls);
    const int oneShows = one.CountDifferent(none, 0.03f, 0, 0, w, h);
    EXPECT_GT(oneShows, 20);
    EXPECT_GT(five.CountDifferent(none, 0.03f, 0, 0, w, h), 3 * oneShows);
}

TEST_F(SceneRendering, KeepsAFullBattleToFewDrawsAndHalvesItsParticlesAndCloudsAtLowQuality) {
    FillBattle();
    ASSERT_EQ(Enemies().size(), battle().points.size());

    const RenderedImage high = offscreen.Render(world(), 2);
    const RenderedImage low = offscreen.Render(world(), 0);
    EXPECT_GT(high.stats.particles, 0);
    EXPECT_LT(low.stats.particles, high.stats.particles);
    EXPECT_GT(low.stats.clouds, 0);
    EXPECT_LE(low.stats.clouds, (high.stats.clouds + 1) / 2);
    EXPECT_LE(low.stats.drawCalls, high.stats.drawCalls);
    EXPECT_LT(high.stats.drawCalls, 100);

    // The whole battle in view at once, in rows ahead: more to draw, still
    // no more draws than batches.
    const std::vector<Enemy*> enemies = Enemies();
    for (size_t i = 0; i < enemies.size(); ++i) {
        const float column = static_cast<float>(i % 3) - 1.0f, row = static_cast<float>(i / 3);
        enemies[i]->node().SetPosition(Ahead(45.0f + 15.0f * row, 16.0f * column, 3.0f + 6.0f * row));
    }
    const RenderedImage full = offscreen.Render(world(), 2);
    EXPECT_LT(full.stats.drawCalls, 100);
    EXPECT_GT(full.stats.triangles, high.stats.triangles);

    // Not a blank frame: sky, sea and aircraft give many distinct colours.
    std::vector<std::uint32_t> colours;
    for (size_t i = 0; i < high.rgba.size(); i += 4 * 97)
        colours.push_back((high.rgba[i] >> 3) << 10 | (high.rgba[i + 1] >> 3) << 5 | (high.rgba[i + 2] >> 3));
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 40);
}

// A cloud the camera flies into covers at most half the view's height: its
// blended pixels are bounded however near and large it is, so the rows
// above and below the middle half stay as they were.
TEST_F(SceneRendering, BoundsACloudRightInFrontOfTheCameraToHalfTheViewsHeight) {
    std::vector<MeshRenderer*> renderers;
    world().Root().GetComponentsInChildren<MeshRenderer>(renderers, false);
    Node* cloud = nullptr;
    for (MeshRenderer* renderer : renderers)
        if (renderer->material.name.rfind("clouds/", 0) == 0) cloud = &renderer->node();
    ASSERT_NE(cloud, nullptr) << "the battle has no cloud";
    const RenderedImage before = offscreen.Render(world());
    cloud->SetPosition(Ahead(4.0f, 0.0f, 0.0f));
    cloud->localScale = glm::vec3(400.0f);
    const RenderedImage near = offscreen.Render(world());

    const int w = near.sizePx.x, h = near.sizePx.y;
    const int margin = h / 20;  // the quad's corners: rounding and the puff's soft edge
    EXPECT_GT(near.CountDifferent(before, 0.03f, 0, h / 4 + margin, w, 3 * h / 4 - margin), w * h / 20)
        << "the cloud is not drawn";
    EXPECT_EQ(near.CountDifferent(before, 0.03f, 0, 0, w, h / 4 - margin), 0);
    EXPECT_EQ(near.CountDifferent(before, 0.03f, 0, 3 * h / 4 + margin, w, h), 0);
}

TEST_F(SceneRendering, LeavesTheGameAsItWas) {
    FillBattle();
    RandomGenerator before = world().random();
    const glm::vec3 enemyAt = battle().points.front()->node().Position();
    offscreen.Render(world(), 2);
    offscreen.Render(world(), 0);
    EXPECT_EQ(before.NextU32(), world().random().NextU32());
    EXPECT_EQ(enemyAt, battle().points.front()->node().Position());
}

TEST_F(SceneRendering, DrawsARunningBattleWithoutAllocating) {
    FillBattle();
    const glm::ivec2 size(world().screen().widthPx, world().screen().heightPx);
    // The first draws grow the scratch lists to the battle's size; then the
    // game runs on and its frames are drawn as they come.
    long allocations = 0;
    for (int frame = 0; frame < 40; ++frame) {
        Frame();
        offscreen.Draw(size, [&](gl::RenderStats& stats) {
            AllocationCounter counter;
            offscreen.scene().Render(world(), size, 2, stats);
            if (frame >= 30) allocations += counter.Stop();
        });
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(SceneRendering, DrawsUnknownNamesAsTheirFallbacks) {
    Enemy& enemy = PlaceEnemy(100, Ahead(30.0f, 0.0f, 5.0f));
    Node* body = FindNamed(enemy.node(), "body");
    ASSERT_NE(body, nullptr);
    MeshRenderer& mesh = *body->GetComponent<MeshRenderer>();
    Frame();

    world().settings().skyboxMaterial = "";
    mesh.mesh = "box";
    const RenderedImage expected = offscreen.Render(world());

    LogCapture log;
    world().settings().skyboxMaterial = "sky/no_such_sky";
    mesh.mesh = "no_such_mesh";
    const RenderedImage fallback = offscreen.Render(world());
    std::vector<ParticleEffect*> effects;
    world().Root().GetComponentsInChildren<ParticleEffect>(effects, true);
    ASSERT_FALSE(effects.empty());
    for (ParticleEffect* effect : effects) effect->effect = "no_such_effect";
    player().myFX->Play();
    for (int i = 0; i < 3; ++i) EXPECT_GT(offscreen.Render(world()).stats.particles, 0);

    const int w = expected.sizePx.x, h = expected.sizePx.y;
    EXPECT_EQ(expected.CountDifferent(fallback, 0.01f, 0, 0, w, h), 0);
    for (const char* name : {"no_such_sky", "no_such_mesh", "no_such_effect"}) {
        const auto reports = std::count_if(log.Lines().begin(), log.Lines().end(), [&](const LogCapture::Line& line) {
            return line.text.find(name) != std::string::npos;
        });
        EXPECT_EQ(reports, 1) << name << " is reported once, however often it is drawn";
    }
}

}  // namespace
}  // namespace sky::test
