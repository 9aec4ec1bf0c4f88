// Layouts: a screen's or a window's interface as a content file, read into
// widget nodes of the scene. The look lives in the file, so a designer moves
// a control or changes a colour or a picture without compiling; behaviour
// stays in the code that loads the file and binds its nodes.
//
// Provides:
//   LoadLayout: reads a layout file (relative to the resource root) and
//     builds its nodes under a parent. All or nothing: the file is checked
//     whole and the nodes are added only when everything in it is right, so
//     a failed load leaves the parent as it was. The message names the file
//     and the node path of the first problem:
//       Interface/menu.json: menu/okBtn.image.color: no colour "primry" in the palette
//   ParseLayout: the same from a text (tests, tools).
//   LayoutContext: what a file is read against, given by the game: the
//     palette, the pictures by role, the picture library for pictures given
//     by path, the animation clips, and how a label is localized. The engine
//     knows nothing of the game: anything the context lacks is left plain
//     (no palette: no colour names; no pictures: plain rectangles; no
//     localizer: a label shows its key).
//   LoadedLayout: the nodes made, found by path, and the listeners the file
//     names, checkable against the operation registry once the scene is awake.
//
// The file format (the designer's reference)
// ------------------------------------------
// A layout file is a JSON object with one member, "nodes": the nodes made
// under the parent, in drawing order (later ones lie on top). A node:
//
//   {
//     "name": "playBtn",              required; no "/"; unique among its siblings
//     "active": false,                optional, default true: shown at start
//     "rect": { ... },                optional, its rectangle (below)
//     "image": { ... },               widget kinds, each at most once (below)
//     "button": { ... },
//     "children": [ { node }, ... ]   optional, drawn after (over) the node
//   }
//
// For example, a play control with its caption:
//
//   {"nodes": [
//     {"name": "playBtn", "rect": {"anchor": [0.5, 0], "position": [0, 140], "size": [460, 160]},
//      "image": {"picture": "button", "color": "primary"},
//      "button": {"onClick": ["Menu.Show false", "Battle.Start"]},
//      "children": [
//        {"name": "label", "rect": {"stretch": [8, 4, 8, 4]}, "label": {"key": "play", "fontSize": 67}}]}
//   ]}
//
// Every node has a rectangle. "rect" holds (all optional):
//   "anchor": [x, y]          one anchor point in the parent, 0 to 1 (default [0.5, 0.5])
//   "anchorMin", "anchorMax": [x, y]   a stretched anchor box instead of "anchor"
//   "pivot": [x, y]           the node's own reference point, 0 to 1 (default [0.5, 0.5])
//   "position": [x, y]        of the pivot from the anchor, canvas units (default [0, 0])
//   "size": [w, h]            canvas units, added to the anchor box's size (default [100, 100])
//   "stretch": [left, bottom, right, top]   fills the parent with these margins;
//                             stands alone (no anchors, position or size)
//
// Colours are a palette name ("primary") or "#RRGGBB" / "#RRGGBBAA".
// Node references ("graphic": "mark") are paths from the node holding the
// widget: child names joined by "/", ".." for the parent; they stay inside
// the file. Listeners are an operation of the operation registry with its
// arguments, "Menu.Show false" (an argument with spaces in double
// quotes), or a list of them run in order; they are looked up when they run.
//
// Widget kinds and their properties (all optional unless said):
//   "image":  "color" (default white: the picture as it is), "picture" (a
//             picture role, "panel") or "picturePath" (a content picture,
//             "Pictures/UI/panel.png"), "colorWithoutPicture" (the plain
//             rectangle's colour where the role has no picture; default
//             "color"), "hideWithoutPicture" (the node is hidden then),
//             "type": "simple" | "sliced" | "filled" (default sliced for a
//             picture with borders, else simple), "border" [l, b, r, t] (the
//             slices, picture pixels; default the picture's own),
//             "preserveAspect" (default true for a picture without borders),
//             "fill": { "method": "horizontal" | "vertical" | "radial360",
//             "origin" (horizontal: 0 left, 1 right; vertical: 0 bottom, 1
//             top; radial: 0 bottom, 1 right, 2 top, 3 left), "clockwise",
//             "amount" 0 to 1 } (only with "type": "filled"),
//             "raycastTarget" (default true: takes the pointer)
//   "label":  "text", "key" (a localization key: the text comes from the
//             interface language; until then the label shows its "text", or
//             the key), "fontSize" (default 36), "color", "align": "left" |
//             "center" | "right",
//             "bestFit" (shrinks to one line, down to "minFontSize"),
//             "raycastTarget" (default false)
//             A node has one graphic: an image or a label.
//   "button": "interactable", "colors" { "normal", "highlighted",
//             "pressed", "disabled" } (the tints of its states), "target"
//             (the graphic tinted; default its own), "onClick" (listener)
//   "toggle": "interactable", "colors" and "target" as a button's, plus
//             "isOn", "graphic" (shown while on), "group" (a node with a
//             "toggleGroup"), "onValueChanged" (listener, given the new value
//             as its last argument)
//   "toggleGroup": "allowSwitchOff"
//   "slider": "interactable", "colors", "target", "min", "max", "value",
//             "wholeNumbers", "direction": "leftToRight" | "rightToLeft" |
//             "bottomToTop" | "topToBottom", "fill" and "handle" (nodes),
//             "onValueChanged" (listener, given the value last)
//   "textInput": "interactable", "colors", "target", "text" and
//             "placeholder" (label nodes), "characterLimit" (0: none),
//             "contentType": "standard" | "integerNumber" | "alphanumeric",
//             "onEndEdit" (listener, given the text last)
//             A node has one control: a button, toggle, slider or text input.
//   "scrollView": "content", "viewport" (nodes; default viewport: its own),
//             "horizontal", "vertical", "wheelUnits", "inertia",
//             "decelerationRate" (0 to 1: the speed kept after a second)
//   "rectMask": {} (clips what lies under it)
//   "canvasGroup": "alpha", "blocksRaycasts", "interactable"
//   "pointerEvents": "onPointerDown", "onPointerUp" (listeners)
//   "horizontalLayout", "verticalLayout": "padding" { "left", "right",
//             "top", "bottom" }, "spacing", "childAlignment": "upperLeft" |
//             "upperCenter" | "upperRight" | "middleLeft" | "middleCenter" |
//             "middleRight" | "lowerLeft" | "lowerCenter" | "lowerRight",
//             "controlChildSize", "expandChildren", "fitWidth", "fitHeight"
//   "gridLayout": "padding", "childAlignment", "fitWidth", "fitHeight",
//             "cellSize" [w, h], "spacing" [x, y], "columns" (0: as many as fit)
//             A node has one layout group.
//   "layoutElement": "minWidth", "minHeight", "preferredWidth",
//             "preferredHeight", "flexibleWidth", "flexibleHeight" (-1: not
//             set), "ignoreLayout"
//   "joystick": "radius", "knob" (node);  "touchpad": "sensitivity"
//   "animation": "clips" (names of animation clips), "default" (one of
//             them), "playAutomatically"
//   "canvas": "referenceResolution" [w, h], "sortingOrder"
// An unknown widget kind or property, a value of the wrong type or out of
// its range, a duplicate name or key, an unknown picture role, colour,
// clip or node reference stops the load. Limits: 1 MiB a file, 4096 nodes,
// 32 levels of children.
//
// Threading: main loop only.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene.h"

namespace sky {

class AnimationLibrary;
class Label;
class OperationRegistry;
class Palette;
class PictureLibrary;
struct Picture;

// A picture of a role with its nine-slice borders (left, bottom, right,
// top, picture pixels; zero: it does not slice).
struct LayoutPicture {
    const Picture* picture = nullptr;
    glm::vec4 border{0.0f};
};

struct LayoutContext {
    const Palette* palette = nullptr;
    // The picture of a role ("panel"), nothing for a role there is none for
    // (an error). Unset: every image by role is a plain rectangle.
    std::function<std::optional<LayoutPicture>(const std::string& role)> pictureForRole;
    // Loads and checks the pictures given by path; null: plain rectangles.
    PictureLibrary* pictures = nullptr;
    // The clips "animation" names; null: the players get none.
    const AnimationLibrary* animations = nullptr;
    // Makes `label` show the text of `key` in the interface language.
    std::function<void(Label& label, const std::string& key)> localize;
};

// One listener a layout names: where ("menu/playBtn.button.onClick"),
// the operation and its arguments.
struct LayoutListener {
    std::string where;
    std::string operation;
    std::vector<std::string> arguments;
};

class LoadedLayout {
public:
    std::string file;
    std::vector<Node*> roots;  // the top nodes, valid while they live
    std::vector<LayoutListener> listeners;

    // A node by its path in the file ("menu/playBtn"); null when none.
    Node* Find(std::string_view path) const;
    // The same, or null with `error` naming the file and the path.
    Node* Require(std::string_view path, std::string& error) const;
    // False, with the file and the listener, when a listener names an
    // operation the registry does not have.
    bool CheckOperations(const OperationRegistry& operations, std::string& error) const;
};

bool LoadLayout(const std::string& relativePath, Node& parent, const LayoutContext& context, LoadedLayout& out,
                std::string& error);
bool ParseLayout(std::string_view text, const std::string& file, Node& parent, const LayoutContext& context,
                 LoadedLayout& out, std::string& error);

}  // namespace sky
