// The battle HUD: the pilot's health, the kills, the reload ring, the shells,
// the fire, reload and scope controls, the aiming stick and pad, and the
// pause with its panel.
#include "battle/player_fly_controller.h"
#include "platform/touch_controls.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

// Loads the layout under `canvas`, stores the parts in `gui` by their paths, then attaches the
// listeners. False means the layout did not load or a lookup failed; `gui` may by then be partly
// filled.
bool BuildBattleHud(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("battle_hud.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    gui.gameMenu = bind.At("gameMenu");
    gui.myHpImage = bind.Get<Slider>("gameMenu/myHpImage", "slider");
    gui.myHpAmount = bind.Get<Label>("gameMenu/myHpAmount", "label");
    gui.enemyCount = bind.Get<Label>("gameMenu/enemyCount", "label");
    gui.reloadingGUI = bind.At("gameMenu/reloadingGUI");
    gui.myReloadImg = bind.Get<Image>("gameMenu/reloadingGUI/myReloadImg", "image");
    gui.myReloadCount = bind.Get<Label>("gameMenu/reloadingGUI/myReloadCount", "label");
    gui.myShootCount = bind.Get<Label>("gameMenu/myShootCount", "label");
    gui.myJoistic = bind.Get<Joystick>("gameMenu/myJoistic", "joystick");
    gui.myTouchPad = bind.Get<Touchpad>("gameMenu/myTouchPad", "touchpad");

    // The gun fires while the control is held.
    if (Node* fire = bind.At("gameMenu/fireBtn")) {
        // Firing needs both the press and the release, so this control listens to pointer events
        // and not to a click.
        auto& trigger = fire->AddComponent<PointerEvents>();
        trigger.onPointerDown.AddListener([] {
            // The controller is looked up at each press and not captured, so the HUD can be built
            // before the player exists.
            if (PlayerFly_Controller::init) PlayerFly_Controller::init->StartShoot();
        });
        trigger.onPointerUp.AddListener([] {
            if (PlayerFly_Controller::init) PlayerFly_Controller::init->EndShoot();
        });
    }
    // Tested for null because the lookups are not judged until bind.ok() further down.
    if (Button* reload = bind.Get<Button>("gameMenu/reloadBtn", "button"))
        reload->onClick.AddListener([] {
            if (PlayerFly_Controller::init) PlayerFly_Controller::init->StartReloading();
        });
    if (Button* scope = bind.Get<Button>("gameMenu/scopeBtn", "button"))
        scope->onClick.AddListener([] {
            if (PlayerFly_Controller::init) PlayerFly_Controller::init->Scoping();
        });

    Node* pausePanel = bind.At("gameMenu/pausePanel");
    Button* resume = bind.Get<Button>("gameMenu/pausePanel/resumeBtn", "button");
    Button* pause = bind.Get<Button>("gameMenu/pauseBtn", "button");
    // Past this line the three pointers are used without a test, so the check must stay ahead of
    // the listeners.
    if (!bind.ok()) return false;
    // Captures the panel's pointer, so the panel must live as long as the button's listener.
    resume->onClick.AddListener([pausePanel] {
        if (FlyGUI::init) FlyGUI::init->DOPause(false);
        pausePanel->SetActive(false);
    });
    pause->onClick.AddListener([pausePanel] {
        if (FlyGUI::init) FlyGUI::init->DOPause(true);
        pausePanel->SetActive(true);
    });
    return true;
}

}  // namespace sky
