// GPS: the facade of the platform's game services (leaderboard,
// achievements, sign-in), and the gold credit of a purchase.
//
// The game services are not connected on this platform: their operations
// do nothing. AddGold (through AddMoney, which despite its name adds gold)
// credits bought gold, saves the game record and refreshes the gold display.
// A credit never takes gold away: an amount of 0 or less is refused with an
// engine diagnostic, and the balance stops at the largest int.
#pragma once

#include <string>

#include "platform/scene.h"

namespace sky {

class GPS : public Component {
public:
    static GPS* init;

    void AddGold(int count);
    void AddMoney(int amount);
    void ReportScore(long long _value);
    void ShowLB();
    void ShowACH();
    void IncreaseAchivement(const std::string& _name);
    void ConnectToGPS();
    void BuyGold(int id);

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace sky
