// The main menu: the pilot, the balances, the windows' controls with their
// notice dots, the quest badge and the play control. The play and share
// controls run the game's operations named in the layout.
#include "meta/mission_btn_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildMainMenu(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("main_menu.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    gui.mainMenu = bind.At("mainMenu");
    gui.btnPlayerImg = bind.Get<Image>("mainMenu/playerBtn/btnPlayerImg", "image");
    gui.myAvatarLevelIcon = bind.Get<Image>("mainMenu/playerBtn/myAvatarLevelIcon", "image");
    gui.playerDot = bind.At("mainMenu/playerBtn/playerDot");
    gui.moneyTmp = bind.Get<Label>("mainMenu/moneyPanel/moneyTmp", "label");
    gui.goldTmp = bind.Get<Label>("mainMenu/goldPanel/goldTmp", "label");
    gui.aeroplaneDot = bind.At("mainMenu/aeroplaneBtn/aeroplaneDot");
    gui.warehouseDot = bind.At("mainMenu/warehouseBtn/warehouseDot");
    // Clickable once the online account is connected; until then its
    // "offline" caption says why not.
    gui.lbButton = bind.Get<Toggle>("mainMenu/lbButton", "toggle");
    gui.lbOffline = bind.At("mainMenu/lbButton/offline");
    gui.gameBtn = bind.At("mainMenu/gameBtn");

    // The quest control's badge counts the quests ready to be finished.
    Node* quests = bind.At("mainMenu/questBtn");
    Node* badge = bind.At("mainMenu/questBtn/questBadge");
    Label* count = bind.Get<Label>("mainMenu/questBtn/questBadge/countTxt", "label");
    if (!bind.ok()) return false;
    auto& badgeController = quests->AddComponent<Mission_Btn_Controller>();
    badgeController.myAnim = badge;
    badgeController.countTxt = count;
    return true;
}

}  // namespace sky
