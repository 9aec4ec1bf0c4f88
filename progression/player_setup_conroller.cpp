/*
 * Fills and drives the pilot window from two sources: the shared pilot record, for level,
 * experience, points and skills, and the online profile, for nickname and avatar. ActivateWin
 * comes first, because it picks the record into myPLData and the avatar to start from; without a
 * record, UpdateInfo and UpdateSkill return early. UpdateInfo rewrites the whole window, while
 * UpdateSkill rewrites just the skill line and the points total it changed. Paging works on
 * curAvatar alone until SelectAvatar sends it to the service.
 */
#include "progression/player_setup_conroller.h"

#include <algorithm>
#include <cctype>

#include "meta/localization.h"
#include "online/game_services.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/saturating.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts keep toupper defined for bytes above 127, which may be negative as plain char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

void Player_SetupConroller::Awake() {
    SKY_EXPOSE(Player_SetupConroller, ActivateWin);
    SKY_EXPOSE(Player_SetupConroller, UpdateSkill);
    SKY_EXPOSE(Player_SetupConroller, UpdateName);
    SKY_EXPOSE(Player_SetupConroller, ChangeAvatar);
    SKY_EXPOSE(Player_SetupConroller, SelectAvatar);
}

void Player_SetupConroller::Start() {
    // Present in the scene at load: centre the window and hide it until the
    // menu's pilot control opens it.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void Player_SetupConroller::ActivateWin(bool value) {
    node().SetActive(value);
    // Hiding ends here and leaves myPLData and curAvatar as they were; the next opening sets both
    // again.
    if (!value) return;
    FlyGUI* gui = FlyGUI::init;
    const Game_Services* services = Game_Services::init;
    curAvatar = services ? services->player.avatarID : 0;
    // A profile from elsewhere may name a picture the game lacks: page from
    // the one that shows, so a choice stores what the player saw.
    const int count = gui ? gui->getAvatarCount() : 0;
    // With 5 pictures a stored 9 becomes 4 and -1 becomes 0. With none the clamp is skipped, since
    // its upper bound of -1 would lie below the lower one, which std::clamp does not allow.
    curAvatar = count > 0 ? std::clamp(curAvatar, 0, count - 1) : 0;
    // Cleared first, so an opening that finds no pilots does not go on showing the one from an
    // earlier opening.
    myPLData.reset();
    if (gui && gui->myData && !gui->myPlayers.empty()) {
        // With 3 pilots a selection of 7 gives index 2. The test for an empty list above keeps the
        // upper bound from being -1.
        const int selected = std::clamp(gui->myData->playerSelected, 0, static_cast<int>(gui->myPlayers.size()) - 1);
        myPLData = gui->myPlayers[static_cast<size_t>(selected)];
    }
    UpdateInfo();
    ShowAvatar();
}

void Player_SetupConroller::UpdateInfo() {
    FlyGUI* gui = FlyGUI::init;
    if (!myPLData) return;
    PlayerData& pilot = *myPLData;

    // Levelling comes before the reads below, so the points, level and experience shown are those
    // after it. It stands first in the condition so that it runs even without a gui or a dot to
    // light.
    if (pilot.LevelUp() > 0 && gui && gui->playerDot) gui->playerDot->SetActive(true);

    if (pilot.playerFreePoints <= 0) {
        HideAddControls();
    } else {
        for (size_t i = 0; i < addBtns.size(); ++i) {
            if (!addBtns[i]) continue;
            // Shown first and hidden again at the cap, so a control hidden while there were no
            // points returns once there are some.
            addBtns[i]->SetActive(true);
            if (i < pilot.myStats.size() && pilot.myStats[i] >= kMaxSkillValue) addBtns[i]->SetActive(false);
        }
    }

    const Game_Services* services = Game_Services::init;
    ShowName(services ? services->player.plNick : std::string());
    WriteSkillTexts();
    // Level 3 needs 300, so 150 experience gives a bar of 0.5 and the text "150 / 300". The floor
    // of 1 keeps the divisor at 100 or more for a level of 0.
    const int needed = std::max(pilot.playerLevel, 1) * 100;
    if (playerLevelTmp) playerLevelTmp->SetText(std::to_string(pilot.playerLevel));
    if (playerExpirienceImg)
        playerExpirienceImg->SetValue(static_cast<float>(pilot.playerExpirience) / static_cast<float>(needed));
    if (playerExpirienceTmp)
        playerExpirienceTmp->SetText(std::to_string(pilot.playerExpirience) + " / " + std::to_string(needed));
    if (gui) gui->SavePlayers(0);
}

void Player_SetupConroller::WriteSkillTexts() {
    // From now on RefreshTexts may rewrite these lines; before the first fill it leaves them
    // alone.
    infoShown = true;
    if (playerInformationTmp) playerInformationTmp->SetText(FreePointsLine());
    for (size_t i = 0; i < skillTexts.size(); ++i)
        if (skillTexts[i]) skillTexts[i]->SetText(SkillLine(static_cast<int>(i)));
}

void Player_SetupConroller::RefreshTexts() {
    if (infoShown && myPLData) WriteSkillTexts();
}

void Player_SetupConroller::UpdateSkill(int _id) {
    if (!myPLData || _id < 0 || _id >= static_cast<int>(myPLData->myStats.size())) return;
    PlayerData& pilot = *myPLData;
    const auto index = static_cast<size_t>(_id);
    Animation* anim = index < myAnims.size() ? myAnims[index] : nullptr;
    // Tested before the cap, so without points even a full skill plays the error animation.
    // Spending the last point leaves the add controls visible; it is the next press that hides
    // them here.
    if (pilot.playerFreePoints <= 0) {
        if (anim) anim->Play("GUI_Item_ErrorBuy");
        HideAddControls();
        return;
    }
    if (pilot.myStats[index] >= kMaxSkillValue) {
        if (index < addBtns.size() && addBtns[index]) addBtns[index]->SetActive(false);
        return;
    }
    if (anim) anim->Play("GUI_Item_SuccesfulBuy");
    // Both halves change before the save below: a skill at 41 with 3 free points is saved as 42
    // with 2.
    pilot.myStats[index] += 1;
    pilot.playerFreePoints -= 1;
    if (FlyGUI* gui = FlyGUI::init; gui && gui->myData) gui->SavePlayers(gui->myData->playerSelected);
    if (index < skillTexts.size() && skillTexts[index]) skillTexts[index]->SetText(SkillLine(_id));
    if (playerInformationTmp) playerInformationTmp->SetText(FreePointsLine());
}

void Player_SetupConroller::UpdateName(const std::string& _name) {
    Game_Services* services = Game_Services::init;
    if (!services) return;
    // The nickname is public: the account name, which is the credential,
    // never becomes one.
    if (!services->player.plID.empty() && SameIgnoringCase(_name, services->player.plID)) {
        Debug::LogError("Nick refused: it is the account name");
        return;
    }
    // Holds no ownership, so it expires with the window; the callback tests it before touching
    // this.
    std::weak_ptr<bool> window = alive;
    services->UpdateNick(
        [this, window](const std::string& nick) {
            if (window.expired()) return;
            ShowName(nick);
        },
        _name);
}

void Player_SetupConroller::ChangeAvatar(int dir) {
    const int count = FlyGUI::init ? FlyGUI::init->getAvatarCount() : 0;
    // Steps past an end wrap to the other end: with 4 pictures, +1 from 3 gives 0 and -1 from 0
    // gives 3. The overshoot is not carried over, so +3 from 2 also gives 0.
    curAvatar += dir;
    if (curAvatar < 0) curAvatar = count - 1;
    if (curAvatar > count - 1) curAvatar = 0;
    if (curAvatar < 0) curAvatar = 0;  // no pictures at all
    ShowAvatar();
}

void Player_SetupConroller::SelectAvatar() {
    if (Game_Services* services = Game_Services::init) services->UpdateAvatar([](bool) {}, curAvatar);
}

void Player_SetupConroller::ShowAvatar() {
    if (playerLevelImg && FlyGUI::init) playerLevelImg->sprite = FlyGUI::init->getPlayerAvatarByID(curAvatar);
}

void Player_SetupConroller::ShowName(const std::string& nick) {
    std::string shown = nick;
    if (shown.empty() && myPLData) shown = myPLData->playerName;
    if (playerNameTmp) playerNameTmp->SetText(shown);
    // Written without notifying, so filling the field from code does not count as the player
    // editing it.
    if (tmpInput) tmpInput->SetTextWithoutNotify(shown);
}

std::string Player_SetupConroller::SkillLine(int index) const {
    // A missing record or an index past the stats reads as 0, so a label without a stat still gets
    // a line.
    const int value = myPLData && index >= 0 && index < static_cast<int>(myPLData->myStats.size())
                          ? myPLData->myStats[static_cast<size_t>(index)]
                          : 0;
    return Localization::getLocalizedString("skill_" + std::to_string(index)) + " - " + std::to_string(value) + "%";
}

std::string Player_SetupConroller::FreePointsLine() const {
    return Localization::getLocalizedString("freepoints") + ": " +
           std::to_string(myPLData ? myPLData->playerFreePoints : 0);
}

void Player_SetupConroller::HideAddControls() {
    for (Node* control : addBtns)
        if (control) control->SetActive(false);
}

}  // namespace sky
