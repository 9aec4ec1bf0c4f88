/*
 * Turns key, button and aim events into presses and taps on the scene's own controls. Controls are
 * looked up by path when needed, so no node pointer is kept between events, and a tap on a control
 * that is not there does nothing. AdTakesInput runs first in OnAction and also once a frame
 * through OnFrame, so an ad that appears between two events still ends a held fire press. What is
 * remembered between events is firePressed, which pairs an accepted press with its release.
 */
#include "app/desktop_controls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "platform/ad_network.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

constexpr const char* kFire = "Canvas/gameMenu/fireBtn";
constexpr const char* kReload = "Canvas/gameMenu/reloadBtn";
constexpr const char* kScope = "Canvas/gameMenu/scopeBtn";
constexpr const char* kPause = "Canvas/gameMenu/pauseBtn";
constexpr const char* kPausePanel = "Canvas/gameMenu/pausePanel";
constexpr const char* kResume = "Canvas/gameMenu/pausePanel/resumeBtn";
constexpr const char* kPlay = "Canvas/mainMenu/gameBtn";
constexpr const char* kToMenu = "Canvas/endGameWindow/menuBtn";

bool IsBackName(const std::string& name) { return name == "closeBtn" || name == "backBtn" || name == "exitBtn"; }

// Visits a parent before its children and overwrites `topmost` at each match, so the last match in
// tree order wins. A hidden node ends the walk for everything under it. With no match `topmost`
// stays as it was, which lets the caller carry it from canvas to canvas.
void FindBackButtons(Node& node, Button*& topmost) {
    if (!node.activeSelf()) return;
    if (IsBackName(node.name))
        if (auto* button = node.GetComponent<Button>(); button && button->IsInteractable()) topmost = button;
    for (const auto& child : node.children()) FindBackButtons(*child, topmost);
}

}  // namespace

Button* TopmostBackButton(World& world) {
    std::vector<Canvas*> canvases;
    world.Root().GetComponentsInChildren<Canvas>(canvases, /*includeInactive=*/false);
    // Screen canvases at the top of their trees; a canvas inside another is
    // part of that one's tree.
    std::erase_if(canvases, [](Canvas* canvas) {
        for (Node* n = canvas->node().parent(); n; n = n->parent())
            if (n->GetComponent<Canvas>()) return true;
        return !canvas->IsActiveAndEnabled();
    });
    // Stable, so canvases of equal order stay in tree order: orders 0, 5, 0 become 0, 0, 5, and a
    // back button on the last one wins over the others.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    Button* topmost = nullptr;
    for (Canvas* canvas : canvases) FindBackButtons(canvas->node(), topmost);
    return topmost;
}

Json ControlRects(World& world, glm::ivec2 windowPt, glm::ivec2 drawablePx) {
    static constexpr const char* kControls[] = {kPlay, kFire, kReload, kScope, kPause, kResume, kToMenu,
                                                "Canvas/gameMenu/myJoistic", "Canvas/gameMenu/myTouchPad",
                                                "Canvas/mainMenu/aeroplaneBtn", "Canvas/aeroplaneWindow/window/gunSlot",
                                                // the first weapon's widget, while it is in the inventory
                                                "Canvas/aeroplaneWindow/window/inventory/viewport/myInventory/item0"};
    // Drawable pixels per window point: 2 for a 1280x720 window drawn at 2560x1440. The max keeps
    // a window of size 0 from dividing by zero.
    const glm::vec2 scale = glm::vec2(drawablePx) / glm::vec2(glm::max(windowPt, glm::ivec2(1)));
    Json rects = Json::object();
    for (const char* path : kControls) {
        Node* node = world.Find(path);
        auto* rect = node ? node->GetComponent<RectTransform>() : nullptr;
        // A control that is not in the scene gets no entry; a hidden one gets an entry with
        // visible false.
        if (!rect) continue;
        const auto [low, high] = rect->WorldBounds();
        // Pixels from the bottom left to points from the top left.
        const float left = low.x / scale.x;
        // The top edge comes from high.y, as y grows upwards in the bounds: with a height of 1440,
        // a scale of 2 and high.y 1260, top is (1440 - 1260) / 2 = 90.
        const float top = (static_cast<float>(drawablePx.y) - high.y) / scale.y;
        rects[node->name] = Json{{"x", std::lround(left)},
                                 {"y", std::lround(top)},
                                 {"w", std::lround((high.x - low.x) / scale.x)},
                                 {"h", std::lround((high.y - low.y) / scale.y)},
                                 {"visible", node->activeInHierarchy()}};
    }
    return rects;
}

DesktopControls::DesktopControls(GameSession& s) : session(s) {}

bool DesktopControls::InBattle() const { return session.Screen() == "battle"; }

// Asked of the scene each time, so a pause made by tapping the button itself counts too.
bool DesktopControls::Paused() const {
    Node* panel = session.world().Find(kPausePanel);
    return panel && panel->activeInHierarchy();
}

bool DesktopControls::TapPath(const char* path) {
    Node* node = session.world().Find(path);
    std::string error;
    return node && Tap(*node, error);
}

bool DesktopControls::AdTakesInput() {
    if (!AdNetwork::Current().OnScreen()) return false;
    // A press held when the ad came has to end here: OnAction drops the key's own release while
    // the ad shows, and a release after the ad finds firePressed false and does nothing.
    if (firePressed) {
        if (Node* fire = session.world().Find(kFire)) {
            std::string error;
            Release(*fire, error);
        }
        firePressed = false;
    }
    if (FlyGUI* gui = FlyGUI::init)
        for (TouchStick* stick : {static_cast<TouchStick*>(gui->myJoistic), static_cast<TouchStick*>(gui->myTouchPad)})
            if (stick) stick->ClearInput();
    return true;
}

bool DesktopControls::AimsOnEmptyView() { return InBattle() && !Paused() && !AdNetwork::Current().OnScreen(); }

void DesktopControls::OnAim(std::optional<glm::vec2> axes) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || AdTakesInput()) return;
    for (TouchStick* stick : {static_cast<TouchStick*>(gui->myJoistic), static_cast<TouchStick*>(gui->myTouchPad)}) {
        if (!stick) continue;
        if (axes) stick->SetInput(*axes);
        else stick->ClearInput();
    }
}

void DesktopControls::TogglePause() {
    if (!InBattle()) return;
    TapPath(Paused() ? kResume : kPause);
}

void DesktopControls::Back() {
    if (InBattle()) return TogglePause();
    if (Button* button = TopmostBackButton(session.world())) {
        std::string error;
        Tap(button->node(), error);
    }
}

void DesktopControls::Confirm() {
    const std::string screen = session.Screen();
    if (screen == "battle") {
        if (Paused()) TapPath(kResume);
    } else if (screen == "results") {
        TapPath(kToMenu);
    } else if (screen == "mainMenu" && !TopmostBackButton(session.world())) {
        // Not reached while a window with a back button is open, so that play is not tapped behind
        // it.
        TapPath(kPlay);
    }
}

void DesktopControls::OnAction(InputAction action, bool down) {
    if (AdTakesInput()) {
        if (!down) return;
        if (action == InputAction::Back || action == InputAction::Confirm) {
            AdNetwork& network = AdNetwork::Current();
            if (const AdOnScreen* ad = network.OnScreen(); ad && ad->closable) network.CloseOnScreen();
        } else if (action == InputAction::Screenshot && onScreenshot) {
            onScreenshot();
        } else if (action == InputAction::Fullscreen && onFullscreen) {
            onFullscreen();
        }
        return;
    }
    switch (action) {
        case InputAction::Fire: {
            Node* fire = session.world().Find(kFire);
            if (!fire) return;
            std::string error;
            if (down && !firePressed && AimsOnEmptyView()) {
                // Takes Press's answer, so a refused press owes no release; testing firePressed
                // first keeps a repeated down from pressing twice.
                firePressed = Press(*fire, error);
            } else if (!down && firePressed) {
                // Not bound to AimsOnEmptyView as the press is: a pause may come while the key is
                // held, and the control must still be let go.
                Release(*fire, error);
                firePressed = false;
            }
            break;
        }
        case InputAction::Reload:
            if (down) TapPath(kReload);
            break;
        case InputAction::Scope:
            if (down) TapPath(kScope);
            break;
        case InputAction::Pause:
            if (down) TogglePause();
            break;
        case InputAction::Back:
            if (down) Back();
            break;
        case InputAction::Confirm:
            if (down) Confirm();
            break;
        case InputAction::Screenshot:
            if (down && onScreenshot) onScreenshot();
            break;
        case InputAction::Fullscreen:
            if (down && onFullscreen) onFullscreen();
            break;
    }
}

}  // namespace sky
