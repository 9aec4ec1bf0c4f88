// render.json: the shipped file covers every sky, cloud material and effect
// the game names, a broken file is refused with a message that leads to the
// fault and keeps what was loaded, and names the file lacks are drawn as the
// defaults and reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/effects.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/render_data.h"
#include "platform/resources.h"
#include "platform/sdl/render_content.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/temp_content_root.h"

namespace sky::test {
namespace {

// Checks the loader and lookups of RenderContent against the real content folder, mostly without
// drawing anything. One test starts a battle and gathers the names its scene uses; the others need
// no world. ReadContent hands over a file's raw text, which goes either to Parse, so that a test
// can damage it in memory first, or to the JSON parser directly. Load is used where finding the
// file is itself part of the check. A file that cannot be opened comes back as an empty string,
// not as an error.
std::string ReadContent(const std::string& relative) {
    std::ifstream in(std::filesystem::path(SKYTURRET_TEST_CONTENT_DIR) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RenderContentOfTheGame : public BattleFixture {};

// The check runs one way: a name in use must have an entry, while an entry that nothing uses
// passes. The battle has to be started first, since the effects and renderers are collected from
// its node tree.
TEST_F(RenderContentOfTheGame, DescribesEverySkyCloudAndEffectTheGameNames) {
    StartBattle();
    RenderContent content;
    std::string error;
    ASSERT_TRUE(content.Load(error)) << error;

    const Json maps = Json::parse(ReadContent("maps.json"));
    for (const Json& map : maps.at("maps")) {
        // Looks in the map itself instead of calling Sky(), which answers an unknown name with the
        // default and would hide the gap.
        EXPECT_TRUE(content.skies.count(map.at("mapMat").get<std::string>())) << map.at("mapMat");
        EXPECT_TRUE(content.clouds.count(map.at("cloudMat").get<std::string>())) << map.at("cloudMat");
    }
    // The rich text's sprite tags: 0 gold, 1 money, 2 a video.
    EXPECT_EQ(content.inlineSprites,
              (std::vector<std::string>{"Pictures/Icons/gold.png", "Pictures/Icons/money.png", "Pictures/UI/ads.png"}));
    // The menu's scene names no sky: the default one is drawn.
    EXPECT_TRUE(content.skies.count(content.defaultSky));

    std::vector<ParticleEffect*> effects;
    world().Root().GetComponentsInChildren<ParticleEffect>(effects, true);
    ASSERT_FALSE(effects.empty());
    for (const ParticleEffect* effect : effects) EXPECT_TRUE(content.effects.count(effect->effect)) << effect->effect;

    std::vector<MeshRenderer*> renderers;
    world().Root().GetComponentsInChildren<MeshRenderer>(renderers, true);
    for (const MeshRenderer* renderer : renderers)
        if (renderer->material.name.rfind("clouds/", 0) == 0) {
            EXPECT_TRUE(content.clouds.count(renderer->material.name)) << renderer->material.name;
        }
}

TEST(RenderContent, RefusesABrokenFileNamingTheFieldAndKeepsWhatItHad) {
    const std::string good = ReadContent("render.json");
    ASSERT_FALSE(good.empty());
    // Each call starts from the intact text and changes only the first match, so a broken file
    // carries a single fault. The match may be the head of a longer number: "count": 5 also
    // matches inside "count": 50, which would become 50000. Text that is not found fails the test
    // instead of quietly testing an intact file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        std::string message;
    };
    // Neighbouring cases split one rule from the next: [0.22, 0.42] has the wrong length, while
    // [0.22, 4.2, 0.78] has the right length but a value above 1. Likewise 5000 is an integer out
    // of range and 2.5 is in range but no integer.
    const Case cases[] = {
        {"{\"skies\": ", "render.json: not valid JSON"},
        {"[1, 2]", "render.json: expected an object"},
        {replaced("\"zenith\": [0.22, 0.42, 0.78], ", ""), "render.json: skies.sky/menu.zenith: missing"},
        {replaced("\"zenith\": [0.22, 0.42, 0.78]", "\"zenith\": [0.22, 0.42]"),
         "skies.sky/menu.zenith: expected 3 numbers"},
        {replaced("\"zenith\": [0.22, 0.42, 0.78]", "\"zenith\": [0.22, 4.2, 0.78]"),
         "skies.sky/menu.zenith: each must be from 0 to 1"},
        {replaced("\"sunDirection\": [0.45, 0.55, -0.7]", "\"sunDirection\": [0, 0, 0]"),
         "skies.sky/menu.sunDirection: must not be zero"},
        {replaced("\"fogEndUnits\": 1400", "\"fogEndUnits\": 10"),
         "skies.sky/menu.fogEndUnits: must be beyond fogStartUnits"},
        {replaced("\"texture\": \"puffs/cumulus\"", "\"texture\": \"\""),
         "clouds.clouds/white.texture: must not be empty"},
        {replaced("\"kind\": \"flash\"", "\"kind\": \"laser\""), "kind: must be one of flash, sparks, smoke, fire"},
        {replaced("\"count\": 5", "\"count\": 5000"), "count: must be from 1 to 256"},
        {replaced("\"count\": 5", "\"count\": 2.5"), "count: expected an integer"},
        {replaced("\"widthUnits\": 0.35", "\"widthUnits\": \"wide\""), "trail.widthUnits: expected a number"},
        {replaced("\"sea\": 40", "\"sea\": -1"), "textureRepeatUnits.sea: must be from"},
        {replaced("\"sky\": \"sky/menu\"", "\"sky\": \"sky/nowhere\""), "defaults.sky: names no entry (sky/nowhere)"},
        {replaced("\"effects\": {", "\"effectz\": {"), "render.json: effects: missing"},
        {replaced("\"Pictures/Icons/gold.png\"", "7"), "render.json: inlineSprites[0]: expected a picture path"},
    };
    RenderContent content;
    std::string error;
    // The same object then takes every broken text in turn, so anything a refused parse leaves
    // behind also shows in the cases after it.
    ASSERT_TRUE(content.Parse(good, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Without this, a message left from the case before could satisfy the search below.
        error.clear();
        EXPECT_FALSE(content.Parse(c.text, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A parse that wrote fields as it read them would fail here: the sky/nowhere case, for
        // one, would leave that name as the default.
        EXPECT_EQ(content.defaultSky, "sky/menu");
        EXPECT_TRUE(content.skies.count("sky/night_ocean"));
        EXPECT_EQ(content.Effect("fire").kind, EffectDefinition::Kind::Fire);
    }
}

TEST(RenderContent, SaysTheFileIsMissingFromTheContentFolder) {
    TempContentRoot root;
    RenderContent content;
    std::string error;
    EXPECT_FALSE(content.Load(error));
    EXPECT_EQ(error, "render.json: file is missing");
}

TEST(RenderContent, DrawsUnknownNamesAsTheDefaultsAndReportsEachOnce) {
    RenderContent content;
    std::string error;
    ASSERT_TRUE(content.Parse(ReadContent("render.json"), error)) << error;
    // Starts after the parse, so the lines counted below come from the lookups alone.
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        // Comparing addresses shows that the very entry of the default is returned, not another
        // one with equal values.
        EXPECT_EQ(&content.Sky("sky/unheard_of"), &content.Sky(content.defaultSky));
        // An empty name also gets the default but must log nothing, or the count of three below
        // would not hold.
        EXPECT_EQ(&content.Sky(""), &content.Sky(content.defaultSky));
        EXPECT_EQ(&content.Cloud("clouds/unheard_of"), &content.Cloud(content.defaultCloud));
        EXPECT_EQ(&content.Effect("unheard_of_effect"), &content.Effect(content.defaultEffect));
    }
    // Three rounds look up three unknown names, nine lookups in all, yet only three lines may
    // appear. A wrong count stops the test here.
    ASSERT_EQ(log.Lines().size(), 3u);
    for (const char* name : {"sky/unheard_of", "clouds/unheard_of", "unheard_of_effect"}) {
        const bool named = std::any_of(log.Lines().begin(), log.Lines().end(), [&](const LogCapture::Line& line) {
            return line.text.find(name) != std::string::npos;
        });
        EXPECT_TRUE(named) << name;
    }
}

}  // namespace
}  // namespace sky::test
