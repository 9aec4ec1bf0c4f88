// The interface is dressed with the content's pictures: stretchable pieces
// are nine-sliced with the borders of slices.json, icons keep their aspect,
// and widgets built without content stay plain coloured rectangles.
#include <gtest/gtest.h>

#include <string>

#include "platform/resources.h"
#include "platform/world.h"
#include "scene/content.h"
#include "scene/scene_builder.h"
#include "scene/widgets.h"

namespace sky::test {
namespace {

// Builds the whole scene from the shipped content and checks what the images on its nodes ended up
// with. The fixture loads the content, builds the scene into a world of its own and hands out
// images by their path. The last test does without the fixture and makes a single button with no
// art set, to show the plain look the pictures are laid over.
class DressedScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because LoadGameContent takes no path and reads from the root set here.
        Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
        std::string error;
        ASSERT_TRUE(LoadGameContent(content, error)) << error;
        EXPECT_TRUE(BuildScene(world, content, error)) << error;
    }
    Image& ImageAt(const std::string& path) {
        // A function that returns a value cannot use ASSERT, so a wrong path is recorded as a
        // failure and an empty image is returned, which lets the test go on without a null
        // reference.
        Node* node = world.Root().Find(path);
        EXPECT_NE(node, nullptr) << path;
        Image* image = node ? node->GetComponent<Image>() : nullptr;
        EXPECT_NE(image, nullptr) << path;
        static Image none;
        return image ? *image : none;
    }
    GameContent content;
    World world;
};

TEST_F(DressedScene, WidgetsWearTheirPicturesSlicedWhereTheyStretch) {
    struct Case {
        const char* path;
        const char* picture;
        Image::Type type;
        glm::vec4 border;
    };
    const Case cases[] = {
        {"Canvas/mainMenu/gameBtn", "Pictures/UI/button.png", Image::Type::Sliced, {24, 28, 24, 22}},
        {"Canvas/mainMenu/gameBtn/icon", "Pictures/UI/play.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/mainMenu/moneyPanel", "Pictures/UI/panel.png", Image::Type::Sliced, {24, 24, 24, 24}},
        {"Canvas/mainMenu/moneyPanel/moneyIcon", "Pictures/Icons/money.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/mainMenu/goldPanel/goldIcon", "Pictures/Icons/gold.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/loadingPanel/loadingBar", "Pictures/UI/bar_back.png", Image::Type::Sliced, {14, 13, 14, 13}},
        {"Canvas/loadingPanel/loadingBar/fillArea/fill",
         "Pictures/UI/bar_fill.png",
         Image::Type::Sliced,
         {14, 13, 14, 13}},
        {"Canvas/gameMenu/fireBtn", "Pictures/UI/fire.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/gameMenu/myJoistic", "Pictures/UI/joystick_base.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/endGameWindow/myEnemyes0/icon", "Pictures/Icons/kills.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/endGameWindow/myRewards0/icon", "Pictures/Icons/money.png", Image::Type::Simple, {0, 0, 0, 0}},
        {"Canvas/endGameWindow/myRewards4/icon", "Pictures/Icons/box_2.png", Image::Type::Simple, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Image& image = ImageAt(c.path);
        // Stops the test here, since the next line reads through the pointer.
        ASSERT_NE(image.sprite, nullptr);
        EXPECT_EQ(image.sprite->path, c.picture);
        EXPECT_EQ(image.type, c.type);
        EXPECT_EQ(image.border, c.border);
        // One comparison covers both ways: a Simple picture must keep its aspect, and a Sliced one
        // must not, as it has to fill its rectangle.
        EXPECT_EQ(image.preserveAspect, c.type == Image::Type::Simple) << "icons keep their shape";
    }
    // The reload ring keeps sweeping like a clock over its round picture.
    Image& ring = ImageAt("Canvas/gameMenu/reloadingGUI/myReloadImg");
    // Dressing the ring may set its picture but not its type: as Simple or Sliced it would be
    // drawn whole and show no progress.
    EXPECT_EQ(ring.type, Image::Type::Filled);
    EXPECT_EQ(ring.fillMethod, Image::FillMethod::Radial360);
}

TEST_F(DressedScene, ButtonsKeepTheirTintOverThePictureAndTheirCaptionBesideTheIcon) {
    Image& play = ImageAt("Canvas/mainMenu/gameBtn");
    // Compares two channels instead of fixed numbers, so the shade may change as long as it stays
    // more red than blue.
    EXPECT_LT(play.color.b, play.color.r) << "the play control is tinted orange over the white picture";
    Node* caption = world.Root().Find("Canvas/mainMenu/gameBtn/label");
    ASSERT_NE(caption, nullptr);
    EXPECT_GT(caption->GetComponent<RectTransform>()->AnchoredPosition().x, 0.0f)
        << "the caption makes room for the icon";
}

TEST(UndressedWidgets, AreColouredRectanglesWithoutArt) {
    // The art is set by a free function, not on a node, so what an earlier test in the process
    // left there is cleared before the button is made.
    SetWidgetArt(nullptr);
    Node root("root");
    root.AddComponent<RectTransform>();
    Button& button = MakeButton(root, "b", Anchor::Center(), {0, 0}, {200, 100}, "", glm::vec4(1, 0, 0, 1), "play");
    Image* image = button.node().GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite, nullptr);
    EXPECT_EQ(image->type, Image::Type::Simple);
    // The icon's node is made even without a picture and merely switched off, so its path can
    // still be found.
    Node* icon = root.Find("b/icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->activeSelf()) << "no icon picture, no empty square";
}

}  // namespace
}  // namespace sky::test
