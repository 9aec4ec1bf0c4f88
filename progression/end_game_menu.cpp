/*
 * Turns a battle's counters into experience, levels, money, gold and boxes, and plays them out in
 * the window. Activate computes the experience and starts AnimatePanel, which credits and saves it
 * before its first wait, then reveals the figures and starts BoxesEndGame. The rest is paid by
 * PayRewards, reached from BoxesEndGame or, without the animation, from PayDueRewards. The
 * optional rewardsDueFor links them: it is set once the experience is saved and cleared by the
 * first payment, so a battle pays once.
 */
#include "progression/end_game_menu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meta/localization.h"
#include "online/game_services.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/random.h"
#include "platform/saturating.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

void ItemGUI::PushInfo(const std::string& _count) {
    if (count) count->SetText(_count);
    if (myAnim) myAnim->Play("Item_Scale");
}

void EndGameMenu::Start() {
    // Present in the scene at load: centre the window and hide it until a
    // battle ends.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

namespace {

// A battle counter is a count: one that is not a finite number of at least 0
// (it cannot come from a battle) counts as 0, so no formula below turns it
// into a negative payout or a NaN.
float Counter(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }

// The experience a level needs, wide enough for any level held in memory.
long long LevelCost(int level) { return static_cast<long long>(level) * 100; }

}  // namespace

void EndGameMenu::Activate(float _kill, float _dmgD, float _sCount, float _hCount) {
    // Nothing is due until AnimatePanel has credited this battle's experience.
    payout = Payout{};
    rewardsDueFor.reset();
    _kill = Counter(_kill);
    _dmgD = Counter(_dmgD);
    _sCount = Counter(_sCount);
    _hCount = Counter(_hCount);
    // Without a shot the ratios have no value: they count as 0.
    const float perShot = _sCount > 0.0f ? _dmgD / _sCount : 0.0f;
    const float hitRatio = _sCount > 0.0f ? _hCount / _sCount : 0.0f;
    koeffecient = std::clamp(perShot, 0.1f, 10.0f);
    killCount = _kill;
    // Example: 4 kills, 300 damage, 60 shots and 30 hits give a coefficient of 300 / 60 = 5 and a
    // hit ratio of 0.5, so 0.5 x (5 x 50 x 4) = 500. Without a kill or a hit the result is 0.
    const float exp = hitRatio * ((koeffecient * 50.0f) * _kill);
    Debug::Logf("koeffecient{} expAdd: {} shootCount = {}\n HitCount = {}", koeffecient, exp, _sCount, _hCount);
    StartSequence(AnimatePanel(exp, _kill, hitRatio * 100.0f));
    if (Game_Services::init) Game_Services::init->PostScore(TruncateToInt(_kill));
}

Sequence EndGameMenu::AnimatePanel(float _exp, float _kC, float _accu) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData || gui->myPlayers.empty()) co_return;
    // A selection outside the list falls to the nearest pilot; the list is not empty here, so the
    // upper bound is at least 0.
    const int selected = std::clamp(gui->myData->playerSelected, 0, static_cast<int>(gui->myPlayers.size()) - 1);
    PlayerData& pilot = *gui->myPlayers[static_cast<size_t>(selected)];
    // Kept because the loop below overwrites both, and the bar has to start from the old fraction.
    const int oldExp = pilot.playerExpirience;
    const int oldLevel = pilot.playerLevel;

    // A huge battle (or a huge balance) stops at the largest int: nothing
    // here wraps into a negative balance that would then be saved.
    pilot.playerExpirience = SaturatingAdd(pilot.playerExpirience, TruncateToInt(_exp));
    int levelsGained = 0;
    // Leaving level L costs L x 100; the rest is carried into the next level.
    // The top level keeps what it earns.
    while (pilot.playerLevel >= 1 && pilot.playerLevel < kMaxPlayerLevel &&
           pilot.playerExpirience >= pilot.playerLevel * 100) {
        // Example, with the top level further up: level 9 with 2050 experience pays 900 and gains
        // 9 / 10 + 1 = 1 point, then level 10 pays 1000 and gains 2. It ends at level 11 with 150
        // left, short of 1100. The cost must be taken before the level goes up.
        pilot.playerExpirience -= pilot.playerLevel * 100;
        pilot.playerFreePoints = SaturatingAdd(pilot.playerFreePoints, pilot.playerLevel / 10 + 1);
        if (gui->playerDot) gui->playerDot->SetActive(true);
        pilot.playerLevel += 1;
        // The border changes every five levels and stays at index 6 from level 30 on.
        if (playerAvaBorder) playerAvaBorder->sprite = gui->getPlayerLevelIconByID(std::min(pilot.playerLevel / 5, 6));
        levelsGained += 1;
    }
    payout.experience = _exp;
    payout.levelsGained = levelsGained;
    gui->SavePlayers(0);
    // From here the money, gold and boxes are owed. A value of 0 stays set but pays nothing, as
    // PayRewards asks for more than 0.
    rewardsDueFor = std::max(_exp, 0.0f);

    // The filled part of the bar: 150 left at level 11 is 150 / 1100, about 0.14. The floor of 1
    // keeps a level of 0 from dividing by zero.
    const float newFraction =
        static_cast<float>(pilot.playerExpirience) / static_cast<float>(LevelCost(std::max(pilot.playerLevel, 1)));
    const float oldFraction = static_cast<float>(oldExp) / static_cast<float>(LevelCost(std::max(oldLevel, 1)));
    StartSequence(LineMove(levelsGained, newFraction, oldFraction, pilot.playerExpirience));

    if (playerAvatar) playerAvatar->sprite = gui->getPlayerAvatarByID(pilot.playerAvatar);
    if (playerAvaBorder) playerAvaBorder->sprite = gui->getCurrentPlayerIcon();
    shownName = pilot.playerName;
    shownLevel = pilot.playerLevel;
    WritePilotLine();
    if (playerExpName)
        playerExpName->SetText(std::to_string(pilot.playerExpirience) + " / " +
                               std::to_string(LevelCost(pilot.playerLevel)));

    if (myEnemyes.size() > 0 && myEnemyes[0]) myEnemyes[0]->PushInfo(FormatNumber(_kC, "0"));
    co_await Wait(0.3f);
    // More hits than shots would show above 100%; only the shown figure is limited here.
    _accu = std::clamp(_accu, 0.0f, 100.0f);
    if (myEnemyes.size() > 1 && myEnemyes[1]) myEnemyes[1]->PushInfo(FormatNumber(_accu, "0") + "%");
    co_await Wait(0.3f);
    _exp = std::clamp(_exp, 0.0f, std::numeric_limits<float>::max());
    if (myEnemyes.size() > 2 && myEnemyes[2]) myEnemyes[2]->PushInfo(FormatNumber(_exp, "0") + "xp.");
    co_await Wait(0.3f);
    StartSequence(BoxesEndGame(_exp));
}

// Fills the bar once for each level gained, one second each, then up to the remaining fraction.
// Two levels and 0.25 left take 1 + 1 + 0.25 seconds, and the experience number counts over the
// same 2.25. That count lasts at least one second, so a small gain stays readable.
Sequence EndGameMenu::LineMove(int count, float ostatok, float expStart, int expOst) {
    Debug::Logf("Count: {} / Ostatok: {} \n Exp Start: {} / ExpOst: {}", count, ostatok, expStart, expOst);
    if (playerLevelImg) playerLevelImg->SetValue(expStart);
    Tweens::To([this] { return fakeExp; }, [this](float value) { fakeExp = value; }, static_cast<float>(expOst),
               std::max(static_cast<float>(count) + ostatok, 1.0f))
        .SetLink(node())
        .OnUpdate([this] { UpdateUI(); });
    Slider* bar = playerLevelImg;
    auto barTo = [bar, this](float value, float durationSec) {
        if (!bar) return;
        Tweens::To([bar] { return bar->Value(); }, [bar](float v) { bar->SetValue(v); }, value, durationSec)
            .SetLink(node());
    };
    for (int i = 0; count > i; ++i) {
        barTo(1.0f, 1.0f);
        co_await Wait(1.0f);
        // Emptied so that the next level fills from the left again.
        if (bar) bar->SetValue(0.0f);
    }
    barTo(ostatok, ostatok);
}

// Uses the remembered name and level, so a language change rewrites the line without reading the
// pilot; a negative level means there is nothing to write.
void EndGameMenu::WritePilotLine() {
    if (playerName && shownLevel >= 0)
        playerName->SetText(shownName + " " + Localization::getLocalizedString("level") + " - " +
                            std::to_string(shownLevel));
}

void EndGameMenu::RefreshTexts() { WritePilotLine(); }

void EndGameMenu::UpdateUI() {
    FlyGUI* gui = FlyGUI::init;
    if (!playerExpName || !gui || gui->myPlayers.empty()) return;
    const int level = gui->myPlayers.front()->playerLevel;
    playerExpName->SetText(FormatNumber(fakeExp, "0") + " / " +
                           FormatNumber(static_cast<double>(LevelCost(level)), "0"));
}

// Returns the amounts in the order of the myRewards figures: money, gold, small, medium, large
// boxes. A large box needs more experience than a medium one, so the list has no holes. Empty when
// nothing was paid.
std::vector<int> EndGameMenu::PayRewards(float _exp) {
    // Cleared before anything is paid, so a later BoxesEndGame or PayDueRewards finds nothing due.
    rewardsDueFor.reset();
    std::vector<int> rewards;
    FlyGUI* gui = FlyGUI::init;
    // Written as a negation so that a NaN is turned away too.
    if (!(_exp > 0.0f) || !gui || !gui->myData) return rewards;
    Game_Data& data = *gui->myData;

    const int moneyFactor = Random::Range(100, 200);
    // With 4 kills and a factor of 150 the draw lies between 100 and 600.
    const int m = TruncateToInt(Random::Range(100.0f, killCount * static_cast<float>(moneyFactor)));
    rewards.push_back(m);
    data.money = SaturatingAdd(data.money, m);
    Debug::Logf("Add Money: {}", m);

    const float goldFactor = Random::Range(0.0f, 1.0f);
    const int g = TruncateToInt(Random::Range(1.0f, killCount * goldFactor));
    rewards.push_back(g);
    data.gold = SaturatingAdd(data.gold, g);
    Debug::Logf("Add Gold: {}", g);

    // The upper end grows by one per 500 experience: 1500 draws between 1 and 3. The clamp keeps
    // it from 1 to 5.
    const int s = std::clamp(TruncateToInt(Random::Range(1.0f, _exp * 0.002f)), 1, 5);
    rewards.push_back(s);
    data.myBoxes[0] = SaturatingAdd(data.myBoxes[0], s);
    Debug::Logf("Add Small Bosex: {}", s);
    if (gui->warehouseDot) gui->warehouseDot->SetActive(true);
    if (_exp >= 2000.0f) {
        // At 2000 experience the product is only 0.4, and the clamp lifts the result to one box;
        // an upper end of 3 takes 15000.
        const int d = std::clamp(TruncateToInt(Random::Range(1.0f, _exp * 0.0002f)), 1, 3);
        rewards.push_back(d);
        data.myBoxes[1] = SaturatingAdd(data.myBoxes[1], d);
        Debug::Logf("Add Med Bosex: {}", d);
    }
    if (_exp >= 10000.0f) {
        const int b = std::clamp(TruncateToInt(Random::Range(1.0f, _exp * 0.00002f)), 1, 2);
        rewards.push_back(b);
        data.myBoxes[2] = SaturatingAdd(data.myBoxes[2], b);
        Debug::Logf("Add Big Bosex: {}", b);
    }
    payout.money = m;
    payout.gold = g;
    // Entries 0 and 1 are money and gold, so entry 2 goes to boxes[0], the small ones.
    for (size_t i = 2; i < rewards.size(); ++i) payout.boxes[i - 2] = rewards[i];
    gui->SaveGameData();

    return rewards;
}

void EndGameMenu::PayDueRewards() {
    // The amount is passed by value, so clearing rewardsDueFor inside PayRewards does not touch
    // it.
    if (rewardsDueFor) PayRewards(*rewardsDueFor);
}

Sequence EndGameMenu::BoxesEndGame(float _exp) {
    Debug::Logf("Kill Count: {} / Expirience: {}", killCount, _exp);
    if (!rewardsDueFor) co_return;  // paid already, when the window was left early
    const std::vector<int> rewards = PayRewards(_exp);
    if (rewards.empty()) co_return;

    // All figures are hidden first, so one whose box was not won this time stays out of sight.
    for (ItemGUI* figure : myRewards)
        if (figure) figure->node().SetActive(false);
    for (size_t i = 0; i < rewards.size(); ++i) {
        // A reward without a figure is skipped on screen only; PayRewards has already credited and
        // saved it.
        if (rewards[i] >= 0 && i < myRewards.size() && myRewards[i]) {
            myRewards[i]->node().SetActive(true);
            myRewards[i]->PushInfo(std::to_string(rewards[i]));
        }
        co_await Wait(0.3f);
    }
}

}  // namespace sky
