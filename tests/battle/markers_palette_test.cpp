// The markers palettes: the colour-blind one keeps its meaningful pairs apart
// under simulated deuteranopia and protanopia, where the standard one's
// red/green pair does not; and the palette chosen in the settings reaches
// the HP lines already over the enemies, the frames of enemies that fire and
// the damage numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "app/script_driver.h"
#include "battle/dmg_controller.h"
#include "battle/hp_gui.h"
#include "battle/markers_palette.h"
#include "platform/json.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// ---------------------------------------------------------------- colour vision

using Mat3 = std::array<std::array<double, 3>, 3>;

// Machado, Oliveira and Fernandes (2009), severity 1.0, on linear RGB.
constexpr Mat3 kProtanopia{
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Mat3 kDeuteranopia{
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Mat3 kNormalVision{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

using Vec3 = std::array<double, 3>;

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// sRGB (0 to 1) as a viewer with `vision` sees it, in CIELAB (D65).
Vec3 SeenLab(const glm::vec4& srgb, const Mat3& vision) {
    const Vec3 linear{ToLinear(srgb.r), ToLinear(srgb.g), ToLinear(srgb.b)};
    Vec3 seen{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) seen[i] += vision[i][j] * linear[j];
        seen[i] = std::clamp(seen[i], 0.0, 1.0);  // the simulation leaves the gamut a little
    }
    const double x = (0.4124 * seen[0] + 0.3576 * seen[1] + 0.1805 * seen[2]) / 0.95047;
    const double y = 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
    const double z = (0.0193 * seen[0] + 0.1192 * seen[1] + 0.9505 * seen[2]) / 1.08883;
    const auto f = [](double t) {
        constexpr double d = 6.0 / 29.0;
        return t > d * d * d ? std::cbrt(t) : t / (3.0 * d * d) + 4.0 / 29.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// CIE 1976 colour difference of two colours as one viewer sees them.
double SeenDeltaE(const glm::vec4& a, const glm::vec4& b, const Mat3& vision) {
    const Vec3 la = SeenLab(a, vision);
    const Vec3 lb = SeenLab(b, vision);
    return std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) +
                     (la[2] - lb[2]) * (la[2] - lb[2]));
}

// About 2.3 is just noticeable for large patches side by side. A marker is
// a few pixels high, seen for a moment over a moving sky, where a difference
// has to be obvious rather than noticeable: we ask for 40, the difference
// between, say, a mid grey and white.
constexpr double kApartDeltaE = 40.0;

struct Vision {
    const char* name;
    const Mat3* matrix;
};
constexpr Vision kVisions[] = {
    {"normal vision", &kNormalVision}, {"protanopia", &kProtanopia}, {"deuteranopia", &kDeuteranopia}};

struct MeaningfulPair {
    const char* what;
    glm::vec4 MarkerColors::*a;
    glm::vec4 MarkerColors::*b;
};
constexpr MeaningfulPair kPairs[] = {
    {"hit points left / lost", &MarkerColors::hpFill, &MarkerColors::hpLost},
    {"frame holding fire / firing", &MarkerColors::frameIdle, &MarkerColors::frameFiring},
    {"hit points left / firing frame", &MarkerColors::hpFill, &MarkerColors::frameFiring},
    {"hit points left / repair countdown", &MarkerColors::hpFill, &MarkerColors::repair},
    {"damage / critical damage", &MarkerColors::damage, &MarkerColors::damageCritical},
};

TEST(MarkersPaletteTest, TheColourBlindPalettesPairsStayApartUnderDeuteranopiaAndProtanopia) {
    const MarkerColors& colors = MarkerColorsOf(static_cast<int>(MarkersPalette::colorBlind));
    for (const MeaningfulPair& pair : kPairs)
        for (const Vision& vision : kVisions)
            EXPECT_GE(SeenDeltaE(colors.*pair.a, colors.*pair.b, *vision.matrix), kApartDeltaE)
                << pair.what << " under " << vision.name;
}

TEST(MarkersPaletteTest, TheStandardPalettesRedAndGreenMergeUnderDeuteranopia) {
    const MarkerColors& colors = MarkerColorsOf(static_cast<int>(MarkersPalette::standard));
    EXPECT_GE(SeenDeltaE(colors.hpFill, colors.repair, kNormalVision), kApartDeltaE) << "apart for normal vision";
    EXPECT_LT(SeenDeltaE(colors.hpFill, colors.repair, kDeuteranopia), kApartDeltaE)
        << "the measure would not tell the palettes apart";
}

TEST(MarkersPaletteTest, AnIndexOutsideThePalettesIsTheStandardOne) {
    for (int index : {-1, 0, 2, 1000}) EXPECT_EQ(&MarkerColorsOf(index), &kStandardMarkers) << index;
    EXPECT_EQ(&MarkerColorsOf(1), &kColorBlindMarkers);
}

// ---------------------------------------------------------------- in battle

class MarkersPaletteBattleTest : public BattleFixture {
protected:
    static constexpr const char* kToggle = "Canvas/settingsWindow/window/paletteToggle";
    // One line through the script driver, as a player's script would run it.
    void Run(const std::string& line) {
        std::ostringstream out;
        ScriptDriver driver(game(), out);
        ASSERT_TRUE(driver.RunLine(line)) << line << ": " << out.str();
        EXPECT_EQ(out.str().find("error"), std::string::npos) << line << ": " << out.str();
    }
    // The settings window opened over the battle, its toggle tapped, closed.
    void TapPaletteToggle() {
        Run("call Settings_WindowController.Activate true");
        Run(std::string("tap ") + kToggle);
        Run("call Settings_WindowController.Activate false");
    }
    // An enemy whose line shows its bar: hit once.
    Enemy& HitEnemy(const glm::vec3& position) {
        Enemy& enemy = TakeEnemy(100, position);
        enemy.armor = 0.0f;
        enemy.hp = enemy.maxHP = 100.0f;
        enemy.GetDmg(25.0f);
        return enemy;
    }
    static void ExpectLineColors(const HpGUI& line, const MarkerColors& colors, bool firing, const char* when) {
        EXPECT_EQ(line.hpFillImg->color, colors.hpFill) << when;
        EXPECT_EQ(line.hpLostImg->color, colors.hpLost) << when;
        EXPECT_EQ(line.ramkaImg->color, firing ? colors.frameFiring : colors.frameIdle) << when;
    }
    Label& LastDamageNumber() {
        Label* text = nullptr;
        for (const auto& child : gui().node().children())
            if (auto* number = child->GetComponent<Dmg_Controller>(); number && child->activeSelf())
                text = number->myText;
        EXPECT_NE(text, nullptr);
        return *text;
    }
};

TEST_F(MarkersPaletteBattleTest, LinesAlreadyShownTakeTheColourBlindPaletteOnTheNextFrameAndBack) {
    StartHeldBattle();
    Enemy& holding = HitEnemy({0, 20, 60});
    Enemy& firing = HitEnemy({20, 20, 60});
    firing.myHp->Attack(true);
    Frame();
    ASSERT_TRUE(holding.myHp->hpImg->node().activeSelf()) << "the bar is on screen";
    ExpectLineColors(*holding.myHp, kStandardMarkers, false, "before");
    ExpectLineColors(*firing.myHp, kStandardMarkers, true, "before");

    TapPaletteToggle();
    Frame();
    ExpectLineColors(*holding.myHp, kColorBlindMarkers, false, "after the toggle");
    ExpectLineColors(*firing.myHp, kColorBlindMarkers, true, "after the toggle");
    firing.myHp->Attack(false);
    EXPECT_EQ(firing.myHp->ramkaImg->color, kColorBlindMarkers.frameIdle) << "the enemy stops firing";
    Enemy& later = HitEnemy({-20, 20, 60});
    ExpectLineColors(*later.myHp, kColorBlindMarkers, false, "a line taken after the toggle");
    Advance(0.5);
    ExpectLineColors(*holding.myHp, kColorBlindMarkers, false, "half a second of battle later");

    TapPaletteToggle();
    Frame();
    ExpectLineColors(*holding.myHp, kStandardMarkers, false, "toggled back");
    ExpectLineColors(*later.myHp, kStandardMarkers, false, "toggled back");
}

TEST_F(MarkersPaletteBattleTest, ACriticalDamageNumberTakesThePalettesCriticalColour) {
    StartHeldBattle();
    const struct {
        bool colorBlind;
        bool crit;
        glm::vec4 expected;
    } cases[] = {{false, false, kStandardMarkers.damage},
                 {false, true, kStandardMarkers.damageCritical},
                 {true, false, kColorBlindMarkers.damage},
                 {true, true, kColorBlindMarkers.damageCritical}};
    for (const auto& c : cases) {
        Run(std::string("call Settings_WindowController.SetMarkersPalette ") + (c.colorBlind ? "true" : "false"));
        gui().Hit({0, 20, 60}, 12.0f, c.crit);
        const glm::vec4 shown = LastDamageNumber().color;
        EXPECT_EQ(glm::vec3(shown), glm::vec3(c.expected)) << c.colorBlind << c.crit;
        Advance(1.0);  // the number has gone back to its pool
    }
}

TEST_F(MarkersPaletteBattleTest, TheChosenPaletteColoursTheLinesOfTheNextLaunch) {
    Boot();
    Run("call Settings_WindowController.SetMarkersPalette true");
    EXPECT_EQ(Json::parse(Committed("settings"))["markersPalette"], 1) << "saved at once";
    StartHeldBattle();
    Enemy& enemy = HitEnemy({0, 20, 60});
    Frame();
    ExpectLineColors(*enemy.myHp, kColorBlindMarkers, false, "after a restart");
}

}  // namespace
}  // namespace sky::test
