#include "platform/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui.h"

namespace sky {

void TouchStick::SetInput(glm::vec2 axes) {
    // A value that is no number reads as the control at rest: a NaN would
    // pass the clamp and turn whatever it steers into NaN for good.
    for (int i = 0; i < 2; ++i)
        if (!std::isfinite(axes[i])) axes[i] = 0.0f;
    input = glm::clamp(axes, glm::vec2(-1.0f), glm::vec2(1.0f));
}

void TouchStick::OnDisable() {
    // A control hidden while held lets go.
    held = false;
    pointerAxes = glm::vec2(0.0f);
}

float TouchStick::CanvasScale() const {
    float scale = node().LossyScale().x;
    return scale > 0.0f ? scale : 1.0f;
}

void Joystick::PointerDown(glm::vec2 screenPx) {
    held = true;
    PointerDrag(screenPx);
}

void Joystick::PointerDrag(glm::vec2 screenPx) {
    if (!held) return;
    glm::vec2 centre = glm::vec2(node().Position());
    glm::vec2 offset = (screenPx - centre) / CanvasScale() / std::max(radius, 1.0f);
    float length = glm::length(offset);
    if (length > 1.0f) offset /= length;
    pointerAxes = offset;
    if (knob) {
        knob->localPosition.x = offset.x * radius;
        knob->localPosition.y = offset.y * radius;
    }
}

void Joystick::PointerUp() {
    held = false;
    pointerAxes = glm::vec2(0.0f);
    if (knob) knob->localPosition = glm::vec3(0.0f);
}

void Touchpad::PointerDown(glm::vec2 screenPx) {
    held = true;
    last = screenPx;
}

void Touchpad::PointerDrag(glm::vec2 screenPx) {
    if (!held) return;
    moved += (screenPx - last) / CanvasScale();
    last = screenPx;
}

void Touchpad::PointerUp() {
    held = false;
    moved = glm::vec2(0.0f);
    pointerAxes = glm::vec2(0.0f);
}

void Touchpad::Update() {
    // The movement gathered since the last frame becomes this frame's axes.
    pointerAxes = glm::clamp(moved * sensitivity, glm::vec2(-1.0f), glm::vec2(1.0f));
    moved = glm::vec2(0.0f);
}

}  // namespace sky
