/*
 * Makes interface widgets by composing nodes: every widget starts from a rectangle under its
 * parent, and images, captions and controls are added on top. Pictures come by role from one
 * shared art map, which has to be set before a widget is made, because Dress reads it at that
 * moment. Without a picture the widget keeps its plain colour.
 */
#include "scene/widgets.h"

#include "meta/localization_labels.h"

namespace sky {
namespace {
// Borrowed, not owned, and shared by all builders. WidgetArtScope resets it to null rather than to
// an earlier map, so scopes are not to be nested.
const std::map<std::string, WidgetPicture>* currentArt = nullptr;

const WidgetPicture* ArtFor(const std::string& role) {
    if (!currentArt) return nullptr;
    auto it = currentArt->find(role);
    return it == currentArt->end() ? nullptr : &it->second;
}
}  // namespace

void SetWidgetArt(const std::map<std::string, WidgetPicture>* art) { currentArt = art; }

// The image's colour is left alone, so a picture is tinted by whatever colour the caller has set.
// Callers may ignore the result when a plain rectangle will do.
bool Dress(Image& image, const std::string& role) {
    const WidgetPicture* art = ArtFor(role);
    if (!art || !art->picture) return false;
    image.sprite = art->picture;
    // One non-zero border is enough to slice. A sliced picture stretches to its rectangle's shape
    // while its borders hold, so only an unsliced one keeps its aspect.
    const bool sliced = art->border != glm::vec4(0.0f);
    image.type = sliced ? Image::Type::Sliced : Image::Type::Simple;
    image.border = art->border;
    image.preserveAspect = !sliced;
    return true;
}

Node& MakeRect(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size) {
    Node& node = parent.CreateChild(name);
    auto& rect = node.AddComponent<RectTransform>();
    rect.anchorMin = anchor.min;
    rect.anchorMax = anchor.max;
    rect.sizeDelta = size;
    rect.SetAnchoredPosition(position);
    return node;
}

Node& MakeFill(Node& parent, const std::string& name) {
    Node& node = parent.CreateChild(name);
    node.AddComponent<RectTransform>().Stretch();
    return node;
}

Image& MakeImage(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                 glm::vec4 color) {
    Node& node = MakeRect(parent, name, anchor, position, size);
    auto& image = node.AddComponent<Image>();
    image.color = color;
    return image;
}

Label& MakeLabel(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                 float fontSize, const std::string& text, Label::Align align) {
    Node& node = MakeRect(parent, name, anchor, position, size);
    auto& label = node.AddComponent<Label>();
    label.fontSize = fontSize;
    label.alignment = align;
    // Labels let pointer hits through, so a caption does not take the press meant for the control
    // beneath it.
    label.raycastTarget = false;
    label.SetText(text);
    return label;
}

Label& MakeLocalizedLabel(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                          float fontSize, const std::string& key) {
    // The key itself is the text until Localization_Tmp replaces it.
    Label& label = MakeLabel(parent, name, anchor, position, size, fontSize, key);
    auto& localized = label.node().AddComponent<Localization_Tmp>();
    localized.t = &label;
    localized.key = key;
    return label;
}

namespace {

// A control's node: a rectangle with a background image (the button
// picture tinted by `color`) and, when a key is given, a localized caption
// child "label", beside an "icon" child when the icon role has a picture.
Node& MakeCaptioned(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                    const std::string& captionKey, glm::vec4 color, const std::string& iconRole = "") {
    Node& node = MakeRect(parent, name, anchor, position, size);
    Image& background = node.AddComponent<Image>();
    background.color = color;
    Dress(background, "button");
    float captionShift = 0.0f;
    if (!iconRole.empty()) {
        // Sizes follow the control's height. At a height of 100 the icon is 62 square and anchored
        // 50 in from the left edge, 2 up from the middle.
        const float side = size.y * 0.62f;
        Image& icon = MakeImage(node, "icon", Anchor::At(0.0f, 0.5f), {size.y * 0.5f, 2.0f}, {side, side});
        icon.raycastTarget = false;
        // The caption makes room only for an icon that has a picture. Otherwise the icon node
        // stays but is inactive, and the caption remains centred.
        if (Dress(icon, iconRole)) captionShift = size.y * 0.62f;
        else icon.node().SetActive(false);
    }
    if (!captionKey.empty()) {
        // Narrowing by the whole shift but moving by half of it keeps the right margin fixed. At a
        // height of 100 with an icon the shift is 62: the caption moves 31 right and is 78
        // narrower than the control, which with a centred pivot leaves margins of 70 on the left
        // and 8 on the right.
        Label& caption = MakeLocalizedLabel(node, "label", Anchor::Fill(), {captionShift * 0.5f, 0.0f},
                                            {-16.0f - captionShift, -8.0f}, size.y * 0.42f, captionKey);
        caption.bestFit = true;  // one line in every language
        caption.minFontSize = size.y * 0.18f;
    }
    return node;
}

}  // namespace

Button& MakeButton(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   const std::string& captionKey, glm::vec4 color, const std::string& iconRole) {
    return MakeCaptioned(parent, name, anchor, position, size, captionKey, color, iconRole).AddComponent<Button>();
}

Slider& MakeSlider(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   glm::vec4 fillColor) {
    Node& node = MakeRect(parent, name, anchor, position, size);
    Image& back = node.AddComponent<Image>();
    back.color = glm::vec4(0.1f, 0.1f, 0.12f, 0.8f);
    // The dark colour is for the plain rectangle only; white lets the picture show its own
    // colours.
    if (Dress(back, "barBack")) back.color = glm::vec4(1.0f);
    auto& slider = node.AddComponent<Slider>();
    // The slider starts as a display, like a progress bar; a caller that wants it dragged must
    // switch this on.
    slider.interactable = false;
    // The fill spans its area from the left edge to the value.
    Node& area = MakeFill(node, "fillArea");
    // Insets the fill by 3 units on each side, so the back shows as a rim around it.
    area.GetComponent<RectTransform>()->Stretch(3.0f, 3.0f, 3.0f, 3.0f);
    Image& fill = MakeImage(area, "fill", Anchor::Fill(), {0.0f, 0.0f}, {0.0f, 0.0f}, fillColor);
    fill.raycastTarget = false;
    Dress(fill, "barFill");
    slider.fillRect = fill.node().GetComponent<RectTransform>();
    // Runs after fillRect is set, so the fill matches the slider's value from the start.
    slider.UpdateVisuals();
    return slider;
}

Toggle& MakeToggle(Node& parent, const std::string& name, Anchor anchor, glm::vec2 position, glm::vec2 size,
                   const std::string& captionKey, glm::vec4 color) {
    Node& node = MakeCaptioned(parent, name, anchor, position, size, captionKey, color);
    auto& toggle = node.AddComponent<Toggle>();
    // The mark: a bar along the bottom edge, shown while the toggle is on.
    Image& mark = MakeImage(node, "mark", Anchor{{0.0f, 0.0f}, {1.0f, 0.0f}}, {0.0f, 6.0f}, {-24.0f, 8.0f},
                            glm::vec4(1.0f, 0.85f, 0.3f, 1.0f));
    mark.raycastTarget = false;
    // The mark is 24 units narrower than the toggle and 8 high, anchored 6 above the bottom edge.
    toggle.graphic = &mark;
    // Sets the mark by hand to match the toggle's present state, so it is right before any change
    // of value. Only the image is switched; its node stays active.
    mark.SetEnabled(toggle.IsOn());
    return toggle;
}

}  // namespace sky
