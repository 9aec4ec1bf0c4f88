// User interface widgets, as components of the one scene tree.
//
// Provides: RectTransform (anchored rectangles), Canvas (the root that maps
// canvas units to screen pixels), Image (picture, tint, fill), Label (rich
// text, see rich_text.h), Slider, Button, Toggle and ToggleGroup, and
// PointerEvents for controls that act while held. Also the control actions
// the input layer and the script driver use: Tap, Press, Release.
//
// Units and frames: canvas units are the reference resolution's pixels. A
// Canvas node sits at the centre of the screen with a uniform scale, so the
// world position of any widget is its screen position in pixels with the
// origin at the bottom left, as a camera's WorldToScreenPoint gives it. A
// RectTransform's anchored position is the offset of its pivot from its
// anchor reference point in the parent's rectangle; it reads and writes the
// node's local position, which stays the one source of truth.
//
// Events: listeners run synchronously, in the order they were added, on the
// main loop. A control that is hidden (not active in the hierarchy) or not
// interactable ignores taps and presses.
//
// Threading: main loop only.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace sky {

struct Picture;

template <class... Args>
class UiEvent {
public:
    void AddListener(std::function<void(Args...)> fn) { listeners.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners.clear(); }
    std::size_t ListenerCount() const { return listeners.size(); }
    void Invoke(Args... args) {
        // A listener may add or remove listeners; run the ones present now.
        auto snapshot = listeners;
        for (auto& fn : snapshot)
            if (fn) fn(args...);
    }

private:
    std::vector<std::function<void(Args...)>> listeners;
};

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    glm::vec2 AnchoredPosition() const;
    void SetAnchoredPosition(glm::vec2 position);
    // Width and height in the parent's units.
    glm::vec2 Size() const;
    // The rectangle in the node's own space: bottom-left corner and size.
    glm::vec2 LocalMin() const;

    // Stretches to fill the parent with the given margins.
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

private:
    glm::vec2 AnchorReference() const;
};

// Maps the reference resolution onto the screen: scale by the smaller of the
// two ratios, so the whole reference area stays visible on any aspect ratio.
class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1920.0f, 1080.0f};
    void ApplyScreen(int widthPx, int heightPx);
    float Scale() const { return scale; }

protected:
    void Awake() override;

private:
    float scale = 1.0f;
};

class Graphic : public Component {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    bool raycastTarget = true;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    const Picture* sprite = nullptr;
    Type type = Type::Simple;
    float fillAmount = 1.0f;  // 0 to 1, used by Filled images
    void SetFillAmount(float value);
};

class Label : public Graphic {
public:
    enum class Align { Left, Center, Right };
    float fontSize = 36.0f;  // canvas units
    Align alignment = Align::Center;

    const std::string& Text() const { return text; }
    void SetText(std::string value) { text = std::move(value); }
    // The text without its markup tags.
    std::string PlainText() const;

private:
    std::string text;
};

class Selectable : public Component {
public:
    bool interactable = true;
    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
    bool IsPressed() const { return pressed; }

protected:
    friend bool Press(Node&, std::string&);
    friend bool Release(Node&, std::string&);
    bool pressed = false;
};

class Button : public Selectable {
public:
    UiEvent<> onClick;
    // Runs the listeners when the button takes input; false otherwise.
    bool Click();
};

class ToggleGroup;

class Toggle : public Selectable {
public:
    ToggleGroup* group = nullptr;
    UiEvent<bool> onValueChanged;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);

private:
    friend class ToggleGroup;
    bool isOn = false;
};

// At most one toggle of a group is on; with allowSwitchOff false, the one
// that is on cannot be switched off by tapping it.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    void Register(Toggle& toggle);
    void NotifyOn(Toggle& toggle);
    bool CanSwitchOff(const Toggle& toggle) const;

private:
    friend class Toggle;
    std::vector<Toggle*> toggles;
};

class Slider : public Selectable {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    UiEvent<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float newValue);
    void SetValueWithoutNotify(float newValue);
    float NormalizedValue() const;

private:
    float Clamp(float v) const;
    float value = 0.0f;
};

// A control that acts while it is held (the fire control).
class PointerEvents : public Component {
public:
    UiEvent<> onPointerDown;
    UiEvent<> onPointerUp;
};

// Control actions: a tap (press and release), or a press and a release on
// their own. They act on the node's Button, Toggle, Slider or PointerEvents;
// false with `error` saying why when the node cannot take the action (hidden,
// not interactable, nothing to act on).
bool Tap(Node& control, std::string& error);
bool Press(Node& control, std::string& error);
bool Release(Node& control, std::string& error);

}  // namespace sky
