// Player_SetupConroller: the pilot window. It shows the pilot's level,
// experience and free skill points, spends free points on the seven skills
// (one point raises a skill by one percent, never past 100), and edits the
// public nickname and avatar of the online profile through Game_Services.
//
// Opening it refreshes everything and levels the pilot up first when the
// stored record holds the experience a level needs (entering level L pays
// L / 10 + 1 points, counted on the new level); every refresh saves the
// pilot, and so does every point spent. The skills take effect when the next
// battle starts.
//
// The nickname and the avatar live only in the online profile: while the
// game is not connected both edits do nothing (no callback runs), and the
// pilot record's own name and avatar never change here. The account name is
// this installation's credential, so the window never shows it and never
// submits it as a nickname: without a nickname it shows the pilot's name.
//
// States: hidden (the first frame centres and hides it) and shown, only
// through ActivateWin. The avatar being paged is forgotten when it is shown
// again unless SelectAvatar stored it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "shell/records.h"

namespace sky {

class Animation;
class Image;
class Label;
class Slider;
class TextInput;

class Player_SetupConroller : public Component, public LocalizedTexts {
public:
    Image* playerLevelImg = nullptr;        // the avatar being chosen (not a level icon)
    Slider* playerExpirienceImg = nullptr;  // progress within the level, 0 to 1
    Label* playerLevelTmp = nullptr;
    Label* playerInformationTmp = nullptr;  // the free points line
    Label* playerExpirienceTmp = nullptr;   // "experience / needed"
    std::vector<Label*> skillTexts;         // by skill index
    Label* playerNameTmp = nullptr;
    TextInput* tmpInput = nullptr;
    std::vector<Node*> addBtns;            // the add-a-point control of each skill
    std::vector<Animation*> myAnims;       // each skill's "GUI_Item_SuccesfulBuy" and "GUI_Item_ErrorBuy"
    int curAvatar = 0;                     // the avatar index shown
    std::shared_ptr<PlayerData> myPLData;  // the live pilot record, shared with the main controller

    void ActivateWin(bool value);
    void UpdateSkill(int _id);
    void UpdateName(const std::string& _name);
    void ChangeAvatar(int dir);
    void SelectAvatar();
    void ShowAvatar();
    void UpdateInfo();
    // The free points line and the skill lines, once the window has been
    // filled, in the current language and from the record as it is now (as
    // an opening of the window would write them).
    void RefreshTexts() override;

protected:
    void Awake() override;
    void Start() override;

private:
    void ShowName(const std::string& nick);
    std::string SkillLine(int index) const;
    std::string FreePointsLine() const;
    void HideAddControls();
    void WriteSkillTexts();
    bool infoShown = false;  // UpdateInfo has written the lines
    // Dropped with the window, so a nickname answer that arrives after it
    // went writes into nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace sky
