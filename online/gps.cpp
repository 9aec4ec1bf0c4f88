#include "online/gps.h"

#include "platform/operations.h"
#include "shell/fly_gui.h"

namespace sky {

GPS* GPS::init = nullptr;

void GPS::Awake() {
    init = this;
    Expose(*this, "GPS.AddGold", &GPS::AddGold);
}

void GPS::OnDestroy() {
    if (init == this) init = nullptr;
}

void GPS::AddGold(int count) { AddMoney(count); }

void GPS::AddMoney(int amount) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) return;
    gui->myData->gold += amount;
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
