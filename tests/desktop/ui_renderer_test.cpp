/*
 * Boots the game, draws its interface into an offscreen target and judges the result by the pixels
 * read back, with the renderer's own statistics and text layouts as a second witness. A test boots
 * at a chosen screen size, edits or adds widgets in the live world, draws, and counts or averages
 * pixels inside the boxes that ScreenBox gives for those widgets. Frames and boxes share one pixel
 * space with its origin at the bottom left and an exclusive upper corner, so exact counts can be
 * compared with a box's area. A layout has to be read after the draw that produced it. Tests
 * needing simple numbers boot at 1920 x 1080, where one canvas unit is one pixel, and work on an
 * opaque black layer.
 */
#include "platform/sdl/ui_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/picture.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "scene/widgets.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/game_fixture.h"
#include "tests/common/ui_render_fixture.h"

namespace sky::test {
namespace {

// Pure primaries over black land at 255 in one channel and 0 in the others, so the predicates
// below can tell the test's widgets apart without knowing about blending.
constexpr glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr glm::vec4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// The gap between 60 and 200 is deliberate room: a full red passes, while red at half alpha over
// black, about 128, counts as neither red nor green. Counts made with these predicates therefore
// take in solid colour only, not faded edges.
bool IsRed(glm::u8vec4 p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool IsGreen(glm::u8vec4 p) { return p.g > 200 && p.r < 60 && p.b < 60; }
bool IsBright(glm::u8vec4 p) { return p.r > 170 && p.g > 170 && p.b > 170; }
bool IsLit(glm::u8vec4 p) { return p.r > 24 || p.g > 24 || p.b > 24; }
// The weights add up to 1, so a grey of 200 has luminance 200 and the result keeps the 0 to 255
// scale of the means it is given.
float Luminance(glm::vec4 c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// The index doubles as a bit position in the fill test's quadrant masks, so the order of the cases
// must not change. The four parts share the midpoint and, with exclusive upper corners, neither
// overlap nor leave a gap: a box from (300, 240) to (700, 540) splits at (500, 390) into parts of
// 200 x 150.
PixelBox Quadrant(const PixelBox& box, int index) {  // 0 bottom left, 1 top left, 2 top right, 3 bottom right
    const glm::ivec2 mid = (box.min + box.max) / 2;
    switch (index) {
        case 0: return {box.min, mid};
        case 1: return {{box.min.x, mid.y}, {mid.x, box.max.y}};
        case 2: return {mid, box.max};
        default: return {{mid.x, box.min.y}, {box.max.x, mid.y}};
    }
}

// A strip of a menu button that shows only its background picture: right of
// its icon, above its caption's glyphs, inside the picture's rounded edge.
PixelBox BackgroundOnly(const PixelBox& button) {
    // The fractions count from the bottom left corner. A button of 200 x 100 pixels gives the
    // strip from x 120 to 170 and y 80 to 90. A change to the buttons' icon or caption placement
    // can move glyphs into the strip and upset the brightness comparisons that use it.
    const glm::vec2 size(button.max - button.min);
    return {button.min + glm::ivec2(glm::vec2(0.6f, 0.8f) * size),
            button.min + glm::ivec2(glm::vec2(0.85f, 0.9f) * size)};
}

// Nothing is booted in SetUp, so a test can still change the options or the renderer's fonts
// first. BootAt() comes before Layer() and Draw(), which need the world it starts.
class UiRender : public GameFixture {
protected:
    // A machine without offscreen rendering skips the test instead of failing it. A skip in SetUp
    // keeps the test body from running, so the bodies use target without checking it for null.
    void SetUp() override {
        std::string error;
        target = UiRenderTarget::Create(error);
        if (!target) GTEST_SKIP() << "no offscreen rendering here: " << error;
    }

    // Boots to the main menu on a screen of `size`.
    void BootAt(glm::ivec2 size) {
        // The same size goes to the game's options and to the render target's screen. If the two
        // differed, ScreenBox and the drawn pixels would no longer describe the same places. The
        // options are filled before Boot() because the game starts from them.
        options.screenWidthPx = size.x;
        options.screenHeightPx = size.y;
        screen = size;
        Boot();
        Frame();
    }

    // A full-screen black layer over the menu, at canvas scale 1 when the
    // screen is 1920 x 1080, for widgets made by the test.
    Node& Layer() {
        // The layer is opaque, so what the menu drew beneath it cannot reach the counts, and a
        // colour at half alpha blends with pure black to half its value.
        Node& canvas = NodeAt("Canvas");
        Node& layer = MakeFill(canvas, "testLayer");
        layer.AddComponent<Image>().color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        return layer;
    }
    // An image whose bottom-left corner is at `atPx` of a 1920 x 1080 screen.
    Image& ImageAt(Node& parent, const std::string& name, glm::vec2 atPx, glm::vec2 sizePx, glm::vec4 color) {
        // The pivot moves to the corner before the position is set, because the anchored position
        // places the pivot. It counts from the parent's bottom left corner, so atPx is a screen
        // position only under a parent that starts at the screen's corner: a child at {0, 0} of an
        // image at {200, 100} begins at pixel (200, 100).
        Image& image = MakeImage(parent, name, Anchor::At(0.0f, 0.0f), {0.0f, 0.0f}, sizePx, color);
        auto* rect = image.node().GetComponent<RectTransform>();
        rect->pivot = glm::vec2(0.0f);
        rect->SetAnchoredPosition(atPx);
        return image;
    }

    // Draws the world as it stands, with no game frame in between, so edits made to widgets just
    // before are what the pixels show. Tests that need only the statistics or the layout call
    // target->Draw() and do without the pixels.
    FramePixels Draw() { return target->Render(world(), screen); }

    std::unique_ptr<UiRenderTarget> target;
    // Must match the size the game was booted at; BootAt() overwrites this default.
    glm::ivec2 screen{1280, 720};
};

TEST_F(UiRender, TheMainMenuShowsItsBalancesInFewDrawCalls) {
    BootAt({1280, 720});
    const FramePixels frame = Draw();
    // The upper bound catches batches falling apart, and the lower one keeps a frame that drew
    // nothing from passing it.
    EXPECT_LT(target->stats().drawCalls, 20) << "the menu is drawn in batches";
    EXPECT_GT(target->stats().drawCalls, 0);
    for (const char* path : {"Canvas/mainMenu/moneyPanel/moneyTmp", "Canvas/mainMenu/goldPanel/goldTmp"}) {
        const PixelBox box = ScreenBox(NodeAt(path));
        // An empty box would make the pixel counts below meaningless, so the test stops here
        // instead of going on with them.
        ASSERT_GT(box.Area(), 0) << path;
        EXPECT_FALSE(TextAt(path).empty()) << path;
        EXPECT_GT(frame.Count(box, IsBright), 20) << "no text pixels in " << path;
        // The panel behind the text is dark: only the glyphs are bright.
        EXPECT_LT(frame.Count(box, IsBright), box.Area() / 3) << path;
    }
    // The same rectangle without text holds no text-coloured pixels.
    NodeAt("Canvas/mainMenu/moneyPanel/moneyTmp").GetComponent<Label>()->SetText("");
    // This is the control for the counts above: with the text gone not one bright pixel may
    // remain, which proves that the pixels counted before were glyphs and not the panel or its
    // icon.
    const FramePixels empty = Draw();
    EXPECT_EQ(empty.Count(ScreenBox(NodeAt("Canvas/mainMenu/moneyPanel/moneyTmp")), IsBright), 0);
}

TEST_F(UiRender, ASteadyMenuFrameAllocatesNothingAndAChangedTextIsLaidOutAgain) {
    BootAt({1280, 720});
    // Two frames warm up the caches and buffers before counting starts. Without them the first
    // layout and the first uploads would be counted as if they belonged to a steady frame.
    target->Draw(world(), screen);
    target->Draw(world(), screen);
    AllocationCounter counter;
    // The fixture's Draw() would not do here: it hands back the frame's pixels, and the storage
    // for them would be counted too.
    for (int i = 0; i < 3; ++i) target->Draw(world(), screen);
    EXPECT_EQ(counter.Stop(), 0) << "the interface's steady frames allocate";
    // The cached layout follows the text.
    Label* money = NodeAt("Canvas/mainMenu/moneyPanel/moneyTmp").GetComponent<Label>();
    money->SetText("1");
    target->Draw(world(), screen);
    // The count is taken out as a number at once, because the next draw lays out the same label
    // again. One digit is one glyph, so the two texts give 1 and 6.
    const std::size_t one = target->renderer().LastLayout(*money)->glyphs.size();
    money->SetText("123456");
    target->Draw(world(), screen);
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(target->renderer().LastLayout(*money)->glyphs.size(), 6u);
}

TEST_F(UiRender, AButtonLooksDarkerWhilePressedAndDimmerWhenNotInteractable) {
    BootAt({1280, 720});
    Node& shop = NodeAt("Canvas/mainMenu/shopBtn");
    auto* button = shop.GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // The box is measured once and used for all states, so the means compare the same pixels. A
    // button that moved or scaled when pressed would show up as a difference too.
    const PixelBox corner = BackgroundOnly(ScreenBox(shop));
    const float normal = Luminance(Draw().Mean(corner));
    std::string error;
    ASSERT_TRUE(Press(shop, error)) << error;
    const float pressed = Luminance(Draw().Mean(corner));
    ASSERT_TRUE(Release(shop, error)) << error;
    EXPECT_NEAR(Luminance(Draw().Mean(corner)), normal, 1.0f) << "released, it looks as before";
    // Set only after the release has been checked, so that the disabled look is measured alone and
    // not mixed with the pressed one.
    button->interactable = false;
    const float disabled = Luminance(Draw().Mean(corner));
    // The floor of 20 keeps the ratios meaningful; on an almost black strip they would pass or
    // fail by rounding. With a normal luminance of 100, pressed has to lie between 60 and 90, and
    // a pressed value of 80 asks for less than 60 when disabled.
    EXPECT_GT(normal, 20.0f);
    EXPECT_LT(pressed, normal * 0.9f);
    EXPECT_GT(pressed, normal * 0.6f);
    // Disabled fades to half over the black frame: dimmer than pressed.
    EXPECT_LT(disabled, pressed * 0.75f);
    // The menu's leaderboard control is not interactable until an account is
    // connected: it looks dimmer than its neighbour of the same colour.
    const PixelBox lb = ScreenBox(NodeAt("Canvas/mainMenu/lbButton"));
    const PixelBox settings = ScreenBox(NodeAt("Canvas/mainMenu/settingsBtn"));
    const FramePixels frame = Draw();
    EXPECT_LT(Luminance(frame.Mean(BackgroundOnly(lb))), Luminance(frame.Mean(BackgroundOnly(settings))) * 0.75f);
}

TEST_F(UiRender, FilledImagesCoverTheirAmountFromTheirOrigin) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    // Radial origins run 0 bottom, 1 right, 2 top, 3 left, while the linear methods use 0 and 1
    // for their two ends. Clockwise from the bottom goes up the left side first, so half covers
    // both left quadrants, 1 | 2. Three quarters clockwise from the left pass the top left, top
    // right and bottom right, 2 | 4 | 8.
    const struct {
        const char* name;
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        int quadrants;  // bits: 1 bottom left, 2 top left, 4 top right, 8 bottom right
    } cases[] = {
        {"horizontal from the left", Image::FillMethod::Horizontal, 0, true, 0.5f, 1 | 2},
        {"horizontal from the right", Image::FillMethod::Horizontal, 1, true, 0.5f, 4 | 8},
        {"vertical from the bottom", Image::FillMethod::Vertical, 0, true, 0.5f, 1 | 8},
        {"vertical from the top", Image::FillMethod::Vertical, 1, true, 0.5f, 2 | 4},
        {"radial half clockwise from the bottom", Image::FillMethod::Radial360, 0, true, 0.5f, 1 | 2},
        {"radial quarter clockwise from the bottom", Image::FillMethod::Radial360, 0, true, 0.25f, 1},
        {"radial quarter anticlockwise from the bottom", Image::FillMethod::Radial360, 0, false, 0.25f, 8},
        {"radial half anticlockwise from the top", Image::FillMethod::Radial360, 2, false, 0.5f, 1 | 2},
        {"radial quarter clockwise from the right", Image::FillMethod::Radial360, 1, true, 0.25f, 8},
        {"radial three quarters clockwise from the left", Image::FillMethod::Radial360, 3, true, 0.75f, 2 | 4 | 8},
    };
    // Even sides split into four equal quadrants of 200 x 150, and amounts in quarters put the
    // fill's edges on the quadrant borders. A case with another amount would need a different
    // check than full or empty quadrants.
    Image& image = ImageAt(layer, "fill", {300.0f, 240.0f}, {400.0f, 300.0f}, kRed);
    image.type = Image::Type::Filled;
    const PixelBox box = ScreenBox(image.node());
    for (const auto& c : cases) {
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.fillClockwise = c.clockwise;
        image.SetFillAmount(c.amount);
        const FramePixels frame = Draw();
        const float covered = static_cast<float>(frame.Count(box, IsRed)) / static_cast<float>(box.Area());
        // The total alone cannot tell left from right, so the quadrants are checked as well. The
        // tolerance is 2400 of 120000 pixels, room for the slanted or shared edges of a radial
        // fill.
        EXPECT_NEAR(covered, c.amount, 0.02f) << c.name;
        for (int q = 0; q < 4; ++q) {
            const PixelBox part = Quadrant(box, q);
            const float inPart = static_cast<float>(frame.Count(part, IsRed)) / static_cast<float>(part.Area());
            // Bit q of the mask belongs to Quadrant(box, q): for a mask of 1 | 8, quadrants 0 and
            // 3 must be full and 1 and 2 empty. The 3 percent slack is 900 of the 30000 pixels in
            // a quadrant.
            if (c.quadrants & (1 << q)) {
                EXPECT_GT(inPart, 0.97f) << c.name << ", quadrant " << q;
            } else {
                EXPECT_LT(inPart, 0.03f) << c.name << ", quadrant " << q;
            }
        }
        // The box grown by 20 pixels on each side must hold exactly as many red pixels as the box
        // itself, so a single stray one outside fails.
        EXPECT_EQ(frame.Count(Inset(PixelBox{box.min - 20, box.max + 20}, 0), IsRed), frame.Count(box, IsRed))
            << c.name << ": nothing outside the rectangle";
    }
    // Zero is checked for exactly none, since the 2 percent tolerance used for the other amounts
    // would let a thin sliver through.
    image.SetFillAmount(0.0f);
    EXPECT_EQ(Draw().Count(box, IsRed), 0) << "an empty fill draws nothing";
}

TEST_F(UiRender, MasksClipWhatSticksOutAndNestedMasksIntersect) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    Image& outer = ImageAt(layer, "outer", {400.0f, 300.0f}, {300.0f, 300.0f}, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    outer.node().AddComponent<RectMask>();
    // A bar twice as wide as the mask, through its middle.
    Image& bar = MakeImage(outer.node(), "bar", Anchor::Center(), {0.0f, 0.0f}, {600.0f, 60.0f}, kRed);
    const PixelBox mask = ScreenBox(outer.node());
    const PixelBox barBox = ScreenBox(bar.node());
    FramePixels frame = Draw();
    // The mask spans x 400 to 700 and the bar x 250 to 850, so what may show is 300 x 60, or 18000
    // pixels. The two counts work together: the first says how many red pixels the whole bar has,
    // the second that they all lie inside and leave no hole.
    const PixelBox inside{{mask.min.x, barBox.min.y}, {mask.max.x, barBox.max.y}};
    EXPECT_EQ(frame.Count(barBox, IsRed), inside.Area()) << "only the part inside the mask shows";
    EXPECT_EQ(frame.Count(inside, IsRed), inside.Area());

    // A second mask inside, reaching out of the first on the right: the bar
    // shows only where both masks hold it.
    Node& inner = MakeRect(outer.node(), "inner", Anchor::Center(), {150.0f, 0.0f}, {200.0f, 200.0f});
    inner.AddComponent<RectMask>();
    // The bar now hangs below both masks, and resetting its position centres it on the inner one,
    // whatever the change of parent did to its offset.
    bar.node().SetParent(&inner);
    bar.node().GetComponent<RectTransform>()->SetAnchoredPosition({0.0f, 0.0f});
    frame = Draw();
    const PixelBox innerBox = ScreenBox(inner);
    // The inner mask spans x 600 to 800 and the outer one ends at 700, so the overlap is 100 x 60,
    // or 6000 pixels. Clipping by the innermost mask alone would show 200 x 60.
    const PixelBox both{{innerBox.min.x, barBox.min.y}, {mask.max.x, barBox.max.y}};
    EXPECT_EQ(frame.Count(ScreenBox(bar.node()), IsRed), both.Area());
    EXPECT_EQ(frame.Count(both, IsRed), both.Area());

    // A mask switched off clips nothing.
    outer.node().GetComponent<RectMask>()->SetEnabled(false);
    // Both masks go off, because either one left on would still cut the bar. Its full 600 x 60
    // pixels must then be red.
    inner.GetComponent<RectMask>()->SetEnabled(false);
    EXPECT_EQ(Draw().Count(ScreenBox(bar.node()), IsRed), ScreenBox(bar.node()).Area());
}

TEST_F(UiRender, AScrolledListShowsOnlyTheRowsAndPartsOfRowsInsideItsViewport) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    // A 300 x 300 viewport over a list of red rows 100 high: three rows show.
    Image& viewport = ImageAt(layer, "viewport", {400.0f, 300.0f}, {300.0f, 300.0f}, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    viewport.node().AddComponent<RectMask>();
    auto& scroll = viewport.node().AddComponent<ScrollView>();
    Node& list = MakeRect(viewport.node(), "content", Anchor::Center(), {0.0f, 0.0f}, {300.0f, 1000.0f});
    scroll.content = list.GetComponent<RectTransform>();
    // Puts the list at one end of its range, so that the window starts on a row boundary and the
    // counts below come out in whole rows.
    scroll.SetNormalizedPosition({0.0f, 0.0f});
    for (int i = 0; i < 10; ++i)
        MakeImage(list, "row" + std::to_string(i), Anchor::At(0.5f, 1.0f), {0.0f, -50.0f - 100.0f * i}, {300.0f, 90.0f},
                  kRed);
    const PixelBox view = ScreenBox(viewport.node());
    // Reaches 200 pixels past the viewport on each side, two whole rows above and below, so rows
    // that escape the mask are caught.
    const PixelBox around{view.min - 200, view.max + 200};
    FramePixels frame = Draw();
    EXPECT_EQ(frame.Count(around, IsRed), frame.Count(view, IsRed)) << "nothing of the list outside the viewport";
    // Rows are 90 high in steps of 100, which leaves 5 pixels free at each end of a step. A window
    // of 300 aligned to the steps therefore holds three complete rows, 81000 pixels.
    EXPECT_EQ(frame.Count(view, IsRed), 3 * 300 * 90);

    // Scrolled by half a row: the top row and the fourth row show in part,
    // and still nothing outside.
    scroll.ScrollBy({0.0f, 50.0f});
    frame = Draw();
    EXPECT_EQ(frame.Count(around, IsRed), frame.Count(view, IsRed));
    // Half a step cuts a row at each edge down to 45 pixels, with two whole rows between them: 270
    // pixel rows of 300. That is the same total as before, as what leaves at one edge comes in at
    // the other.
    EXPECT_EQ(frame.Count(view, IsRed), (45 + 90 + 90 + 45) * 300);
}

TEST_F(UiRender, DrawsCanvasesBySortingOrderAndTreesInOrderAsPointersHitThem) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    Image& below = ImageAt(layer, "below", {100.0f, 100.0f}, {200.0f, 200.0f}, kRed);
    // Overlaps the red image between x 200 and 300. Being the later sibling, it has to win there,
    // both in drawing and for the pointer.
    Image& above = ImageAt(layer, "above", {200.0f, 100.0f}, {200.0f, 200.0f}, kGreen);
    // A canvas made later but ordered below the game's canvas stays hidden
    // behind the layer; one ordered above covers it.
    Node& back = world().Root().CreateChild("backCanvas");
    back.AddComponent<RectTransform>();
    back.AddComponent<Canvas>().sortingOrder = -1;
    // The canvas gets the screen's size before images are placed on it, so that their positions
    // count in the same pixels as those of the game's canvas.
    back.GetComponent<Canvas>()->ApplyScreen(screen.x, screen.y);
    ImageAt(back, "hidden", {1000.0f, 100.0f}, {200.0f, 200.0f}, kBlue);
    Node& front = world().Root().CreateChild("frontCanvas");
    front.AddComponent<RectTransform>();
    front.AddComponent<Canvas>().sortingOrder = 5;
    front.GetComponent<Canvas>()->ApplyScreen(screen.x, screen.y);
    Image& top = ImageAt(front, "top", {1400.0f, 100.0f}, {200.0f, 200.0f}, kBlue);

    FramePixels frame = Draw();
    EventSystem& events = EventSystem::Of(world());
    // One point for each rule: red alone, the overlap where green wins, the layer hiding the
    // canvas of order -1, and the canvas of order 5 on top of the layer.
    const struct {
        glm::ivec2 at;
        const Node* hit;
        glm::u8vec4 color;
    } points[] = {
        {{150, 200}, &below.node(), {255, 0, 0, 255}},
        {{250, 200}, &above.node(), {0, 255, 0, 255}},
        {{1100, 200}, &layer, {0, 0, 0, 255}},
        {{1500, 200}, &top.node(), {0, 0, 255, 255}},
    };
    for (const auto& p : points) {
        EXPECT_EQ(frame.At(p.at.x, p.at.y), p.color) << "at " << p.at.x << ", " << p.at.y;
        // Half a pixel is added so that the pointer stands at the centre of the pixel whose colour
        // was just read, not on its border, where rounding could choose a neighbour.
        EXPECT_EQ(events.Raycast(glm::vec2(p.at) + 0.5f), p.hit) << "what is drawn on top takes the pointer";
    }
    // Inactive nodes and disabled graphics are not drawn; a disabled
    // graphic's children still are.
    above.SetEnabled(false);
    // Added after its parent's graphic was switched off. It covers pixels 200 to 220 across and
    // 100 to 120 up, which the sample at (210, 110) reads.
    Image& child = ImageAt(above.node(), "child", {0.0f, 0.0f}, {20.0f, 20.0f}, kBlue);
    (void)child;
    top.node().SetActive(false);
    frame = Draw();
    // At (350, 200) only the disabled green image stood, so the layer shows. At (250, 200) the red
    // one beneath it comes back, and at (1500, 200) the inactive node leaves the layer visible.
    EXPECT_EQ(frame.At(350, 200), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(frame.At(250, 200), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(frame.At(1500, 200), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(frame.At(210, 110), glm::u8vec4(0, 0, 255, 255));
}

TEST_F(UiRender, ColoursMultiplyByTintsAndGroupAlpha) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    // The expected values are colour times the image's alpha times the alpha of each enabled
    // group. With two groups at 0.5, 255 becomes 64 and 128 becomes 32. Blending is checked on the
    // stored byte values, with no gamma step between.
    const struct {
        const char* name;
        glm::vec4 color;
        std::vector<float> groups;  // alphas, outermost first
        bool groupEnabled;
        glm::vec3 expected;  // 0..255 over black
    } cases[] = {
        {"plain", {1.0f, 0.5f, 0.0f, 1.0f}, {}, true, {255, 128, 0}},
        {"half transparent", {1.0f, 0.5f, 0.0f, 0.5f}, {}, true, {128, 64, 0}},
        {"in a group at half", {1.0f, 0.5f, 0.0f, 1.0f}, {0.5f}, true, {128, 64, 0}},
        {"groups multiply", {1.0f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.5f}, true, {64, 32, 0}},
        {"with its own alpha in a group", {1.0f, 1.0f, 1.0f, 0.5f}, {0.5f}, true, {64, 64, 64}},
        {"a disabled group fades nothing", {1.0f, 0.5f, 0.0f, 1.0f}, {0.25f}, false, {255, 128, 0}},
        {"an invisible group", {1.0f, 0.5f, 0.0f, 1.0f}, {0.0f}, true, {0, 0, 0}},
    };
    int index = 0;
    for (const auto& c : cases) {
        Node* parent = &layer;
        // Each group becomes the parent of the next, so the alphas nest instead of standing side
        // by side. The groups fill their parents, which keeps the image's position in screen
        // pixels.
        for (float alpha : c.groups) {
            parent = &MakeFill(*parent, "group");
            auto& group = parent->AddComponent<CanvasGroup>();
            group.alpha = alpha;
            group.SetEnabled(c.groupEnabled);
        }
        // Images of earlier cases stay on the layer. Steps of 150 for images 100 wide keep them
        // apart, the last one starting at x 1000.
        const glm::vec2 at{100.0f + 150.0f * static_cast<float>(index++), 100.0f};
        Image& image = ImageAt(*parent, c.name, at, {100.0f, 100.0f}, c.color);
        const FramePixels frame = Draw();
        // Leaves out a border of 4 pixels, so the mean is taken over 92 x 92 pixels of flat
        // colour.
        const glm::vec4 mean = frame.Mean(Inset(ScreenBox(image.node()), 4));
        EXPECT_NEAR(mean.r, c.expected.r, 3.0f) << c.name;
        EXPECT_NEAR(mean.g, c.expected.g, 3.0f) << c.name;
        EXPECT_NEAR(mean.b, c.expected.b, 3.0f) << c.name;
    }
}

TEST_F(UiRender, SlicedPicturesKeepTheirCornersAndStretchTheirMiddle) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    PictureLibrary pictures;
    std::string error;
    const Picture* picture = pictures.Load("Pictures/UI/button.png", error);
    ASSERT_NE(picture, nullptr) << error;
    const glm::vec4 border{24.0f, 28.0f, 24.0f, 22.0f};  // left, bottom, right, top, as the art declares
    const glm::vec2 native(static_cast<float>(picture->widthPx), static_cast<float>(picture->heightPx));
    // Drawn at the picture's own size, this one is the reference. The other two are 4 times as
    // wide and 3 times as high and differ only in the slicing.
    Image& simple = ImageAt(layer, "simple", {100.0f, 600.0f}, native, glm::vec4(1.0f));
    simple.sprite = picture;
    Image& sliced = ImageAt(layer, "sliced", {400.0f, 300.0f}, native * glm::vec2(4.0f, 3.0f), glm::vec4(1.0f));
    sliced.sprite = picture;
    sliced.type = Image::Type::Sliced;
    sliced.border = border;
    Image& stretched = ImageAt(layer, "stretched", {1100.0f, 300.0f}, native * glm::vec2(4.0f, 3.0f), glm::vec4(1.0f));
    stretched.sprite = picture;
    const FramePixels frame = Draw();

    const PixelBox a = ScreenBox(simple.node());
    const PixelBox b = ScreenBox(sliced.node());
    const PixelBox c = ScreenBox(stretched.node());
    // Every pixel of each corner piece matches the picture drawn at its size.
    auto cornerDifference = [&](const PixelBox& image, glm::ivec2 corner) {
        int worst = 0;
        // A corner of 0 means left or bottom and 1 means right or top. Corner (1, 0) is thus the
        // right border by the bottom border, 24 x 28 pixels.
        const glm::ivec2 piece(static_cast<int>(corner.x ? border.z : border.x),
                               static_cast<int>(corner.y ? border.w : border.y));
        for (int y = 0; y < piece.y; ++y) {
            for (int x = 0; x < piece.x; ++x) {
                // Offsets run inward from the corner. At the right and top they begin at -1,
                // because the box's upper corner is exclusive and its last pixel lies one before
                // it. The same offset serves both images, so pixels are compared one to one with
                // no scaling.
                const glm::ivec2 off(corner.x ? -1 - x : x, corner.y ? -1 - y : y);
                const glm::ivec2 pa(corner.x ? a.max.x : a.min.x, corner.y ? a.max.y : a.min.y);
                const glm::ivec2 pb(corner.x ? image.max.x : image.min.x, corner.y ? image.max.y : image.min.y);
                const glm::ivec4 d = glm::abs(glm::ivec4(frame.At(pa.x + off.x, pa.y + off.y)) -
                                              glm::ivec4(frame.At(pb.x + off.x, pb.y + off.y)));
                worst = std::max({worst, d.r, d.g, d.b});
            }
        }
        return worst;
    };
    for (glm::ivec2 corner : {glm::ivec2(0, 0), glm::ivec2(1, 0), glm::ivec2(0, 1), glm::ivec2(1, 1)}) {
        EXPECT_LE(cornerDifference(b, corner), 8) << "sliced corner " << corner.x << corner.y;
        // A simple image stretched the same way distorts its corners: the
        // comparison can tell them apart.
        EXPECT_GT(cornerDifference(c, corner), 8) << "stretched corner " << corner.x << corner.y;
    }
    // The middle is the picture's middle, stretched.
    const glm::vec4 middleA = frame.Mean({(a.min + a.max) / 2 - 2, (a.min + a.max) / 2 + 2});
    const glm::vec4 middleB = frame.Mean({(b.min + b.max) / 2 - 2, (b.min + b.max) / 2 + 2});
    EXPECT_NEAR(Luminance(middleA), Luminance(middleB), 6.0f);
    EXPECT_GT(frame.Count(b, IsLit), b.Area() * 9 / 10);
}

TEST_F(UiRender, APictureKeepsItsAspectWhenAskedToAndFillsItsRectangleOtherwise) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    PictureLibrary pictures;
    std::string error;
    const Picture* picture = pictures.Load("Pictures/UI/button.png", error);  // twice as wide as tall
    ASSERT_NE(picture, nullptr) << error;
    // The bands below rest on this shape: a picture of 2 to 1 fitted into 400 x 400 becomes 400 x
    // 200, which leaves 100 pixels free above and below. Art of another shape should stop the test
    // here and not fail later for no visible reason.
    ASSERT_EQ(picture->widthPx, 2 * picture->heightPx);
    Image& image = ImageAt(layer, "picture", {300.0f, 300.0f}, {400.0f, 400.0f}, glm::vec4(1.0f));
    image.sprite = picture;
    const PixelBox box = ScreenBox(image.node());
    // Each band is 95 of the 100 free pixels, so filtering at the fitted picture's edge has 5
    // pixels of room before it would count as lit.
    const PixelBox topBand{{box.min.x, box.max.y - 95}, box.max};
    const PixelBox bottomBand{box.min, {box.max.x, box.min.y + 95}};
    // Two pixel rows through the centre, shortened by 30 at both ends to stay clear of the
    // picture's rounded edge. They prove that the picture is still drawn, since the empty bands
    // would also pass with nothing on screen.
    const PixelBox middleRow{{box.min.x + 30, box.min.y + 199}, {box.max.x - 30, box.min.y + 201}};
    FramePixels frame = Draw();
    EXPECT_GT(frame.Count(topBand, IsLit), topBand.Area() / 2) << "stretched over the whole rectangle";
    EXPECT_GT(frame.Count(bottomBand, IsLit), bottomBand.Area() / 2);
    image.preserveAspect = true;
    frame = Draw();
    EXPECT_EQ(frame.Count(topBand, IsLit), 0) << "fitted: 400 x 200, centred";
    EXPECT_EQ(frame.Count(bottomBand, IsLit), 0);
    EXPECT_EQ(frame.Count(middleRow, IsLit), middleRow.Area());
}

TEST_F(UiRender, PicturesLookTheSameAfterTheAtlasIsClearedAndRefilled) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    PictureLibrary pictures;
    std::string error;
    const Picture* star = pictures.Load("Pictures/UI/star.png", error);
    ASSERT_NE(star, nullptr) << error;
    Image& image = ImageAt(layer, "star", {200.0f, 200.0f}, {256.0f, 256.0f}, glm::vec4(1.0f));
    image.sprite = star;
    Label& caption =
        MakeLabel(layer, "caption", Anchor::At(0.0f, 0.0f), {900.0f, 300.0f}, {600.0f, 100.0f}, 60.0f, "Hangar");
    const FramePixels before = Draw();
    EXPECT_GT(before.Count(ScreenBox(image.node()), IsLit), 1000);
    // Text at a size and in characters never drawn before fills every page,
    // which clears the atlas under the picture and the caption.
    FontLibrary& fonts = target->renderer().fonts();
    // The generation is the sign that the atlas was cleared. The loop below runs until it changes,
    // without depending on how many pages there are or how large they are.
    const std::uint64_t generation = fonts.atlas().Generation();
    TextLayoutOptions options;
    options.fontSize = 200.0f;
    // Wide enough to keep a block of text on one line: 128 glyphs at about 200 units each take
    // some 25600.
    options.boxSize = {100000.0f, 300.0f};
    TextLayout scratch;
    // Each round lays out 128 characters not used before, so that each needs new room in the
    // atlas. The upper end stops the loop if the atlas never clears, and the assertion after it
    // then reports that.
    for (char32_t block = 0x4E00; fonts.atlas().Generation() == generation && block < 0x9F00; block += 0x80) {
        std::string text;
        for (char32_t c = block; c < block + 0x80; ++c) {
            // Encodes the character as three UTF-8 bytes, the right length for this range. 0x4E00
            // becomes E4 B8 80.
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
        fonts.Layout(text, options, scratch);
    }
    ASSERT_NE(fonts.atlas().Generation(), generation) << "the atlas was never cleared";
    const FramePixels after = Draw();
    // All bytes are compared. A quad that kept its old atlas position would now show some of the
    // characters that were put there since.
    EXPECT_EQ(before.Rgba(), after.Rgba()) << "the picture and the caption were placed again";
    (void)caption;
}

TEST_F(UiRender, LabelsDrawRichTextColoursAndInlineSprites) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    target->renderer().SetInlineSprites({"Pictures/UI/star.png"});
    Label& label = MakeLabel(layer, "rich", Anchor::At(0.0f, 0.0f), {0.0f, 0.0f}, {900.0f, 120.0f}, 60.0f,
                             "<color=#FF0000>RED</color> <sprite=0> <color=#00FF00>GREEN</color>", Label::Align::Left);
    auto* rect = label.node().GetComponent<RectTransform>();
    // With the pivot at the bottom left, adding the label's position of (200, 400) turns layout
    // coordinates into screen pixels. The boxes further down depend on that.
    rect->pivot = glm::vec2(0.0f);
    rect->SetAnchoredPosition({200.0f, 400.0f});
    label.color = kBlue;  // runs without a colour tag; sprites keep their own colours
    const FramePixels frame = Draw();
    const TextLayout* layout = target->renderer().LastLayout(label);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->missingCount, 0);
    const PlacedGlyph* sprite = nullptr;
    float redEnd = 0.0f;
    float greenStart = 1e9f;
    // Glyphs are taken in text order with the sprite as the divider: those before it push the end
    // of the red part right, those after it pull the start of the green part left.
    for (const PlacedGlyph& glyph : layout->glyphs) {
        if (glyph.spriteIndex == 0) sprite = &glyph;
        else if (!sprite) redEnd = std::max(redEnd, glyph.max.x);
        else greenStart = std::min(greenStart, glyph.min.x);
    }
    ASSERT_NE(sprite, nullptr);
    const glm::ivec2 origin(200, 400);
    const PixelBox box = ScreenBox(label.node());
    // Adding one after the truncation takes in the column that the last glyph covers in part: an
    // end at 123.4 gives an exclusive limit of 324.
    const PixelBox redPart{box.min, {origin.x + static_cast<int>(redEnd) + 1, box.max.y}};
    const PixelBox greenPart{{origin.x + static_cast<int>(greenStart), box.min.y}, box.max};
    // Rounded inward, the opposite of the text parts, so that the box holds only pixels the sprite
    // covers completely.
    const PixelBox spritePart{origin + glm::ivec2(glm::ceil(sprite->min)),
                              origin + glm::ivec2(glm::floor(sprite->max))};
    EXPECT_GT(frame.Count(redPart, IsRed), 100);
    EXPECT_EQ(frame.Count(redPart, IsGreen), 0);
    EXPECT_GT(frame.Count(greenPart, IsGreen), 100);
    EXPECT_EQ(frame.Count(greenPart, IsRed), 0);
    // The star is drawn in its own colours, as tall as the text.
    EXPECT_NEAR(sprite->max.y - sprite->min.y, 60.0f, 0.5f);
    EXPECT_GT(frame.Count(spritePart, [](glm::u8vec4 p) { return p.r > 150 && p.g > 100; }), spritePart.Area() / 5);
    // Blue text, where no colour tag says otherwise, draws nowhere here.
    EXPECT_EQ(frame.Count(box, [](glm::u8vec4 p) { return p.b > 200 && p.r < 60 && p.g < 60; }), 0);
}

TEST_F(UiRender, AFocusedTextFieldBlinksItsCaretOnUnscaledTime) {
    BootAt({1920, 1080});
    Node& layer = Layer();
    Image& field = ImageAt(layer, "field", {300.0f, 500.0f}, {600.0f, 90.0f}, glm::vec4(0.1f, 0.1f, 0.1f, 1.0f));
    auto& input = field.node().AddComponent<TextInput>();
    input.textComponent =
        &MakeLabel(field.node(), "text", Anchor::Fill(), {0.0f, 0.0f}, {0.0f, 0.0f}, 48.0f, "", Label::Align::Left);
    input.SetText("Pilot");
    input.Focus();
    ASSERT_TRUE(input.IsFocused());
    // A paused game: scaled time stands still, the caret still blinks.
    world().time().SetTimeScale(0.0f);

    // Frames until the caret shows, then half a period later, when it hides.
    auto caretColumns = [&](std::size_t characters) {
        std::vector<int> columns;
        const PixelBox box = ScreenBox(input.textComponent->node());
        FramePixels shown;
        FramePixels hidden;
        for (int step = 0; step < 40; ++step) {
            const FramePixels a = Draw();
            Advance(0.5);
            const FramePixels b = Draw();
            // Only a pair with the caret in the first frame and not in the second is accepted.
            // Otherwise the phase moves by a further 0.05 seconds, which gets past a pair that
            // falls right on the switch, and the next pair is tried.
            if (a.Count(box, IsBright) > b.Count(box, IsBright)) {
                shown = a;
                hidden = b;
                break;
            }
            Advance(0.05);
        }
        // A column is recorded once, at its first differing pixel, and from left to right. The
        // size of the result is therefore the caret's width in pixels and its front the left edge.
        for (int x = box.min.x; x < box.max.x; ++x)
            for (int y = box.min.y; y < box.max.y; ++y)
                if (shown.At(x, y) != hidden.At(x, y)) {
                    columns.push_back(x);
                    break;
                }
        const TextLayout* layout = target->renderer().LastLayout(*input.textComponent);
        EXPECT_NE(layout, nullptr);
        if (layout) {
            // Stop n lies before character n, so for "Pilot" stop 0 is the start and stop 5 the
            // end of the text. An index past the last stop throws from at().
            const float expected = static_cast<float>(box.min.x) + layout->caretStops.at(characters).baseline.x;
            for (int x : columns) EXPECT_NEAR(static_cast<float>(x), expected, 3.0f) << "caret column";
        }
        return columns;
    };
    EXPECT_EQ(input.CaretCharacterIndex(), 5u);
    const std::vector<int> atEnd = caretColumns(5);
    ASSERT_FALSE(atEnd.empty()) << "the caret never showed";
    EXPECT_LE(atEnd.size(), 4u) << "the caret is a thin bar";
    input.MoveCaretToStart();
    const std::vector<int> atStart = caretColumns(0);
    ASSERT_FALSE(atStart.empty());
    // The two positions lie a whole word apart, so a caret that ignored the move would be caught
    // by far more than the 3 pixel tolerance.
    EXPECT_LT(atStart.front(), atEnd.front() - 50);
    // Without focus there is no caret: two frames half a period apart match.
    input.Blur();
    const FramePixels a = Draw();
    Advance(0.5);
    EXPECT_EQ(a.Rgba(), Draw().Rgba());
    EXPECT_EQ(input.Text(), "Pilot") << "drawing the caret changes nothing in the game";
}

TEST_F(UiRender, WorldSpaceWidgetsStandWhereTheirNodesAre) {
    BootAt({1280, 720});
    // A marker 6 x 1.4 world units, 40 units in front of a camera at the
    // origin looking down -Z.
    Node& marker = world().Root().CreateChild("testMarker");
    marker.AddComponent<RectTransform>().sizeDelta = {6.0f, 1.4f};
    marker.AddComponent<Image>().color = kRed;
    marker.localPosition = {0.0f, 0.0f, -40.0f};
    // Its distance label above it, in world units too.
    Node& distance = marker.CreateChild("distTxt");
    distance.AddComponent<RectTransform>().sizeDelta = {6.0f, 0.8f};
    distance.localPosition = {0.0f, 0.9f, 0.0f};
    auto& label = distance.AddComponent<Label>();
    label.fontSize = 0.7f;
    label.SetText("350 m");
    Node& behind = world().Root().CreateChild("behindMarker");
    behind.AddComponent<RectTransform>().sizeDelta = {60.0f, 60.0f};
    behind.AddComponent<Image>().color = kGreen;
    behind.localPosition = {0.0f, 0.0f, 40.0f};
    // The camera stands at the origin without rotation, so the projection is the whole transform
    // and no view matrix is needed.
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1280.0f / 720.0f, 0.3f, 1000.0f);
    // Only the world-space pass: the menu's canvas is not part of it.
    target->Draw(world(), screen);
    gl::RenderStats stats;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    target->renderer().RenderWorldSpace(world(), projection, screen, stats);
    const FramePixels frame(gl::ReadBoundPixels(screen), screen);
    // Its projected size: 6 units at 40 units' distance.
    const float pxPerUnit = 360.0f / (40.0f * std::tan(glm::radians(30.0f)));
    const glm::ivec2 centre(640, 360);
    const glm::ivec2 half(glm::round(glm::vec2(3.0f, 0.7f) * pxPerUnit));
    const PixelBox box{centre - half, centre + half};
    // A negative inset grows the box: the count may differ by 6 percent from its 2068 pixels,
    // which allows for the rounding of the half size. The box shrunk by 3 pixels has to be
    // completely red.
    EXPECT_NEAR(static_cast<float>(frame.Count(Inset(box, -3), IsRed)), static_cast<float>(box.Area()),
                box.Area() * 0.06f);
    EXPECT_EQ(frame.Count(Inset(box, 3), IsRed), Inset(box, 3).Area());
    // At a positive z the perspective divide has a negative w, which would mirror the square into
    // view if it were not clipped.
    EXPECT_EQ(frame.Count({{0, 0}, screen}, IsGreen), 0) << "a widget behind the eye draws nothing";
    // The label's glyphs, raster-sized for how large it shows: about 0.7
    // units of text height on screen, above the bar.
    const PixelBox labelBox{centre + glm::ivec2(-half.x, half.y), centre + glm::ivec2(half.x, half.y + 2 * half.y)};
    // Asking for green and blue together leaves out the bar, which has neither, so its upper edge
    // cannot pass for text.
    EXPECT_GT(frame.Count(labelBox, [](glm::u8vec4 p) { return p.g > 90 && p.b > 90; }), 30);
    const TextLayout* layout = target->renderer().LastLayout(label);
    ASSERT_NE(layout, nullptr);
    ASSERT_FALSE(layout->glyphs.empty());
    // At 15.6 pixels per unit a glyph texel should span about 0.064 units. A layout that took the
    // font size of 0.7 as pixels would be far from that and come out blurred.
    EXPECT_NEAR(layout->glyphs.front().unitsPerPx * pxPerUnit, 1.0f, 0.1f) << "glyphs drawn near one texel per pixel";
    EXPECT_GE(stats.drawCalls, 1);
}

// Runs on the same fixture, once for each language in the instantiation at the end.
class UiRenderLanguages : public UiRender, public ::testing::WithParamInterface<SystemLanguage> {};

TEST_P(UiRenderLanguages, TheMenuCaptionsHaveTheirGlyphs) {
    // The language and the preferred form of Han characters are both set before BootAt(), so the
    // menu's first texts and first layouts already use them.
    options.language = GetParam();
    target->renderer().fonts().SetHanPreference(GetParam() == SystemLanguage::Japanese ? HanPreference::Japanese
                                                                                       : HanPreference::Chinese);
    BootAt({1280, 720});
    const FramePixels frame = Draw();
    EXPECT_LT(target->stats().drawCalls, 20);
    for (const char* button :
         {"aeroplaneBtn", "shopBtn", "warehouseBtn", "questBtn", "mapBtn", "settingsBtn", "premiumBtn", "gameBtn"}) {
        const std::string path = std::string("Canvas/mainMenu/") + button + "/label";
        const std::string text = TextAt(path);
        // In UTF-8, characters from U+3000 up start with a byte of 0xE3 or more, and continuation
        // bytes end at 0xBF, so such a byte cannot come from Latin text or common punctuation. The
        // cast is needed where char is signed, because 0xE4 would compare as -28.
        const bool wide =
            std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE3; });
        EXPECT_TRUE(wide) << path << " is not in the language: " << text;
        const Label* label = NodeAt(path).GetComponent<Label>();
        const TextLayout* layout = target->renderer().LastLayout(*label);
        ASSERT_NE(layout, nullptr) << path;
        // The three checks go from cause to effect: the fonts know each character, the layout
        // placed something, and the glyphs reached the screen. A failure therefore shows how far
        // the text got.
        EXPECT_EQ(layout->missingCount, 0) << path << ": " << text;
        EXPECT_FALSE(layout->glyphs.empty()) << path;
        EXPECT_GT(frame.Count(ScreenBox(NodeAt(path)), IsBright), 40) << "no glyph pixels in " << path << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(ChineseAndJapanese, UiRenderLanguages,
                         ::testing::Values(SystemLanguage::Chinese, SystemLanguage::Japanese), [](const auto& info) {
                             // The returned name becomes part of the test's name, so it has to be
                             // unique and made of letters and digits. A further language needs its
                             // own branch here.
                             return info.param == SystemLanguage::Japanese ? "Japanese" : "Chinese";
                         });

}  // namespace
}  // namespace sky::test
