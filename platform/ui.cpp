#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/rich_text.h"
#include "platform/world.h"

namespace sky {
namespace {

const RectTransform* ParentRect(const Node& node) {
    return node.parent() ? node.parent()->GetComponent<RectTransform>() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- RectTransform

glm::vec2 RectTransform::Size() const {
    const RectTransform* parent = ParentRect(node());
    glm::vec2 parentSize = parent ? parent->Size() : glm::vec2(0.0f);
    return (anchorMax - anchorMin) * parentSize + sizeDelta;
}

glm::vec2 RectTransform::LocalMin() const { return -pivot * Size(); }

glm::vec2 RectTransform::AnchorReference() const {
    const RectTransform* parent = ParentRect(node());
    if (!parent) return glm::vec2(0.0f);
    glm::vec2 parentSize = parent->Size();
    glm::vec2 parentMin = -parent->pivot * parentSize;
    // The reference point inside the anchor box, chosen by the pivot.
    glm::vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
    return parentMin + anchor * parentSize;
}

glm::vec2 RectTransform::AnchoredPosition() const {
    return glm::vec2(node().localPosition) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(glm::vec2 position) {
    glm::vec2 local = AnchorReference() + position;
    node().localPosition.x = local.x;
    node().localPosition.y = local.y;
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = glm::vec2(0.0f);
    anchorMax = glm::vec2(1.0f);
    sizeDelta = glm::vec2(-(left + right), -(bottom + top));
    // The rectangle spans [left, W - right] x [bottom, H - top] of the parent,
    // so its pivot sits at left + pivot * width from the parent's left edge.
    if (const RectTransform* parent = ParentRect(node())) {
        glm::vec2 parentMin = -parent->pivot * parent->Size();
        glm::vec2 pivotAt = parentMin + glm::vec2(left, bottom) + pivot * Size();
        node().localPosition.x = pivotAt.x;
        node().localPosition.y = pivotAt.y;
    }
}

// ---------------------------------------------------------------- Canvas

void Canvas::Awake() {
    if (node().world()) {
        const ScreenSize& screen = node().world()->screen();
        ApplyScreen(screen.widthPx, screen.heightPx);
    }
}

void Canvas::ApplyScreen(int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0) return;
    // Widgets keep their anchored positions when the canvas changes size, so
    // a widget anchored to a corner stays at that corner. Parents come before
    // their children in this list, so each is placed in an updated parent.
    std::vector<RectTransform*> rects;
    node().GetComponentsInChildren<RectTransform>(rects, /*includeInactive=*/true);
    std::vector<glm::vec2> anchored;
    anchored.reserve(rects.size());
    for (RectTransform* rect : rects) anchored.push_back(rect->AnchoredPosition());
    scale = std::min(static_cast<float>(widthPx) / referenceResolution.x, static_cast<float>(heightPx) / referenceResolution.y);
    node().localPosition = glm::vec3(static_cast<float>(widthPx) * 0.5f, static_cast<float>(heightPx) * 0.5f, 0.0f);
    node().localScale = glm::vec3(scale, scale, 1.0f);
    if (auto* rect = node().GetComponent<RectTransform>()) {
        rect->anchorMin = rect->anchorMax = rect->pivot = glm::vec2(0.5f);
        rect->sizeDelta = glm::vec2(static_cast<float>(widthPx), static_cast<float>(heightPx)) / scale;
    }
    for (size_t i = 0; i < rects.size(); ++i)
        if (&rects[i]->node() != &node()) rects[i]->SetAnchoredPosition(anchored[i]);
}

// ---------------------------------------------------------------- Image, Label

void Image::SetFillAmount(float value) { fillAmount = std::clamp(value, 0.0f, 1.0f); }

std::string Label::PlainText() const { return StripRichText(text); }

// ---------------------------------------------------------------- Button, Toggle

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Toggle::SetIsOn(bool value) {
    if (value == isOn) return;
    isOn = value;
    if (group && value) group->NotifyOn(*this);
    onValueChanged.Invoke(isOn);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
    isOn = value;
    if (group && value) {
        for (Toggle* other : group->toggles)
            if (other != this) other->isOn = false;
    }
}

void ToggleGroup::Register(Toggle& toggle) {
    if (std::find(toggles.begin(), toggles.end(), &toggle) == toggles.end()) toggles.push_back(&toggle);
    toggle.group = this;
}

void ToggleGroup::NotifyOn(Toggle& toggle) {
    for (Toggle* other : toggles)
        if (other != &toggle && other->isOn) other->SetIsOn(false);
}

bool ToggleGroup::CanSwitchOff(const Toggle& toggle) const {
    (void)toggle;
    return allowSwitchOff;
}

// ---------------------------------------------------------------- Slider

float Slider::Clamp(float v) const {
    float low = std::min(minValue, maxValue);
    float high = std::max(minValue, maxValue);
    v = std::clamp(v, low, high);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::SetValue(float newValue) {
    float clamped = Clamp(newValue);
    if (clamped == value) return;
    value = clamped;
    onValueChanged.Invoke(value);
}

void Slider::SetValueWithoutNotify(float newValue) { value = Clamp(newValue); }

float Slider::NormalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    return (value - minValue) / (maxValue - minValue);
}

// ---------------------------------------------------------------- control actions

namespace {

bool Reachable(Node& control, std::string& error) {
    if (!control.activeInHierarchy()) {
        error = "control is hidden: " + control.Path();
        return false;
    }
    return true;
}

bool TakesInput(const Selectable& selectable, Node& control, std::string& error) {
    if (!selectable.IsInteractable()) {
        error = "control is not interactable: " + control.Path();
        return false;
    }
    return true;
}

}  // namespace

bool Press(Node& control, std::string& error) {
    if (!Reachable(control, error)) return false;
    auto* selectable = control.GetComponent<Selectable>();
    auto* pointer = control.GetComponent<PointerEvents>();
    if (!selectable && !pointer) {
        error = "not a control: " + control.Path();
        return false;
    }
    if (selectable && !TakesInput(*selectable, control, error)) return false;
    if (selectable) selectable->pressed = true;
    if (pointer) pointer->onPointerDown.Invoke();
    return true;
}

bool Release(Node& control, std::string& error) {
    auto* selectable = control.GetComponent<Selectable>();
    auto* pointer = control.GetComponent<PointerEvents>();
    if (!selectable && !pointer) {
        error = "not a control: " + control.Path();
        return false;
    }
    bool wasPressed = selectable ? selectable->pressed : true;
    if (selectable) selectable->pressed = false;
    // A release always reaches the control, so a hold never sticks when the
    // control was hidden while held.
    if (pointer && wasPressed) pointer->onPointerUp.Invoke();
    return true;
}

bool Tap(Node& control, std::string& error) {
    if (!Reachable(control, error)) return false;
    if (auto* button = control.GetComponent<Button>()) {
        if (!TakesInput(*button, control, error)) return false;
        if (auto* pointer = control.GetComponent<PointerEvents>()) pointer->onPointerDown.Invoke();
        button->Click();
        if (auto* pointer = control.GetComponent<PointerEvents>()) pointer->onPointerUp.Invoke();
        return true;
    }
    if (auto* toggle = control.GetComponent<Toggle>()) {
        if (!TakesInput(*toggle, control, error)) return false;
        if (toggle->IsOn() && toggle->group && !toggle->group->CanSwitchOff(*toggle)) return true;
        toggle->SetIsOn(!toggle->IsOn());
        return true;
    }
    if (control.GetComponent<PointerEvents>()) {
        if (!Press(control, error)) return false;
        return Release(control, error);
    }
    error = "not a control: " + control.Path();
    return false;
}

}  // namespace sky
