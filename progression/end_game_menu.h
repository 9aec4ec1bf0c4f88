// EndGameMenu: the results window, opened once per battle when the player's
// aircraft is destroyed. It turns the battle's counters into experience,
// levels, free skill points, money, gold and boxes, shows them with a short
// staged animation and posts the kill count.
//
// Three sequences run on the window when it opens: the panel sequence pays
// and saves experience, levels and points at once, then shows kills,
// accuracy and experience 0.3 s apart and starts the reward sequence, which
// pays and saves money, gold and boxes and shows each 0.3 s apart; beside
// them the level bar fills once per level gained and then to the new
// fraction. Hiding the window stops them where they stand; the rewards of a
// battle whose window is left before the reward sequence paid them are paid
// then (PayDueRewards), so every battle pays exactly once, however soon the
// player taps on.
//
// A battle without a shot counts 0 % accuracy and 0 experience (the ratios
// would divide by zero).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "meta/localization_labels.h"
#include "platform/scene.h"

namespace sky {

class Animation;
class Image;
class Label;
class Slider;

// One figure of the results with its pop animation.
class ItemGUI : public Component {
public:
    Label* count = nullptr;
    Animation* myAnim = nullptr;  // holds "Item_Scale"

    void PushInfo(const std::string& _count);
};

class EndGameMenu : public Component, public LocalizedTexts {
public:
    std::vector<ItemGUI*> myEnemyes;  // [0] kills, [1] accuracy, [2] experience
    std::vector<ItemGUI*> myRewards;  // [0] money, [1] gold, [2] small, [3] medium, [4] big boxes
    Label* playerName = nullptr;
    Label* playerExpName = nullptr;
    Slider* playerLevelImg = nullptr;  // progress within the level, 0 to 1
    Image* playerAvatar = nullptr;
    Image* playerAvaBorder = nullptr;
    float killCount = 0.0f;
    float koeffecient = 0.0f;  // damage per shot, clamped to [0.1, 10]
    float fakeExp = 0.0f;      // the experience figure as displayed; kept from battle to battle

    // What the last battle paid (for the bot's summary and tests).
    struct Payout {
        float experience = 0.0f;
        int money = 0;
        int gold = 0;
        int boxes[3] = {0, 0, 0};
        int levelsGained = 0;
    };
    const Payout& LastPayout() const { return payout; }

    void Activate(float _kill, float _dmgD, float _sCount, float _hCount);
    // Pays and saves the money, gold and boxes of the battle shown if the
    // reward sequence has not paid them yet (the window is being left
    // early); nothing otherwise. The main controller calls it before it
    // hides the window.
    void PayDueRewards();
    // The pilot's line ("name level - N") of the battle shown, in the
    // current language.
    void RefreshTexts() override;

protected:
    void Start() override;

private:
    Sequence AnimatePanel(float _exp, float _kC, float _accu);
    Sequence LineMove(int count, float ostatok, float expStart, int expOst);
    Sequence BoxesEndGame(float _exp);
    // Pays the rewards of `_exp` into the game record and saves it; the
    // amounts in the order money, gold, small, medium, big boxes (empty when
    // `_exp` earns none). Runs at most once per battle.
    std::vector<int> PayRewards(float _exp);
    void UpdateUI();
    void WritePilotLine();

    Payout payout;
    std::string shownName;  // the pilot line's name and level; shownLevel -1 before the first
    int shownLevel = -1;
    // The experience whose rewards are still to be paid: set when the panel
    // has paid the experience, cleared when the rewards are paid.
    std::optional<float> rewardsDueFor;
};

}  // namespace sky
