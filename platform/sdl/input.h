// Desktop input: SDL's mouse, touch, keyboard, gamepads and gyroscope, turned
// into the interface's pointer events and the game's actions and aiming axes.
//
// Provides:
//   InputAction: what the player's keys and buttons ask of the game.
//   InputSink: the game's side (which control an action works), given to
//     DesktopInput; the generic layer here knows no control by name.
//   DesktopInput: feed it every SDL event (Handle) and call Update once
//     before each frame's interface events: as a FrameSystem it is that
//     step of the world's frame (FramePhase::Input, ahead of the events).
//
// What goes where:
//   mouse (left button) and touch (each finger its own pointer id, from 1)
//     -> EventSystem pointer down / move / up; the wheel -> EventSystem
//     wheel. The mouse events SDL makes up from touches are dropped (the
//     fingers already came).
//   a press on the view where no control is (InputSink::AimsOnEmptyView),
//     by the left button or a finger, then moving while it is held, aims
//     like the touchpad: each frame the axes are the movement in window
//     points since the last frame times kViewAimPerPoint, clamped to [-1, 1].
//   right mouse button -> Scope.
//   keyboard, by key position: W A S D and the arrows aim (full deflection
//     while held); Space or left Ctrl hold Fire. By key label: R Reload,
//     Q Scope, P Pause, Escape Back, Enter Confirm, F11 Fullscreen,
//     F12 Screenshot. Key repeats act once.
//   a text field being edited (EventSystem::Focused) takes the keyboard:
//     typed text through SDL's text input (on only while a field is
//     focused, so input methods work) and Backspace, Delete, the arrows,
//     Home, End, Enter and Escape as editing keys; only F12 still acts.
//   gamepads (SDL's GameController API, plugged in or out at any time):
//     left stick aims (radial dead zone kStickDeadZone); the right trigger
//     holds Fire past kTriggerPress and lets go under kTriggerRelease; the
//     left trigger past kTriggerPress is Scope; X Reload, Start Pause,
//     B Back, A Confirm.
//   gyroscope (SDL's sensor API, where the device has one; else the
//     platform's motion sensor, a page's device motion) -> Device's
//     gyroscope rate every Update.
// Aiming never fights another input source (the bot, the script's `axis`):
// the sink hears axes only in frames where a device aims, and one "nothing"
// in the frame after the last such frame.
//
// Units: SDL's mouse positions are window points from the top left; the
// interface's are drawable pixels from the bottom left (SetViewport gives
// both sizes). Axes are in [-1, 1]; the rotation rate in radians per second.
//
// Threading: main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "platform/world.h"

namespace sky {

class EventSystem;

enum class InputAction { Fire, Reload, Scope, Pause, Back, Confirm, Screenshot, Fullscreen };

class InputSink {
public:
    virtual ~InputSink() = default;
    // A key or button went down; Fire also hears when it lets go (down
    // false), the others act on the press only.
    virtual void OnAction(InputAction action, bool down) = 0;
    // This frame's aiming axes while a device aims; nothing in the first
    // frame no device aims any more (the aiming controls return to their
    // own pointers).
    virtual void OnAim(std::optional<glm::vec2> axes) = 0;
    // Whether a press where no control is turns the turret (in battle, not
    // paused).
    virtual bool AimsOnEmptyView() = 0;
    // Once a frame, before this frame's aiming.
    virtual void OnFrame() {}
};

class DesktopInput : public FrameSystem {
public:
    static constexpr float kViewAimPerPoint = 0.1f;  // axis per window point moved in one frame
    static constexpr float kStickDeadZone = 0.25f;   // of full stick travel
    static constexpr float kTriggerPress = 0.5f;     // of full trigger travel
    static constexpr float kTriggerRelease = 0.3f;   // below the press point, so a trembling finger does not chatter

    DesktopInput(World& world, InputSink& sink);
    ~DesktopInput() override;
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    // Starts SDL's gamepad and sensor subsystems and opens the gyroscope.
    // Without it (tests) only the events fed to Handle count.
    void OpenDevices();
    // The window's size in points and its drawable size in pixels.
    void SetViewport(glm::ivec2 windowPt, glm::ivec2 drawablePx);
    void Handle(const SDL_Event& event);
    // Once before each frame: aiming axes to the sink, text input on or off,
    // the gyroscope's rate to Device.
    void Update();
    void RunFrameStep(World&) override { Update(); }
    // Lets go of everything held (keys, triggers, pointers): the window lost
    // focus and will not hear the releases.
    void ReleaseAll();
    // What switches SDL's text input (tests watch it); SDL's by default.
    void SetTextInputSwitch(std::function<void(bool on)> fn) { textInputSwitch = std::move(fn); }

    bool TextInputOn() const { return textInputOn; }
    bool FireHeld() const { return fireHeld; }
    bool Aiming() const { return aimedLastFrame; }

private:
    struct Pad {
        SDL_JoystickID id = -1;
        SDL_GameController* controller = nullptr;  // null for a pad only known from its events
        glm::vec2 stick{0.0f};                     // SDL's frame: y down
        bool firing = false;
        bool scoping = false;
    };
    enum AimKey { kAimLeft, kAimRight, kAimUp, kAimDown, kAimKeyCount };

    glm::vec2 ToPixels(float xPt, float yPt) const;
    void HandleKey(const SDL_KeyboardEvent& key, bool down);
    void HandlePadAxis(const SDL_ControllerAxisEvent& axis);
    void HandlePadButton(const SDL_ControllerButtonEvent& button);
    void PressPointer(int pointerId, glm::vec2 px);
    void ReleasePointer(int pointerId, glm::vec2 px);
    int FingerPointer(SDL_FingerID finger, bool make);
    Pad& PadOf(SDL_JoystickID id);
    void RefreshFire();
    void Act(InputAction action) { sink.OnAction(action, true); }

    EventSystem& events;
    InputSink& sink;
    std::function<void(bool)> textInputSwitch;
    glm::ivec2 windowSizePt{1280, 720};
    glm::ivec2 drawableSizePx{1280, 720};
    glm::vec2 mousePx{0.0f};

    std::vector<std::pair<SDL_FingerID, int>> fingers;  // finger -> pointer id
    int viewAimPointer = -1;                            // the pointer aiming on the view, -1 for none
    glm::vec2 viewAimMovedPt{0.0f};

    std::vector<SDL_Scancode> aimKeysHeld[kAimKeyCount];
    bool spaceHeld = false;
    bool ctrlHeld = false;
    std::vector<Pad> pads;
    bool fireHeld = false;
    bool aimedLastFrame = false;
    bool textInputOn = false;
    bool textInputSynced = false;

    bool devicesOpen = false;
    SDL_Sensor* gyro = nullptr;
};

}  // namespace sky
