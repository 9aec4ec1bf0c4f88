// Layout files: broken ones stop with the file and the node, a good one
// becomes the widgets it describes, and a listener named by an operation
// runs that operation when its control is used.
#include "platform/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/palette.h"
#include "platform/picture.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "platform/ui_layout.h"
#include "platform/world.h"
#include "tests/common/temp_content_root.h"

namespace sky {
namespace {

// Fixture for the layout tests: a world with one 1920 x 1080 canvas, and a context that answers
// every lookup a layout makes (colours, picture roles, clips, localized text) from members of the
// fixture. GoogleTest builds a new fixture for each test, so the canvas starts without children
// and a test may change the context freely.
class LayoutFile : public ::testing::Test {
protected:
    // Owns the node tree; canvas below is only a pointer into it.
    World world;
    Node* canvas = nullptr;
    Palette palette;
    // The two pictures are compared by address in the tests, so an image must point at these very
    // objects to pass.
    Picture panel{"Pictures/UI/panel.png", 64, 64};
    Picture icon{"Pictures/UI/icon.png", 32, 32};
    AnimationLibrary clips;
    // Filled by context.localize in the order labels ask for text; labels with plain "text" must
    // not show up here.
    std::vector<std::pair<std::string, std::string>> localized;  // node, key
    // Holds raw pointers to the palette and the clips and lambdas that capture this, so it is
    // usable only while the fixture lives.
    LayoutContext context;

    LayoutFile() {
        world.screen() = ScreenSize{1920, 1080};
        canvas = &world.Root().CreateChild("Canvas");
        canvas->AddComponent<RectTransform>();
        // The canvas gets the same size as the world's screen, which keeps its scale at 1: numbers
        // in a layout then equal pixels in the rectangle checks.
        canvas->AddComponent<Canvas>().ApplyScreen(1920, 1080);
        palette.Set("primary", {0.95f, 0.62f, 0.12f, 1.0f});
        palette.Set("panel", {0.07f, 0.11f, 0.18f, 0.92f});
        // The one clip the library knows. A layout that names "Item_Scale" finds it, any other
        // name is an error.
        AnimationClip pop;
        pop.name = "Item_Scale";
        pop.lengthSec = 0.5f;
        clips.Add(pop);
        context.palette = &palette;
        // A role outside these two gives nullopt, which the loader reports as an error. The
        // borders decide how the image is drawn: panel with 8 on each side comes out sliced, icon
        // with zero borders comes out simple.
        context.pictureForRole = [this](const std::string& role) -> std::optional<LayoutPicture> {
            if (role == "panel") return LayoutPicture{&panel, {8, 8, 8, 8}};
            if (role == "icon") return LayoutPicture{&icon, glm::vec4(0.0f)};
            return std::nullopt;
        };
        context.animations = &clips;
        // Only records the request and leaves the label's text alone, so a test can see what the
        // loader itself put there.
        context.localize = [this](Label& label, const std::string& key) {
            localized.emplace_back(label.node().name, key);
        };
    }

    // Loads text under the canvas with a fixed file name, which is why the expected errors start
    // with "Interface/test.json: ". A successful call leaves its nodes on the canvas, so a second
    // one in the same test adds to them.
    bool Parse(const std::string& text, LoadedLayout& out, std::string& error) {
        return ParseLayout(text, "Interface/test.json", *canvas, context, out, error);
    }
};

// ---------------------------------------------------------------- broken files

TEST_F(LayoutFile, ABrokenFileStopsTheLoadNamingTheFileAndTheNodeAndAddsNothing) {
    // One innermost node wrapped 40 times makes a chain of 41 nested nodes, well past the limit of
    // 32 levels. It is built by a loop because the text would be unreadable if written out.
    std::string deep = R"({"name": "n"})";
    for (int i = 0; i < 40; ++i) deep = R"({"name": "n", "children": [)" + deep + "]}";
    // In the expected errors a slash joins node names and a dot leads into the properties:
    // menu/shopBtn.image.color is the color of the image on the node shopBtn inside menu. A node
    // that has no name yet is given by its index, as in nodes[0].name.
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"not JSON", R"({"nodes": [)", "Interface/test.json: not valid JSON"},
        {"no node list", R"({"node": []})", "Interface/test.json: node: unknown property"},
        {"a node without a name", R"({"nodes": [{"rect": {}}]})", "Interface/test.json: nodes[0].name: missing"},
        {"a name with a slash", R"({"nodes": [{"name": "a/b"}]})",
         "Interface/test.json: nodes[0].name: a name has no \"/\", is not \"..\" and is at most 128 bytes"},
        {"an unknown widget kind", R"({"nodes": [{"name": "menu", "children": [{"name": "playerBtn", "imgae": {}}]}]})",
         "Interface/test.json: menu/playerBtn: unknown widget kind \"imgae\""},
        {"an unknown property", R"({"nodes": [{"name": "menu", "image": {"colour": "primary"}}]})",
         "Interface/test.json: menu.image.colour: unknown property"},
        {"a colour not in the palette",
         R"({"nodes": [{"name": "menu", "children": [{"name": "shopBtn", "image": {"color": "primry"}}]}]})",
         "Interface/test.json: menu/shopBtn.image.color: no colour \"primry\" in the palette"},
        {"a malformed colour", R"({"nodes": [{"name": "menu", "label": {"color": "#12345"}}]})",
         "Interface/test.json: menu.label.color: \"#12345\" is not a colour: \"#RRGGBB\" or \"#RRGGBBAA\""},
        {"an anchor out of range", R"({"nodes": [{"name": "menu", "rect": {"anchor": [1.5, 0]}}]})",
         "Interface/test.json: menu.rect.anchor: each must be from 0 to 1"},
        {"a size that is not two numbers", R"({"nodes": [{"name": "menu", "rect": {"size": [100]}}]})",
         "Interface/test.json: menu.rect.size: expected 2 numbers"},
        {"a stretch with a position",
         R"({"nodes": [{"name": "menu", "rect": {"stretch": [0, 0, 0, 0], "position": [1, 1]}}]})",
         "Interface/test.json: menu.rect.position: \"stretch\" places the node: give one or the other"},
        {"a font size of 0",
         R"({"nodes": [{"name": "menu", "children": [{"name": "title", "label": {"fontSize": 0}}]}]})",
         "Interface/test.json: menu/title.label.fontSize: must be from 1 to 1000"},
        {"a deceleration rate above 1", R"({"nodes": [{"name": "list", "scrollView": {"decelerationRate": 1.5}}]})",
         "Interface/test.json: list.scrollView.decelerationRate: must be from 0 to 1"},
        {"a wrong type", R"({"nodes": [{"name": "menu", "active": "no"}]})",
         "Interface/test.json: menu.active: expected true or false"},
        {"an unknown alignment", R"({"nodes": [{"name": "menu", "label": {"align": "middle"}}]})",
         "Interface/test.json: menu.label.align: must be one of left, center, right"},
        {"a duplicate name",
         R"({"nodes": [{"name": "menu", "children": [{"name": "shopBtn"}, {"name": "mapBtn"}, {"name": "shopBtn"}]}]})",
         "Interface/test.json: menu/shopBtn: duplicate name: a sibling has it too"},
        {"a duplicate key",
         R"({"nodes": [{"name": "menu", "children": [{"name": "shopBtn", "image": {}, "image": {}}]}]})",
         "Interface/test.json: menu/shopBtn: \"image\" is given twice"},
        {"a duplicate key in a rect", R"({"nodes": [{"name": "menu", "rect": {"size": [1, 1], "size": [2, 2]}}]})",
         "Interface/test.json: menu.rect: \"size\" is given twice"},
        {"two graphics", R"({"nodes": [{"name": "menu", "image": {}, "label": {}}]})",
         "Interface/test.json: menu: a node has one graphic: an image or a label"},
        {"two controls", R"({"nodes": [{"name": "menu", "button": {}, "slider": {}}]})",
         "Interface/test.json: menu: a node has one control: a button, a toggle, a slider or a text input"},
        {"an unknown picture role", R"({"nodes": [{"name": "menu", "image": {"picture": "panle"}}]})",
         "Interface/test.json: menu.image.picture: no picture of the role \"panle\""},
        {"a fill on a simple image", R"({"nodes": [{"name": "ring", "image": {"fill": {"amount": 0.5}}}]})",
         "Interface/test.json: ring.image.fill: goes with \"type\": \"filled\""},
        {"a fill origin its method lacks",
         R"({"nodes": [{"name": "ring", "image": {"type": "filled", "fill": {"method": "vertical", "origin": 2}}}]})",
         "Interface/test.json: ring.image.fill.origin: must be from 0 to 1"},
        {"a reference to no node",
         R"({"nodes": [{"name": "menu", "children": [{"name": "lb", "toggle": {"graphic": "mark"}}]}]})",
         "Interface/test.json: menu/lb.toggle.graphic: no node \"mark\" from here"},
        {"a reference out of the file", R"({"nodes": [{"name": "menu", "toggle": {"graphic": "../../Canvas"}}]})",
         "Interface/test.json: menu.toggle.graphic: no node \"../../Canvas\" from here"},
        {"a reference to the wrong kind",
         R"({"nodes": [{"name": "lb", "toggle": {"graphic": "mark"}, "children": [{"name": "mark"}]}]})",
         "Interface/test.json: lb.toggle.graphic: \"mark\" is not a graphic (an image or a label)"},
        {"a listener that is no operation", R"({"nodes": [{"name": "gameBtn", "button": {"onClick": "Play"}}]})",
         "Interface/test.json: gameBtn.button.onClick: \"Play\" is not an operation's name (Component.Operation)"},
        {"a listener with an open quote", R"({"nodes": [{"name": "gameBtn", "button": {"onClick": "A.B \"x"}}]})",
         "Interface/test.json: gameBtn.button.onClick: a quote is not closed"},
        {"a listener of the wrong type", R"({"nodes": [{"name": "gameBtn", "button": {"onClick": 3}}]})",
         "Interface/test.json: gameBtn.button.onClick: expected an operation and its arguments "
         "(\"Menu.Show false\") or a list of them"},
        {"an unknown clip", R"({"nodes": [{"name": "figure", "animation": {"clips": ["Item_Scale", "Item_Spin"]}}]})",
         "Interface/test.json: figure.animation.clips[1]: no animation clip \"Item_Spin\""},
        {"a slider whose max is below its min", R"({"nodes": [{"name": "bar", "slider": {"min": 5, "max": 1}}]})",
         "Interface/test.json: bar.slider.max: must not be below \"min\""},
        {"children nested too deep", R"({"nodes": [)" + deep + "]}",
         "Interface/test.json: n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n/n.children: nested deeper "
         "than 32 "
         "levels"},
    };
    // All cases share one canvas, so a case that left a node behind would also fail the child
    // counts of the cases after it; look at the first failure. The checks are EXPECT, so one wrong
    // message does not hide the rest.
    for (const auto& c : cases) {
        // A new result for each case, so that the empty roots checked below belong to this load
        // and not to an earlier one.
        LoadedLayout loaded;
        std::string error;
        EXPECT_FALSE(Parse(c.text, loaded, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(canvas->childCount(), 0) << c.what << ": a failed load adds nothing";
        EXPECT_TRUE(loaded.roots.empty()) << c.what;
    }
}

// The first list sets each scrolling property away from its default, the second sets none, so both
// the reading and the defaults are covered.
TEST_F(LayoutFile, AScrollViewReadsHowItCoasts) {
    LoadedLayout layout;
    std::string error;
    ASSERT_TRUE(Parse(R"({"nodes": [{"name": "list", "rect": {"size": [300, 300]}, "rectMask": {},
        "scrollView": {"content": "content", "inertia": false, "decelerationRate": 0.5},
        "children": [{"name": "content", "rect": {"size": [300, 900]}}]},
        {"name": "plain", "scrollView": {}}]})",
                      layout, error))
        << error;
    auto* view = layout.Find("list")->GetComponent<ScrollView>();
    EXPECT_FALSE(view->inertia);
    EXPECT_EQ(view->decelerationRate, 0.5f);
    // "content" is a path that starts at the scroll view's own node, so it resolves to
    // list/content; the view keeps that node's RectTransform.
    EXPECT_EQ(view->content, layout.Find("list/content")->GetComponent<RectTransform>());
    auto* plain = layout.Find("plain")->GetComponent<ScrollView>();
    EXPECT_TRUE(plain->inertia) << "lists coast unless told not to";
    // The rate a list gets when the file gives no "decelerationRate".
    EXPECT_EQ(plain->decelerationRate, 0.135f);
}

// Both failures come from LoadLayout, which reads the text through the content root, unlike the
// other tests of broken files, which hand the text over directly.
TEST_F(LayoutFile, AMissingFileIsNamedAndTooManyNodesAreRefused) {
    test::TempContentRoot root;
    LoadedLayout loaded;
    std::string error;
    // Nothing has been written to the temporary root at this point, so the path leads to no file.
    EXPECT_FALSE(LoadLayout("Interface/main_menu.json", *canvas, context, loaded, error));
    EXPECT_EQ(error, "Interface/main_menu.json: file is missing");
    std::string many = R"({"nodes": [{"name": "list", "children": [)";
    // Rows row0 to row4999 go into one list; the comma stands before every row but the first,
    // which keeps the JSON valid so that only the node limit can refuse it.
    for (int i = 0; i < 5000; ++i) many += (i ? "," : "") + std::string(R"({"name": "row)") + std::to_string(i) + "\"}";
    // The closing text ends the children, the list node, the node list and the document, in that
    // order.
    root.Write("Interface/list.json", many + "]}]}");
    EXPECT_FALSE(LoadLayout("Interface/list.json", *canvas, context, loaded, error));
    // The list itself is the first node, so row0 to row4094 bring the count to 4096, the most a
    // file may have, and row4095 is the first one over.
    EXPECT_EQ(error, "Interface/list.json: list/row4095: more than 4096 nodes");
    // The nodes counted before the limit was passed must not stay on the canvas either.
    EXPECT_EQ(canvas->childCount(), 0);
}

// ---------------------------------------------------------------- a good layout

constexpr const char* kGoodLayout = R"({
  "nodes": [
    {
      "name": "menu",
      "rect": {"stretch": [0, 0, 0, 0]},
      "children": [
        {
          "name": "moneyPanel",
          "rect": {"anchor": [1, 1], "pivot": [1, 1], "position": [-20, -30], "size": [300, 84]},
          "image": {"picture": "panel", "color": "#FFFFFFEB"},
          "children": [
            {"name": "moneyIcon", "rect": {"anchor": [0, 0.5], "position": [42, 0], "size": [60, 60]},
             "image": {"picture": "icon", "colorWithoutPicture": "primary", "hideWithoutPicture": true, "raycastTarget": false}},
            {"name": "moneyTmp", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [36, 0], "size": [-90, 0]},
             "label": {"text": "0", "fontSize": 46, "align": "right", "color": "primary"}}
          ]
        },
        {
          "name": "shopBtn",
          "rect": {"anchor": [0, 0.5], "position": [190, 50], "size": [280, 110]},
          "image": {"color": "panel"},
          "button": {"colors": {"pressed": "#808080FF"}, "onClick": "Shop.Open"},
          "children": [
            {"name": "label", "rect": {"stretch": [8, 4, 8, 4]},
             "label": {"key": "menu_shop", "fontSize": 46, "bestFit": true, "minFontSize": 20}}
          ]
        },
        {
          "name": "reloadingGUI",
          "active": false,
          "children": [
            {"name": "myReloadImg", "rect": {"stretch": [0, 0, 0, 0]},
             "image": {"picture": "icon", "type": "filled", "fill": {"method": "radial360", "origin": 2, "amount": 0.25}}}
          ]
        },
        {
          "name": "languages",
          "toggleGroup": {},
          "horizontalLayout": {"spacing": 10, "padding": {"left": 5}, "childAlignment": "middleLeft"},
          "children": [
            {"name": "ru", "rect": {"size": [100, 50]}, "image": {}, "toggle": {"isOn": true, "graphic": "mark", "group": ".."},
             "children": [{"name": "mark", "image": {"color": "primary"}}]},
            {"name": "en", "rect": {"size": [100, 50]}, "image": {}, "toggle": {"graphic": "mark", "group": ".."},
             "children": [{"name": "mark", "image": {"color": "primary"}}]}
          ]
        },
        {
          "name": "myHpImage",
          "rect": {"anchor": [0, 1], "position": [260, -60], "size": [440, 46]},
          "slider": {"interactable": false, "max": 200, "value": 50, "fill": "fillArea/fill"},
          "children": [
            {"name": "fillArea", "rect": {"stretch": [3, 3, 3, 3]},
             "children": [{"name": "fill", "rect": {"stretch": [0, 0, 0, 0]}, "image": {"color": "primary"}}]}
          ]
        },
        {
          "name": "myJoistic",
          "rect": {"anchor": [0, 0], "position": [240, 240], "size": [320, 320]},
          "image": {"color": "#FFFFFF40"},
          "joystick": {"radius": 120, "knob": "knob"},
          "animation": {"clips": ["Item_Scale"], "default": "Item_Scale"},
          "children": [{"name": "knob", "rect": {"size": [130, 130]}, "image": {"raycastTarget": false}}]
        }
      ]
    },
    {"name": "overlay", "rect": {"stretch": [0, 0, 0, 0]}, "canvasGroup": {"alpha": 0.5, "blocksRaycasts": false}, "rectMask": {}}
  ]
})";

// Loads the sample file once and checks it part by part, then loads it a second time into the
// running world. The order matters: the rectangles are read after a frame has run, and the marks
// of the toggles are checked before the tap that switches them.
TEST_F(LayoutFile, AGoodLayoutBecomesItsNodesWithTheirRectanglesKindsPropertiesAndActiveFlags) {
    test::TempContentRoot root;
    root.Write("Interface/menu.json", kGoodLayout);
    LoadedLayout layout;
    std::string error;
    ASSERT_TRUE(LoadLayout("Interface/menu.json", *canvas, context, layout, error)) << error;
    world.LoadScene();
    world.RunFrame(1.0f / 60.0f);  // the layout groups arrange their children

    // The entries are indexed right below, so a wrong count has to end the test here.
    ASSERT_EQ(layout.roots.size(), 2u);
    EXPECT_EQ(layout.roots[0], canvas->Find("menu"));
    EXPECT_EQ(layout.roots[1], canvas->Find("overlay"));
    // Paths given to the loaded layout begin at its root nodes, and here they lead to the same
    // nodes as paths from the canvas.
    EXPECT_EQ(layout.Find("menu/moneyPanel/moneyTmp"), canvas->Find("menu/moneyPanel/moneyTmp"));
    EXPECT_EQ(layout.Find("menu/nothing"), nullptr);
    // Find just returns null for an absent path; Require also writes an error that names the file
    // and the path. The sample has no gameBtn.
    EXPECT_EQ(layout.Require("menu/gameBtn", error), nullptr);
    EXPECT_EQ(error, "Interface/menu.json: menu/gameBtn: missing, and the code needs it");

    // Rectangles: on a 1920 x 1080 canvas at scale 1.
    const auto* money = layout.Find("menu/moneyPanel")->GetComponent<RectTransform>();
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->anchorMin, glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(money->pivot, glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(money->sizeDelta, glm::vec2(300.0f, 84.0f));
    EXPECT_EQ(money->AnchoredPosition(), glm::vec2(-20.0f, -30.0f));
    // The anchor (1, 1) is the canvas corner (1920, 1080), and the position (-20, -30) moves the
    // pivot to (1900, 1050). With the pivot at (1, 1) that point is the panel's own top right
    // corner, which is corner 2.
    EXPECT_EQ(glm::vec2(money->WorldCorners()[2]), glm::vec2(1900.0f, 1050.0f)) << "top right corner";
    const auto* caption = layout.Find("menu/shopBtn/label")->GetComponent<RectTransform>();
    // The button is 280 x 110 and the margins are 8 left and right, 4 top and bottom: 280 - 16 =
    // 264 and 110 - 8 = 102.
    EXPECT_EQ(caption->Size(), glm::vec2(264.0f, 102.0f)) << "stretched with its margins";
    // With anchors spread over the whole parent, "size" is added to the parent's size: 300 - 90 =
    // 210 wide and 84 + 0 = 84 high.
    EXPECT_EQ(layout.Find("menu/moneyPanel/moneyTmp")->GetComponent<RectTransform>()->Size(), glm::vec2(210.0f, 84.0f));

    // Images: a role's picture sliced by its borders and tinted; plain ones.
    const auto* panelImage = layout.Find("menu/moneyPanel")->GetComponent<Image>();
    EXPECT_EQ(panelImage->sprite, &panel);
    // The file gives no "type" here: the image is sliced because the role's picture comes with
    // borders.
    EXPECT_EQ(panelImage->type, Image::Type::Sliced);
    EXPECT_EQ(panelImage->border, glm::vec4(8.0f));
    // A sliced panel has to fill its rectangle, while the simple icon below keeps its picture's
    // proportions. Neither is written in the file.
    EXPECT_FALSE(panelImage->preserveAspect);
    // The last two digits of "#FFFFFFEB" are the alpha: EB is 235 of 255.
    EXPECT_NEAR(panelImage->color.a, 235.0f / 255.0f, 1e-6f);
    const auto* iconImage = layout.Find("menu/moneyPanel/moneyIcon")->GetComponent<Image>();
    EXPECT_EQ(iconImage->sprite, &icon);
    EXPECT_EQ(iconImage->type, Image::Type::Simple);
    EXPECT_TRUE(iconImage->preserveAspect);
    // The file's "colorWithoutPicture" must have no effect here, since the role did give a
    // picture; the test without pictures covers the other side.
    EXPECT_EQ(iconImage->color, glm::vec4(1.0f)) << "the picture as it is";
    EXPECT_FALSE(iconImage->raycastTarget);
    const auto* shopImage = layout.Find("menu/shopBtn")->GetComponent<Image>();
    EXPECT_EQ(shopImage->sprite, nullptr);
    // "panel" is looked up as a colour here and as a picture role on moneyPanel; the two kinds of
    // name are separate, so this image has the colour and no sprite.
    EXPECT_EQ(shopImage->color, *palette.Find("panel"));
    const auto* ring = layout.Find("menu/reloadingGUI/myReloadImg")->GetComponent<Image>();
    EXPECT_EQ(ring->type, Image::Type::Filled);
    EXPECT_EQ(ring->fillMethod, Image::FillMethod::Radial360);
    // The origins allowed depend on the fill method: 2 is fine for radial360 but is refused for a
    // vertical fill, which takes only 0 and 1.
    EXPECT_EQ(ring->fillOrigin, 2);
    // Not given in the file, so this is the default direction.
    EXPECT_TRUE(ring->fillClockwise);
    EXPECT_FLOAT_EQ(ring->fillAmount, 0.25f);

    // Labels: text or a key handed to the localizer, sizes, alignment.
    const auto* moneyLabel = layout.Find("menu/moneyPanel/moneyTmp")->GetComponent<Label>();
    EXPECT_EQ(moneyLabel->Text(), "0");
    EXPECT_EQ(moneyLabel->fontSize, 46.0f);
    EXPECT_EQ(moneyLabel->alignment, Label::Align::Right);
    EXPECT_EQ(moneyLabel->color, *palette.Find("primary"));
    // The file does not mention raycasts for this label, so labels let touches through unless told
    // otherwise, and a caption does not cover the button under it.
    EXPECT_FALSE(moneyLabel->raycastTarget);
    const auto* shopLabel = layout.Find("menu/shopBtn/label")->GetComponent<Label>();
    EXPECT_EQ(shopLabel->Text(), "menu_shop") << "the key until the language's text comes";
    EXPECT_TRUE(shopLabel->bestFit);
    EXPECT_EQ(shopLabel->minFontSize, 20.0f);
    // One request only: moneyTmp has plain "text" and is not localized. The first string is the
    // node's own name, not its path.
    EXPECT_EQ(localized, (std::vector<std::pair<std::string, std::string>>{{"label", "menu_shop"}}));

    // Controls and their references.
    const auto* shop = layout.Find("menu/shopBtn")->GetComponent<Button>();
    ASSERT_NE(shop, nullptr);
    // The file names no target, so the button tints the image on its own node.
    EXPECT_EQ(shop->TargetGraphic(), shopImage);
    // The red part of "#808080FF" is 80 in hexadecimal, 128 of 255.
    EXPECT_NEAR(shop->colors.pressed.r, 128.0f / 255.0f, 1e-6f);
    // The listener is attached although nothing in this test exposes Shop.Open; operation names
    // are looked up later, when the listener runs.
    EXPECT_EQ(shop->onClick.ListenerCount(), 1u);
    auto* ru = layout.Find("menu/languages/ru")->GetComponent<Toggle>();
    auto* en = layout.Find("menu/languages/en")->GetComponent<Toggle>();
    ASSERT_TRUE(ru && en);
    // The group is given as "..", the parent of the toggle's node, which is the languages node
    // that carries the ToggleGroup.
    EXPECT_EQ(ru->group, layout.Find("menu/languages")->GetComponent<ToggleGroup>());
    EXPECT_EQ(en->group, ru->group);
    EXPECT_TRUE(ru->IsOn());
    // "isOn" from the file has to reach the mark as well as the flag: ru starts on with its mark
    // shown, en says nothing and starts off.
    EXPECT_TRUE(ru->graphic->enabled());
    EXPECT_FALSE(en->graphic->enabled()) << "the mark shows while the toggle is on";
    std::string tapError;
    // The tap goes to en alone; ru has to go off through the group they share.
    ASSERT_TRUE(Tap(en->node(), tapError)) << tapError;
    EXPECT_TRUE(en->IsOn());
    EXPECT_FALSE(ru->IsOn()) << "one of a group is on";
    const auto* hp = layout.Find("menu/myHpImage")->GetComponent<Slider>();
    EXPECT_FALSE(hp->interactable);
    EXPECT_EQ(hp->maxValue, 200.0f);
    EXPECT_EQ(hp->Value(), 50.0f);
    EXPECT_EQ(hp->fillRect, layout.Find("menu/myHpImage/fillArea/fill")->GetComponent<RectTransform>());
    // The fill area is the slider's 440 less a margin of 3 on each side, 434. The value 50 of 200
    // is a quarter, so the fill is 108.5 wide.
    EXPECT_NEAR(hp->fillRect->Size().x, 434.0f * 0.25f, 0.01f) << "the fill reaches the value";
    const auto* stick = layout.Find("menu/myJoistic")->GetComponent<Joystick>();
    EXPECT_EQ(stick->radius, 120.0f);
    // The knob is kept as a node, found by a path from the joystick's own node.
    EXPECT_EQ(stick->knob, layout.Find("menu/myJoistic/knob"));
    const auto* animation = layout.Find("menu/myJoistic")->GetComponent<Animation>();
    ASSERT_EQ(animation->clips.size(), 1u);
    // The default clip is the library's own entry, compared by address with what the library
    // returns for that name.
    EXPECT_EQ(animation->defaultClip, clips.Find("Item_Scale"));

    // Layout groups arrange what the file puts in them.
    const auto* row = layout.Find("menu/languages")->GetComponent<HorizontalLayoutGroup>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spacing, 10.0f);
    EXPECT_EQ(row->padding.left, 5.0f);
    EXPECT_EQ(row->childAlignment, TextAnchor::MiddleLeft);
    const float ruLeft = ru->node().GetComponent<RectTransform>()->WorldCorners()[0].x;
    const float enLeft = en->node().GetComponent<RectTransform>()->WorldCorners()[0].x;
    // One toggle's width of 100 plus the spacing of 10. The left padding of 5 moves both toggles
    // alike and drops out of the difference.
    EXPECT_FLOAT_EQ(enLeft - ruLeft, 110.0f);

    // Active flags, canvas groups and masks.
    EXPECT_FALSE(layout.Find("menu/reloadingGUI")->activeSelf());
    // activeSelf is a node's own flag: the child keeps true although its parent is switched off.
    EXPECT_TRUE(layout.Find("menu/reloadingGUI/myReloadImg")->activeSelf());
    EXPECT_TRUE(layout.Find("menu/moneyPanel/moneyIcon")->activeSelf());
    const auto* overlay = layout.Find("overlay")->GetComponent<CanvasGroup>();
    EXPECT_EQ(overlay->alpha, 0.5f);
    EXPECT_FALSE(overlay->blocksRaycasts);
    EXPECT_NE(layout.Find("overlay")->GetComponent<RectMask>(), nullptr);

    // Loaded again into the running scene (a reload), it stands in the same
    // places and its controls wake as they show.
    Node& second = canvas->CreateChild("second");
    // Stretching the new parent gives it the canvas's rectangle, and the comparison of corners
    // below relies on that. Having a parent of its own also keeps the second "menu" apart from the
    // first.
    second.AddComponent<RectTransform>().Stretch();
    LoadedLayout again;
    ASSERT_TRUE(LoadLayout("Interface/menu.json", second, context, again, error)) << error;
    // The reloaded toggles get their places from the layout group, so a frame must run before
    // their corners are compared.
    world.RunFrame(1.0f / 60.0f);
    for (const char* path :
         {"menu/moneyPanel", "menu/shopBtn/label", "menu/myHpImage/fillArea/fill", "menu/languages/en"}) {
        const auto first = layout.Find(path)->GetComponent<RectTransform>()->WorldCorners();
        const auto reloaded = again.Find(path)->GetComponent<RectTransform>()->WorldCorners();
        for (int corner = 0; corner < 4; ++corner) EXPECT_EQ(first[corner], reloaded[corner]) << path;
    }
    // No second LoadScene was called: a control added to a running world has to wake by itself.
    EXPECT_TRUE(again.Find("menu/languages/ru")->GetComponent<Toggle>()->HasAwoken());
    // Its new parent is active, so only the "active": false in the file can keep this node out of
    // the hierarchy.
    EXPECT_FALSE(again.Find("menu/reloadingGUI")->activeInHierarchy());
}

// Loads the same sample with the picture and text callbacks taken away and checks what images and
// labels fall back to.
TEST_F(LayoutFile, WithoutPicturesImagesArePlainRectanglesOrHidden) {
    // An empty callback is different from one that returns nullopt: with no callback a role is
    // simply left without a picture and the load succeeds, while a callback that does not know the
    // role makes it fail.
    context.pictureForRole = nullptr;  // tests build interfaces without content
    context.localize = nullptr;
    LoadedLayout layout;
    std::string error;
    ASSERT_TRUE(Parse(kGoodLayout, layout, error)) << error;
    const auto* iconNode = layout.Find("menu/moneyPanel/moneyIcon");
    EXPECT_FALSE(iconNode->activeSelf()) << "hidden where its role has no picture";
    // With no picture to show, the icon takes its "colorWithoutPicture", even though
    // "hideWithoutPicture" has switched its node off.
    EXPECT_EQ(iconNode->GetComponent<Image>()->color, *palette.Find("primary"));
    const auto* panelImage = layout.Find("menu/moneyPanel")->GetComponent<Image>();
    EXPECT_EQ(panelImage->sprite, nullptr);
    // Without a picture there are no borders to slice by, so the panel becomes a plain rectangle.
    EXPECT_EQ(panelImage->type, Image::Type::Simple);
    EXPECT_FALSE(panelImage->preserveAspect);
    // With no localizer at all, the key still serves as the label's text.
    EXPECT_EQ(layout.Find("menu/shopBtn/label")->GetComponent<Label>()->Text(), "menu_shop");
}

// A picture named by its path goes through the picture library: first a path with no file behind
// it, then a tiny file written to the temporary root.
TEST_F(LayoutFile, APictureByPathIsCheckedAsContent) {
    test::TempContentRoot root;
    PictureLibrary pictures;
    context.pictures = &pictures;
    LoadedLayout layout;
    std::string error;
    EXPECT_FALSE(
        Parse(R"({"nodes": [{"name": "avatar", "image": {"picturePath": "Pictures/none.png"}}]})", layout, error));
    // Searching backwards from position 0 can match only at the very start, so this reads "begins
    // with". The rest of the message comes from the picture check and only has to contain the
    // path, as the next line asks.
    EXPECT_EQ(error.rfind("Interface/test.json: avatar.image.picturePath: ", 0), 0u) << error;
    EXPECT_NE(error.find("Pictures/none.png"), std::string::npos) << error;
    // The length 29 has to be given because the text holds zero bytes, and a string made from the
    // bare literal would end at the first one. The file stops after the header and has no pixels;
    // the header is enough to learn the size.
    root.Write("Pictures/dot.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x06\0\0\0", 29));
    ASSERT_TRUE(
        Parse(R"({"nodes": [{"name": "avatar", "image": {"picturePath": "Pictures/dot.png"}}]})", layout, error))
        << error;
    const Image* image = layout.Find("avatar")->GetComponent<Image>();
    ASSERT_NE(image->sprite, nullptr);
    // Width and height differ, so a mix-up of the two would show.
    EXPECT_EQ(image->sprite->widthPx, 2);
    EXPECT_EQ(image->sprite->heightPx, 3);
}

// Two rounds of random damage: first to the bytes, which mostly tests the JSON reader, then to the
// values of a well-formed document, which gets past the syntax and reaches the layout's own
// checks.
TEST_F(LayoutFile, MangledFilesNeverCrashAndEitherLoadOrNameTheFile) {
    // Bytes of a good file changed, dropped or repeated, as a bad edit or a
    // torn copy leaves them: every one loads or says what is wrong.
    RandomGenerator random(20240611);
    const std::string good = kGoodLayout;
    // Mostly characters that carry JSON's structure, plus a control byte and a byte that is not
    // valid UTF-8. The literal also ends in a zero byte, which the draw below leaves out by taking
    // sizeof less 1.
    const char replacements[] = "{}[]\",:0-9.e\\ \x01\xff";
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = good;
        // The code counts on Range leaving out its upper bound: Range(1, 4) is one to three edits,
        // and Range(0, size) is a valid index.
        for (int edit = random.Range(1, 4); edit > 0; --edit) {
            // Drawn anew for each edit because the edits change the length. Three cuts of at most
            // 39 bytes cannot empty a text of this size.
            const auto at = static_cast<std::size_t>(random.Range(0, static_cast<int>(text.size())));
            switch (random.Range(0, 3)) {
                case 0: text[at] = replacements[random.Range(0, sizeof(replacements) - 1)]; break;
                case 1: text.erase(at, static_cast<std::size_t>(random.Range(1, 40))); break;
                // substr makes a copy first, so the text is not read while it is being changed. A
                // length that runs past the end is cut short by substr, as it is by erase above.
                default: text.insert(at, text.substr(at, static_cast<std::size_t>(random.Range(1, 40)))); break;
            }
        }
        // Each round gets its own parent: rounds that load leave their nodes behind, and on a
        // shared parent the check for no children would fail after the first of them.
        Node& parent = canvas->CreateChild("round" + std::to_string(round));
        parent.AddComponent<RectTransform>();
        LoadedLayout layout;
        std::string error;
        // Either outcome is accepted; what is tested is that a refusal names the file and adds
        // nothing.
        if (ParseLayout(text, "Interface/test.json", parent, context, layout, error)) {
            ++loaded;
        } else {
            EXPECT_EQ(error.rfind("Interface/test.json: ", 0), 0u) << error;
            EXPECT_EQ(parent.childCount(), 0) << "a failed load adds nothing";
        }
    }
    // Guards the test itself: if all 400 texts loaded, the checks on failures would never have
    // run.
    EXPECT_LT(loaded, 400) << "the edits broke nothing";

    // Values of the right syntax in the wrong places: members given other
    // values (of other types, out of range, paths that lead nowhere) or
    // dropped.
    const Json values[] = {nullptr,
                           -1,
                           1e9,
                           0.5,
                           "",
                           "x",
                           "#FF",
                           true,
                           Json::array(),
                           Json::object(),
                           Json::array({1, 2}),
                           "..",
                           "../..",
                           "A.B",
                           Json::array({"A.B", 3})};
    // flatten turns the document into a map from a JSON pointer to a leaf value, with keys such as
    // /nodes/0/name. Empty objects such as "rectMask": {} count as leaves too, so they are also
    // hit.
    const Json flat = Json::parse(good).flatten();
    std::vector<std::string> leaves;
    for (const auto& [pointer, value] : flat.items()) leaves.push_back(pointer);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        // Parsed again each round so that the damage does not pile up.
        Json doc = Json::parse(good);
        for (int edit = random.Range(1, 3); edit > 0; --edit) {
            Json::json_pointer at(leaves[static_cast<std::size_t>(random.Range(0, static_cast<int>(leaves.size())))]);
            // One time in four the edit moves up a level: /nodes/0/name becomes /nodes/0, and the
            // whole node is replaced or dropped.
            if (random.Range(0, 4) == 0) at = at.parent_pointer();  // a whole object or list
            // An earlier edit of the same round may have removed this place or put a plain value
            // above it; such an edit is skipped. The empty pointer stands for the whole document,
            // which has no parent to erase from.
            if (!doc.contains(at) || at.empty()) continue;
            // One time in three a member is dropped, but only from an object. An element of a list
            // is replaced instead, whatever was drawn.
            if (random.Range(0, 3) == 0 && doc[at.parent_pointer()].is_object())
                doc[at.parent_pointer()].erase(at.back());
            else doc[at] = values[random.Range(0, static_cast<int>(std::size(values)))];
        }
        Node& parent = canvas->CreateChild("value" + std::to_string(round));
        parent.AddComponent<RectTransform>();
        LoadedLayout layout;
        std::string error;
        if (!ParseLayout(doc.dump(), "Interface/test.json", parent, context, layout, error)) {
            ++refused;
            EXPECT_EQ(error.rfind("Interface/test.json: ", 0), 0u) << error;
            EXPECT_EQ(parent.childCount(), 0) << "a failed load adds nothing";
        }
    }
    // At least half of the rounds have to be refused, which shows that the changed values do reach
    // the checks and are not quietly ignored.
    EXPECT_GT(refused, 200);
}

// ---------------------------------------------------------------- listeners

// A component with operations, as the game's components expose theirs.
class Counter : public Component {
public:
    // One line for each operation run, in order, with its arguments as they arrived; comparing the
    // whole list checks count, order and conversion together.
    std::vector<std::string> calls;
    // Called by the test and not on construction, so that the layout can first be checked while
    // these operations do not exist.
    void Expose() {
        // The template arguments are the return type and then the types the words of a listener
        // are converted to: "2" becomes the int 2, while "many" fits no int.
        ExposeFunction<void, int>(*this, "Counter.Add", [this](int n) { calls.push_back("Add " + std::to_string(n)); });
        ExposeFunction<void, std::string>(*this, "Counter.Say", [this](std::string s) { calls.push_back("Say " + s); });
        // The first argument is written in the layout, the second is the toggle's new state, which
        // is added after the written ones.
        ExposeFunction<void, std::string, bool>(*this, "Counter.Switch", [this](std::string what, bool on) {
            calls.push_back("Switch " + what + (on ? " on" : " off"));
        });
        // to_string prints a float with six decimals, so 0.5 is recorded as "Volume 0.500000".
        ExposeFunction<void, float>(*this, "Counter.Volume",
                                    [this](float v) { calls.push_back("Volume " + std::to_string(v)); });
        ExposeFunction<void>(*this, "Counter.Down", [this] { calls.push_back("Down"); });
        ExposeFunction<void>(*this, "Counter.Up", [this] { calls.push_back("Up"); });
    }
};

// Follows listeners from the file to the call: they are loaded first, checked against the world's
// operations before and after those are exposed, and then run by using the controls.
TEST_F(LayoutFile, AListenerNamedByAnOperationRunsThatOperationWhenItsControlIsUsed) {
    LoadedLayout layout;
    std::string error;
    ASSERT_TRUE(Parse(R"({"nodes": [
        {"name": "gameBtn", "image": {}, "button": {"onClick": ["Counter.Add 2", "Counter.Say \"two words\"", "Counter.Add 3"]}},
        {"name": "music", "image": {}, "toggle": {"onValueChanged": "Counter.Switch music"}},
        {"name": "volume", "image": {}, "slider": {"onValueChanged": "Counter.Volume"}},
        {"name": "fireBtn", "image": {}, "pointerEvents": {"onPointerDown": "Counter.Down", "onPointerUp": "Counter.Up"}},
        {"name": "brokenBtn", "image": {}, "button": {"onClick": "Counter.Add many"}}
    ]})",
                      layout, error))
        << error;
    world.LoadScene();
    // Three for gameBtn, one each for music and volume, two for fireBtn and one for brokenBtn. A
    // list in "onClick" makes one listener per entry.
    ASSERT_EQ(layout.listeners.size(), 8u);
    EXPECT_EQ(layout.listeners[0].where, "gameBtn.button.onClick");
    // The quotes keep the two words together as one argument and are not part of it.
    EXPECT_EQ(layout.listeners[1].arguments, std::vector<std::string>{"two words"});
    // Operations are found when the listener runs: exposed after the load,
    // as components expose theirs when they wake.
    EXPECT_FALSE(layout.CheckOperations(world.operations(), error));
    EXPECT_EQ(error, "Interface/test.json: gameBtn.button.onClick: no operation Counter.Add");
    // The counter hangs under the world's root, outside the layout; listeners reach it by the
    // operation's name, not by its place in the tree.
    auto& counter = world.Root().CreateChild("counter").AddComponent<Counter>();
    counter.Expose();
    // Passes even with brokenBtn in the file: this check is about the names of operations, and
    // arguments that do not fit come to light only when the listener runs.
    EXPECT_TRUE(layout.CheckOperations(world.operations(), error)) << error;

    std::string tapError;
    ASSERT_TRUE(Tap(*layout.Find("gameBtn"), tapError)) << tapError;
    // One tap runs all three listeners, in the order the file lists them.
    EXPECT_EQ(counter.calls, (std::vector<std::string>{"Add 2", "Say two words", "Add 3"}));
    counter.calls.clear();
    ASSERT_TRUE(Tap(*layout.Find("music"), tapError)) << tapError;
    // The second tap switches the toggle back, so both states are seen as the added argument.
    ASSERT_TRUE(Tap(*layout.Find("music"), tapError)) << tapError;
    // A value set from code reaches the listener just as a drag would.
    layout.Find("volume")->GetComponent<Slider>()->SetValue(0.5f);
    // Pressing and releasing are separate calls, so the down and up events can be told apart in
    // the recorded order.
    ASSERT_TRUE(Press(*layout.Find("fireBtn"), tapError)) << tapError;
    ASSERT_TRUE(Release(*layout.Find("fireBtn"), tapError)) << tapError;
    EXPECT_EQ(counter.calls,
              (std::vector<std::string>{"Switch music on", "Switch music off", "Volume 0.500000", "Down", "Up"}));

    // Arguments that do not fit the operation: nothing runs, the file and
    // the control are named in the log, the game goes on.
    counter.calls.clear();
    // Has to exist before the tap, since it is the tap that writes the message.
    LogCapture log;
    // The tap itself succeeds: the misfit belongs to the listener and goes to the log, not into
    // tapError.
    ASSERT_TRUE(Tap(*layout.Find("brokenBtn"), tapError)) << tapError;
    EXPECT_TRUE(counter.calls.empty());
    EXPECT_TRUE(
        log.ContainsPart("Interface/test.json: brokenBtn.button.onClick: Counter.Add: argument 1 does not fit"));
}

// Spaces and tabs separate words, and a run of them counts as one. An empty pair of quotes is
// still a word, so an empty argument can be passed. An open quote returns false but still hands
// over the words read so far, and empty text gives no words and is no error.
TEST(LayoutListeners, SplitIntoWordsWithQuotedOnesHoldingSpaces) {
    const struct {
        const char* text;
        std::vector<std::string> words;
        bool closed;
    } cases[] = {
        {"FlyGUI.SwitchToGame true", {"FlyGUI.SwitchToGame", "true"}, true},
        {"  A.B   1\t2 ", {"A.B", "1", "2"}, true},
        {"A.B \"x y\" \"\"", {"A.B", "x y", ""}, true},
        {"A.B \"x", {"A.B", "x"}, false},
        {"", {}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        EXPECT_EQ(SplitOperationWords(c.text, words), c.closed) << c.text;
        EXPECT_EQ(words, c.words) << c.text;
    }
}

// ---------------------------------------------------------------- palettes

TEST(LayoutPalette, ReadsNamedColoursAndNamesTheFileAndTheColourOfAProblem) {
    Palette palette;
    std::string error;
    // The three ways to write a colour: eight digits with alpha, six digits without, and four
    // numbers.
    ASSERT_TRUE(palette.Parse(R"({"colors": {"panel": "#121C2EEB", "primary": "#F29E1F", "shade": [0, 0, 0, 0.6]}})",
                              "Interface/palette.json", error))
        << error;
    EXPECT_EQ(palette.Count(), 3u);
    // Each pair of digits is one channel out of 255: 12, 1C, 2E and EB are 18, 28, 46 and 235.
    EXPECT_EQ(*palette.Find("panel"), glm::vec4(18, 28, 46, 235) / 255.0f);
    // Six digits carry no alpha, so the colour is fully opaque.
    EXPECT_EQ(*palette.Find("primary"), glm::vec4(242.0f / 255.0f, 158.0f / 255.0f, 31.0f / 255.0f, 1.0f));
    EXPECT_EQ(*palette.Find("shade"), glm::vec4(0.0f, 0.0f, 0.0f, 0.6f));
    const struct {
        const char* text;
        const char* error;
    } broken[] = {
        {R"({"colours": {}})", "Interface/palette.json: colors: missing"},
        {R"({"colors": {"panel": "#12"}})",
         "Interface/palette.json: colors.panel: expected \"#RRGGBB\", \"#RRGGBBAA\" or four numbers from 0 to 1"},
        {R"({"colors": {"panel": "#GG0000"}})",
         "Interface/palette.json: colors.panel: expected \"#RRGGBB\", \"#RRGGBBAA\" or four numbers from 0 to 1"},
        {R"({"colors": {"panel": [1, 0, 0]}})", "Interface/palette.json: colors.panel: expected 4 numbers"},
        {R"({"colors": {"panel": [2, 0, 0, 1]}})", "Interface/palette.json: colors.panel: each must be from 0 to 1"},
        {R"({"colors": {"my panel": "#FFFFFF"}})",
         "Interface/palette.json: colors.my panel: a colour's name is letters, digits and underscores, at most 64"},
    };
    // Each Parse runs on a palette that already holds three colours; error is overwritten by each
    // failure, so no message carries over into the next comparison.
    for (const auto& c : broken) {
        EXPECT_FALSE(palette.Parse(c.text, "Interface/palette.json", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(palette.Count(), 3u) << "a broken file leaves the palette as it was";
    test::TempContentRoot root;
    // The temporary root is empty, so this is the answer to a missing file, worded as for layouts.
    EXPECT_FALSE(palette.Load("Interface/palette.json", error));
    EXPECT_EQ(error, "Interface/palette.json: file is missing");
}

// Reads the palette that ships with the content and asks only that these names exist; their
// colours may change without breaking the test.
TEST(LayoutPalette, TheGamesPaletteReads) {
    // Has to come before Load, which looks for the relative path under this root.
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    Palette palette;
    std::string error;
    ASSERT_TRUE(palette.Load("Interface/palette.json", error)) << error;
    for (const char* name : {"panel", "primary", "secondary", "danger", "health", "money", "gold"})
        EXPECT_NE(palette.Find(name), nullptr) << name;
}

}  // namespace
}  // namespace sky
