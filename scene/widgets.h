// Small builders for the interface nodes of the scene: a node with a
// rectangle, an image, a label, a button with a caption, a slider, a toggle.
// Every node is named after the field that refers to it, so a path reaches it
// ("Canvas/mainMenu/gameBtn").
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "platform/scene.h"
#include "platform/ui.h"

namespace sky {

struct Anchor {
    glm::vec2 min;
    glm::vec2 max;
    static Anchor Center() { return {{0.5f, 0.5f}, {0.5f, 0.5f}}; }
    static Anchor At(float x, float y) { return {{x, y}, {x, y}}; }
    static Anchor Fill() { return {{0.0f, 0.0f}, {1.0f, 1.0f}}; }
};

// A node with a rectangle: `size` in canvas units (added to the anchor box's
// size for stretched anchors), `position` the anchored position.
Node& MakeRect(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size);
Node& MakeFill(Node& parent, const std::string& name);

Image& MakeImage(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                 glm::vec4 color = glm::vec4(1.0f));

Label& MakeLabel(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                 float fontSize, const std::string& text = "", Label::Align align = Label::Align::Center);

// A label filled from a localization key on its first frame.
Label& MakeLocalizedLabel(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                          float fontSize, const std::string& key);

// A button with a background image and a localized caption child "label".
Button& MakeButton(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   const std::string& captionKey, glm::vec4 color);

Slider& MakeSlider(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   glm::vec4 fillColor);

Toggle& MakeToggle(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   const std::string& captionKey, glm::vec4 color);

}  // namespace sky
