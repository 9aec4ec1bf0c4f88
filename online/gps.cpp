/*
 * Credits gold to the game record held by the GUI, while the leaderboard, achievement, sign-in and
 * buying calls have empty bodies. AddGold, the operation exposed to the driver, forwards to
 * AddMoney.
 */
#include "online/gps.h"

#include <string>

#include "platform/log.h"
#include "platform/operations.h"
#include "platform/saturating.h"
#include "shell/fly_gui.h"

namespace sky {

GPS* GPS::init = nullptr;

void GPS::Awake() {
    init = this;
    SKY_EXPOSE(GPS, AddGold);
}

void GPS::OnDestroy() {
    if (init == this) init = nullptr;
}

void GPS::AddGold(int count) { AddMoney(count); }

void GPS::AddMoney(int amount) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) return;
    if (amount <= 0) {
        Debug::Diagnostic(LogLevel::Warning,
                          "GPS.AddMoney: a credit of " + std::to_string(amount) + " gold is refused");
        return;
    }
    // The sum saturates because plain signed overflow is undefined; a balance near the largest int
    // stops there instead of turning negative.
    gui->myData->gold = SaturatingAdd(gui->myData->gold, amount);
    gui->SaveGameData();
    gui->UpdateGold();
}

void GPS::ReportScore(long long /*_value*/) {}
void GPS::ShowLB() {}
void GPS::ShowACH() {}
void GPS::IncreaseAchivement(const std::string& /*_name*/) {}
void GPS::ConnectToGPS() {}
void GPS::BuyGold(int /*id*/) {}

}  // namespace sky
