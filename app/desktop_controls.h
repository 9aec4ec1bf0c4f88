// The desktop's keys, buttons and aiming axes, worked on the game's own
// controls: the same controls a player touches and the bot uses, found by
// their paths in the scene, so the game cannot tell a key from a tap.
//
//   Fire       hold / let go Canvas/gameMenu/fireBtn (in battle, not paused)
//   Reload     tap reloadBtn          Scope   tap scopeBtn
//   Pause      in battle: tap pauseBtn, or resumeBtn while paused
//   Back       in battle: as Pause; elsewhere tap the topmost shown,
//              interactable button named closeBtn, backBtn or exitBtn (the
//              way out of a window); nothing when there is none, as in the
//              main menu. Back never quits the game.
//   Confirm    main menu (no window open): play; results: back to the
//              menu; paused: resume
//   aiming     both aiming controls (myJoistic, myTouchPad) take the axes
//              while a device aims, and go back to their pointers after
//   Screenshot, Fullscreen: the window's, through the functions set below.
// The empty view aims in battle while not paused.
// While an ad is on screen the game under it takes nothing: a fire press
// held is let go, aiming is handed back, Back and Confirm close the ad once
// its close control shows; Screenshot and Fullscreen still work.
//
// Threading: main loop only.
#pragma once

#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "platform/json.h"
#include "platform/sdl/input.h"

namespace sky {

class Button;
class GameSession;
class World;

class DesktopControls : public InputSink {
public:
    explicit DesktopControls(GameSession& session);

    void OnAction(InputAction action, bool down) override;
    void OnAim(std::optional<glm::vec2> axes) override;
    bool AimsOnEmptyView() override;
    void OnFrame() override { AdTakesInput(); }

    std::function<void()> onScreenshot;
    std::function<void()> onFullscreen;

private:
    bool InBattle() const;
    bool Paused() const;
    bool TapPath(const char* path);
    bool AdTakesInput();
    void TogglePause();
    void Back();
    void Confirm();

    GameSession& session;
    bool firePressed = false;  // our press reached the fire control, so our release is owed
};

// The topmost shown, interactable button named closeBtn, backBtn or exitBtn:
// screen canvases in drawing order (sortingOrder, then tree order; later is
// on top). Null when none is shown.
Button* TopmostBackButton(World& world);

// The on-screen rectangles of the controls a player touches (play, fire,
// reload, scope, pause, resume, back to the menu, joystick, touchpad), in
// window points from the top left, as a window system clicks them:
// {"fireBtn": {"x", "y", "w", "h", "visible"}, ...}. For tests and tools
// that drive the real window.
Json ControlRects(World& world, glm::ivec2 windowPt, glm::ivec2 drawablePx);

}  // namespace sky
