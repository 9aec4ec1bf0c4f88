// Small builders for the interface nodes of the scene: a node with a
// rectangle, an image, a label, a button with a caption, a slider, a toggle.
// Every node is named after the field that refers to it, so a path reaches it
// ("Canvas/mainMenu/gameBtn").
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <string>

#include "platform/scene.h"
#include "platform/ui.h"
#include "scene/content.h"

namespace sky {

struct Anchor {
    glm::vec2 min;
    glm::vec2 max;
    static Anchor Center() { return {{0.5f, 0.5f}, {0.5f, 0.5f}}; }
    static Anchor At(float x, float y) { return {{x, y}, {x, y}}; }
    static Anchor Fill() { return {{0.0f, 0.0f}, {1.0f, 1.0f}}; }
};

// The pictures the builders dress widgets with, by role ("panel", "button",
// "barBack", "money", ...). While none are set, or for a role the content
// has no picture for, widgets are plain coloured rectangles (tests build
// interfaces without content). The art must outlive the builders' calls;
// WidgetArtScope sets it for one build.
void SetWidgetArt(const std::map<std::string, WidgetPicture>* art);
class WidgetArtScope {
public:
    explicit WidgetArtScope(const std::map<std::string, WidgetPicture>& art) { SetWidgetArt(&art); }
    ~WidgetArtScope() { SetWidgetArt(nullptr); }
    WidgetArtScope(const WidgetArtScope&) = delete;
    WidgetArtScope& operator=(const WidgetArtScope&) = delete;
};

// Gives `image` the picture of `role` (sliced when the picture has borders);
// false, and the image unchanged, when there is none.
bool Dress(Image& image, const std::string& role);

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

// A button with a background image and a localized caption child "label";
// with an icon role, an "icon" child at its left and the caption beside it.
Button& MakeButton(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   const std::string& captionKey, glm::vec4 color, const std::string& iconRole = "");

Slider& MakeSlider(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   glm::vec4 fillColor);

Toggle& MakeToggle(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   const std::string& captionKey, glm::vec4 color);

}  // namespace sky
