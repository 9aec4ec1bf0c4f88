// The on-screen touch controls kit: a joystick and a touchpad, each giving
// two axis values a frame.
//
// Provides:
//   TouchStick: the common face the game reads, Horizontal() and Vertical().
//     SetInput fixes the values from outside (the script driver's `axis`,
//     the bot, a gamepad), clamped to [-1, 1], a non-finite value as 0;
//     ClearInput hands them back to the pointer.
//   Joystick: the knob's offset from the control's centre over its radius,
//     both axes in [-1, 1] and the pair inside the unit circle; 0 when
//     released.
//   Touchpad: the pointer's movement over this frame in canvas units times
//     `sensitivity`, clamped to [-1, 1]; 0 in a frame without movement.
// Pointer input arrives in screen pixels (the desktop layer forwards mouse
// and touch), converted to the control's canvas units by its Canvas scale.
//
// Threading: main loop only.
#pragma once

#include <glm/glm.hpp>
#include <optional>

#include "platform/scene.h"

namespace sky {

class TouchStick : public Component {
public:
    float Horizontal() const { return Axes().x; }
    float Vertical() const { return Axes().y; }
    glm::vec2 Axes() const { return input ? *input : pointerAxes; }

    void SetInput(glm::vec2 axes);
    void ClearInput() { input.reset(); }

    virtual void PointerDown(glm::vec2 screenPx) = 0;
    virtual void PointerDrag(glm::vec2 screenPx) = 0;
    virtual void PointerUp() = 0;
    bool Held() const { return held; }

protected:
    void OnDisable() override;
    float CanvasScale() const;

    std::optional<glm::vec2> input;
    glm::vec2 pointerAxes{0.0f};
    bool held = false;
};

class Joystick : public TouchStick {
public:
    float radius = 120.0f;  // canvas units from the centre to full deflection
    Node* knob = nullptr;   // moved with the pointer, if set

    void PointerDown(glm::vec2 screenPx) override;
    void PointerDrag(glm::vec2 screenPx) override;
    void PointerUp() override;
};

class Touchpad : public TouchStick {
public:
    float sensitivity = 0.08f;  // axis value per canvas unit moved in one frame

    void PointerDown(glm::vec2 screenPx) override;
    void PointerDrag(glm::vec2 screenPx) override;
    void PointerUp() override;

protected:
    void Update() override;

private:
    glm::vec2 last{0.0f};
    glm::vec2 moved{0.0f};
};

}  // namespace sky
