/*
 * Turns SDL events into interface pointer events, one-shot actions and per-frame aiming axes.
 * Handle forwards pointers and actions as they arrive, but for aiming it only records state: held
 * keys, stick positions and the movement of one pointer. Update reads that state once a frame, so
 * a frame's events must be handled before it runs. Fire has several sources, and RefreshFire
 * merges them into a single held state; code that changes a source calls it afterwards. ReleaseAll
 * empties all of this state at once.
 */
#include "platform/sdl/input.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/sdl/motion_sensor.h"
#include "platform/ui_input.h"
#include "platform/world.h"

namespace sky {
namespace {

// The floats a touch screen, a wheel or a sensor reports come from drivers
// we do not control: a NaN or an infinity among them would reach the aiming
// axes and the camera and stay there, so such an event counts as none.
bool Finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// The lowest raw value, -32768, would give slightly less than -1, hence the clamp. Triggers go
// through here too.
float StickValue(Sint16 raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// The stick's offset with the dead zone cut away radially, so a stick at
// rest reads 0 and the rest of its travel still reaches full deflection.
glm::vec2 WithDeadZone(glm::vec2 stick) {
    const float length = glm::length(stick);
    // This also catches a length of 0 before the division by it below.
    if (length <= DesktopInput::kStickDeadZone) return glm::vec2(0.0f);
    // With a dead zone of 0.25, a stick at (0.625, 0) gives (0.625 - 0.25) / 0.75 = 0.5. A corner
    // reading of (1, 1) is longer than 1, so the cap brings it back to about (0.71, 0.71).
    const float scaled =
        std::min((length - DesktopInput::kStickDeadZone) / (1.0f - DesktopInput::kStickDeadZone), 1.0f);
    return stick / length * scaled;
}

std::optional<EditKey> EditKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE: return EditKey::Backspace;
        case SDLK_DELETE: return EditKey::Delete;
        case SDLK_LEFT: return EditKey::Left;
        case SDLK_RIGHT: return EditKey::Right;
        case SDLK_HOME: return EditKey::Home;
        case SDLK_END: return EditKey::End;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return EditKey::Enter;
        case SDLK_ESCAPE: return EditKey::Escape;
        default: return std::nullopt;
    }
}

}  // namespace

// The event system and the sink are held by reference and must outlive any use of this object.
DesktopInput::DesktopInput(World& w, InputSink& s)
    : events(EventSystem::Of(w)), sink(s), textInputSwitch([](bool on) {
          if (on) SDL_StartTextInput();
          else SDL_StopTextInput();
      }) {}

DesktopInput::~DesktopInput() {
    // Controllers and the sensor are closed before their subsystems shut down, while their handles
    // are still valid. Pads known only from events have nothing to close.
    for (Pad& pad : pads)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    if (gyro) SDL_SensorClose(gyro);
    if (devicesOpen) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

void DesktopInput::OpenDevices() {
    if (devicesOpen) return;
    // Both subsystems start in one call, so a failure of either leaves both off. devicesOpen then
    // stays false, and a later call tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        Debug::Diagnostic(LogLevel::Warning, std::string("gamepads and sensors are off: ") + SDL_GetError());
        return;
    }
    // Set only after a successful start, so the destructor's shutdown always has a start to match.
    devicesOpen = true;
    // Pads already plugged in arrive as "added" events, like later ones.
    for (int i = 0; i < SDL_NumSensors() && !gyro; ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_GYRO) gyro = SDL_SensorOpen(i);
    Device::SetHasGyroscope(gyro != nullptr);
}

void DesktopInput::SetViewport(glm::ivec2 windowPt, glm::ivec2 drawablePx) {
    // Sizes of zero are ignored and the last good ones kept, since ToPixels divides by the window
    // size.
    if (windowPt.x > 0 && windowPt.y > 0) windowSizePt = windowPt;
    if (drawablePx.x > 0 && drawablePx.y > 0) drawableSizePx = drawablePx;
}

// With a 1280 by 720 window and a 2560 by 1440 drawable the scale is 2, so the top-left point (0,
// 0) becomes the pixel position (1, 1439).
glm::vec2 DesktopInput::ToPixels(float xPt, float yPt) const {
    const glm::vec2 scale = glm::vec2(drawableSizePx) / glm::vec2(windowSizePt);
    // The middle of the point's area, turned to the bottom-left origin.
    return {(xPt + 0.5f) * scale.x, static_cast<float>(drawableSizePx.y) - (yPt + 0.5f) * scale.y};
}

// Finds the pointer id of a finger. Only a press passes `make`; movement and release of an unknown
// finger get -1 and are dropped by the caller. Freed ids are reused: with 1, 2 and 3 held, lifting
// the finger on 2 gives 2 to the next finger.
int DesktopInput::FingerPointer(SDL_FingerID finger, bool make) {
    for (const auto& [id, pointer] : fingers)
        if (id == finger) return pointer;
    if (!make) return -1;
    // The smallest id no finger holds; the mouse keeps EventSystem::kMouse.
    int pointer = EventSystem::kMouse + 1;
    while (
        std::any_of(fingers.begin(), fingers.end(), [pointer](const auto& entry) { return entry.second == pointer; }))
        ++pointer;
    fingers.emplace_back(finger, pointer);
    return pointer;
}

void DesktopInput::PressPointer(int pointerId, glm::vec2 px) {
    // Decided at the press, against the interface as it stands now: the
    // press is queued for the next frame's input step.
    if (viewAimPointer < 0 && sink.AimsOnEmptyView() && !events.Raycast(px)) {
        // One pointer at a time aims on the view; while it is held, further presses are plain
        // pointer presses. The movement starts from zero so that none left from an earlier hold
        // counts.
        viewAimPointer = pointerId;
        viewAimMovedPt = glm::vec2(0.0f);
    }
    // Sent for an aiming press as well, so the event system sees a full down, move and up for each
    // pointer.
    events.PointerDown(pointerId, px);
}

void DesktopInput::ReleasePointer(int pointerId, glm::vec2 px) {
    // Movement gathered since the last Update is dropped with it, because Update reads it only
    // while a pointer aims.
    if (viewAimPointer == pointerId) viewAimPointer = -1;
    events.PointerUp(pointerId, px);
}

void DesktopInput::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // Kept in a member because the wheel case below uses the last known mouse position.
            mousePx = ToPixels(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (event.button.button == SDL_BUTTON_LEFT) {
                if (down) PressPointer(EventSystem::kMouse, mousePx);
                else ReleasePointer(EventSystem::kMouse, mousePx);
            } else if (event.button.button == SDL_BUTTON_RIGHT && down) {
                Act(InputAction::Scope);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            mousePx = ToPixels(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            // Measured in window points rather than drawable pixels, so the same movement aims
            // equally far on a high-density screen. SDL's y grows downwards, hence the sign.
            if (viewAimPointer == EventSystem::kMouse)
                viewAimMovedPt +=
                    glm::vec2(static_cast<float>(event.motion.xrel), -static_cast<float>(event.motion.yrel));
            events.PointerMove(EventSystem::kMouse, mousePx);
            break;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            if (!Finite({event.wheel.preciseX, event.wheel.preciseY})) break;
            glm::vec2 steps(event.wheel.preciseX, event.wheel.preciseY);
            // A flipped wheel reports its steps reversed; negating them gives both modes the same
            // direction.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            events.Wheel(mousePx, steps);
            break;
        }
        case SDL_FINGERDOWN: {
            // Checked before an id is given out, so a rejected press leaves no entry, and the
            // finger's later movement and release are ignored too.
            if (!Finite({event.tfinger.x, event.tfinger.y})) break;
            // Touch positions are fractions of the window from the top left: (0.25, 0.25) on a
            // 1280 by 720 drawable becomes (320, 540).
            const glm::vec2 px(event.tfinger.x * static_cast<float>(drawableSizePx.x),
                               (1.0f - event.tfinger.y) * static_cast<float>(drawableSizePx.y));
            PressPointer(FingerPointer(event.tfinger.fingerId, true), px);
            break;
        }
        case SDL_FINGERMOTION: {
            const int pointer = FingerPointer(event.tfinger.fingerId, false);
            if (pointer < 0 || !Finite({event.tfinger.x, event.tfinger.y, event.tfinger.dx, event.tfinger.dy})) break;
            const glm::vec2 px(event.tfinger.x * static_cast<float>(drawableSizePx.x),
                               (1.0f - event.tfinger.y) * static_cast<float>(drawableSizePx.y));
            // The deltas are fractions as well; scaling by the window size brings them to the
            // mouse's unit. A dx of 0.005 on a 1280-point window is 6.4 points, which Update turns
            // into an axis of 0.64.
            if (viewAimPointer == pointer)
                viewAimMovedPt += glm::vec2(event.tfinger.dx * static_cast<float>(windowSizePt.x),
                                            -event.tfinger.dy * static_cast<float>(windowSizePt.y));
            events.PointerMove(pointer, px);
            break;
        }
        case SDL_FINGERUP: {
            const int pointer = FingerPointer(event.tfinger.fingerId, false);
            if (pointer < 0) break;
            const glm::vec2 px(event.tfinger.x * static_cast<float>(drawableSizePx.x),
                               (1.0f - event.tfinger.y) * static_cast<float>(drawableSizePx.y));
            ReleasePointer(pointer, px);
            // From here on the pointer id is free for another finger.
            std::erase_if(fingers, [&](const auto& entry) { return entry.first == event.tfinger.fingerId; });
            break;
        }
        case SDL_TEXTINPUT:
            // SDL may deliver text before the first Update has switched text input off, so text
            // without a focused field is dropped.
            if (events.Focused()) events.Text(event.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(event.key, event.type == SDL_KEYDOWN); break;
        case SDL_CONTROLLERDEVICEADDED:
            if (devicesOpen) {
                // `which` is the device index here; the pad's later events
                // carry its instance id.
                if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
                    // An entry may already exist without a controller if an axis or button event
                    // with this id came first; it is completed rather than doubled.
                    Pad& pad = PadOf(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)));
                    if (pad.controller && pad.controller != controller) SDL_GameControllerClose(pad.controller);
                    pad.controller = controller;
                }
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto gone =
                std::find_if(pads.begin(), pads.end(), [&](const Pad& pad) { return pad.id == event.cdevice.which; });
            if (gone == pads.end()) break;
            if (gone->controller) SDL_GameControllerClose(gone->controller);
            pads.erase(gone);
            // A pad pulled out with its trigger held sends no release, so Fire has to be worked
            // out again without it.
            RefreshFire();
            break;
        }
        case SDL_CONTROLLERAXISMOTION: HandlePadAxis(event.caxis); break;
        case SDL_CONTROLLERBUTTONDOWN: HandlePadButton(event.cbutton); break;
        default: break;
    }
}

// The order of the checks decides who gets a key: releases, then F12, then a focused text field,
// then aiming and Fire, and last the single actions. Scancodes stand for key positions and keysyms
// for labels, so aiming keeps its place on any keyboard layout.
void DesktopInput::HandleKey(const SDL_KeyboardEvent& key, bool down) {
    const SDL_Scancode scancode = key.keysym.scancode;
    // Releases always count: a key held when a text field took the keyboard
    // must still let go.
    if (!down) {
        for (auto& held : aimKeysHeld) std::erase(held, scancode);
        if (scancode == SDL_SCANCODE_SPACE) spaceHeld = false;
        if (scancode == SDL_SCANCODE_LCTRL) ctrlHeld = false;
        RefreshFire();
        return;
    }
    if (key.keysym.sym == SDLK_F12 && !key.repeat) return Act(InputAction::Screenshot);
    if (events.Focused()) {
        if (auto edit = EditKeyOf(key.keysym.sym)) events.Key(*edit);  // repeats too: a held Backspace deletes on
        return;
    }
    int aim = -1;
    switch (scancode) {
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_LEFT: aim = kAimLeft; break;
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_RIGHT: aim = kAimRight; break;
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_UP: aim = kAimUp; break;
        case SDL_SCANCODE_S:
        case SDL_SCANCODE_DOWN: aim = kAimDown; break;
        default: break;
    }
    if (aim >= 0) {
        // Each direction lists its held keys instead of using a flag: with A and Left both down,
        // letting go of A still leaves Left aiming. The search keeps key repeat from adding a key
        // twice.
        auto& held = aimKeysHeld[aim];
        if (std::find(held.begin(), held.end(), scancode) == held.end()) held.push_back(scancode);
        return;
    }
    // Repeats may pass here, as RefreshFire reports changes only.
    if (scancode == SDL_SCANCODE_SPACE || scancode == SDL_SCANCODE_LCTRL) {
        (scancode == SDL_SCANCODE_SPACE ? spaceHeld : ctrlHeld) = true;
        RefreshFire();
        return;
    }
    if (key.repeat) return;
    switch (key.keysym.sym) {
        case SDLK_r: Act(InputAction::Reload); break;
        case SDLK_q: Act(InputAction::Scope); break;
        case SDLK_p: Act(InputAction::Pause); break;
        case SDLK_ESCAPE: Act(InputAction::Back); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: Act(InputAction::Confirm); break;
        case SDLK_F11: Act(InputAction::Fullscreen); break;
        default: break;
    }
}

// Finds the pad by instance id or adds one without a controller, so events alone are enough to use
// a pad. The reference lasts only until `pads` next grows or shrinks.
DesktopInput::Pad& DesktopInput::PadOf(SDL_JoystickID id) {
    for (Pad& pad : pads)
        if (pad.id == id) return pad;
    pads.push_back(Pad{});
    pads.back().id = id;
    return pads.back();
}

// SDL reports one axis per event, so the raw stick is stored here and the radial dead zone waits
// until Update has both parts.
void DesktopInput::HandlePadAxis(const SDL_ControllerAxisEvent& axis) {
    Pad& pad = PadOf(axis.which);
    const float value = StickValue(axis.value);
    switch (axis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: pad.stick.x = value; break;
        case SDL_CONTROLLER_AXIS_LEFTY: pad.stick.y = value; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            // Two thresholds give the trigger a memory: pulled to 0.5 it fires, at 0.4 it still
            // fires, and below 0.3 it lets go. Rising again to 0.4 does nothing until it reaches
            // 0.5.
            if (!pad.firing && value >= kTriggerPress) pad.firing = true;
            else if (pad.firing && value < kTriggerRelease) pad.firing = false;
            RefreshFire();
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            // The flag makes Scope act once per pull, however many axis events the pull sends;
            // dropping below the release point arms it again.
            if (!pad.scoping && value >= kTriggerPress) {
                pad.scoping = true;
                Act(InputAction::Scope);
            } else if (pad.scoping && value < kTriggerRelease) {
                pad.scoping = false;
            }
            break;
        default: break;
    }
}

void DesktopInput::HandlePadButton(const SDL_ControllerButtonEvent& button) {
    PadOf(button.which);
    switch (button.button) {
        case SDL_CONTROLLER_BUTTON_X: Act(InputAction::Reload); break;
        case SDL_CONTROLLER_BUTTON_START: Act(InputAction::Pause); break;
        case SDL_CONTROLLER_BUTTON_B: Act(InputAction::Back); break;
        case SDL_CONTROLLER_BUTTON_A: Act(InputAction::Confirm); break;
        default: break;
    }
}

// Reports Fire only when the combined state changes. With Space held, pulling a trigger sends
// nothing, and letting go of Space sends nothing until the trigger is released too.
void DesktopInput::RefreshFire() {
    const bool held =
        spaceHeld || ctrlHeld || std::any_of(pads.begin(), pads.end(), [](const Pad& pad) { return pad.firing; });
    if (held == fireHeld) return;
    fireHeld = held;
    sink.OnAction(InputAction::Fire, held);
}

void DesktopInput::Update() {
    sink.OnFrame();
    glm::vec2 axes(0.0f);
    bool aiming = false;
    auto held = [&](int key) { return aimKeysHeld[key].empty() ? 0.0f : 1.0f; };
    // Aiming depends on keys being held, not on the sum: A and D together cancel to 0, yet the
    // sink still hears zero axes rather than nothing.
    for (const auto& keys : aimKeysHeld) aiming = aiming || !keys.empty();
    axes += glm::vec2(held(kAimRight) - held(kAimLeft), held(kAimUp) - held(kAimDown));
    for (const Pad& pad : pads) {
        const glm::vec2 stick = WithDeadZone(pad.stick);
        // The exact comparison works because WithDeadZone returns a true zero for a resting stick,
        // which therefore does not count as aiming.
        if (stick == glm::vec2(0.0f)) continue;
        aiming = true;
        axes += glm::vec2(stick.x, -stick.y);  // the stick pushed up aims up
    }
    if (viewAimPointer >= 0) {
        // A held pointer aims even when it did not move; its axes are then zero. The movement is
        // reset below because it stands for a single frame.
        aiming = true;
        axes += viewAimMovedPt * kViewAimPerPoint;
        viewAimMovedPt = glm::vec2(0.0f);
    }
    if (aiming) {
        // Sources add up before the clamp: a right key and a stick at 0.5 make 1.5, cut to 1. Each
        // axis is clamped on its own, so up and right together give (1, 1).
        sink.OnAim(glm::clamp(axes, glm::vec2(-1.0f), glm::vec2(1.0f)));
    } else if (aimedLastFrame) {
        sink.OnAim(std::nullopt);
    }
    aimedLastFrame = aiming;

    // SDL starts with text input on; the first Update brings it in line.
    const bool wantText = events.Focused() != nullptr;
    // textInputOn starts as false whatever SDL's own state is, so the comparison alone would miss
    // the first switch when no field is focused.
    if (wantText != textInputOn || !textInputSynced) {
        textInputSwitch(wantText);
        textInputOn = wantText;
        textInputSynced = true;
    }

    // An opened SDL gyroscope takes precedence, and a failed or non-finite reading leaves the rate
    // last given to Device. The motion sensor is asked again every frame, so it may start or stop
    // answering at any time. With neither source and OpenDevices not run, Device's flag is left
    // alone.
    if (devicesOpen && gyro) {
        Device::SetHasGyroscope(true);
        float rate[3] = {0.0f, 0.0f, 0.0f};
        if (SDL_SensorGetData(gyro, rate, 3) == 0 && Finite({rate[0], rate[1], rate[2]}))
            Device::SetGyroRotationRate(glm::vec3(rate[0], rate[1], rate[2]));
    } else if (const std::optional<glm::vec3> motion = ReadMotionSensor()) {
        Device::SetHasGyroscope(true);
        Device::SetGyroRotationRate(*motion);
    } else if (devicesOpen) {
        Device::SetHasGyroscope(false);
    }
}

// Pads stay open and listed; only what they hold is reset, and a stick counts again from its next
// axis event.
void DesktopInput::ReleaseAll() {
    for (auto& keys : aimKeysHeld) keys.clear();
    spaceHeld = false;
    ctrlHeld = false;
    for (Pad& pad : pads) {
        pad.firing = false;
        pad.scoping = false;
        pad.stick = glm::vec2(0.0f);
    }
    // Runs after every Fire source is cleared, so a held Fire is let go exactly once.
    RefreshFire();
    viewAimPointer = -1;
    // A finger still on the screen is now unknown, so its later movement and release are ignored
    // until it presses again.
    fingers.clear();
    events.CancelAll();
}

}  // namespace sky
