// The list scroller: every time its window becomes active the list is back
// at its top, however far it was scrolled (our vertical position counts 0 at
// the top), and the horizontal position is left alone.
#include <gtest/gtest.h>

#include "progression/widow_slider_controller.h"
#include "tests/common/pointer_fixture.h"

namespace sky {
namespace {

class ListScrollerTest : public PointerFixture {
protected:
    ScrollView* scroll = nullptr;
    Node* window = nullptr;

    ListScrollerTest() {
        window = &Box(*canvas, "window", {960, 540}, {600, 600});
        Node& view = Box(*window, "view", {960, 540}, {400, 300});
        view.AddComponent<RectMask>();
        scroll = &view.AddComponent<ScrollView>();
        scroll->horizontal = true;
        Node& list = view.CreateChild("content");
        auto& content = list.AddComponent<RectTransform>();
        content.sizeDelta = {800, 3000};
        scroll->content = &content;
        window->AddComponent<WidowSlider_Controller>().sr = scroll;
        Start();
        Frame();
    }
};

TEST_F(ListScrollerTest, ShowingTheWindowBringsItsListBackToTheTop) {
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0.0f);
    for (float scrolled : {1.0f, 0.4f}) {
        SCOPED_TRACE(scrolled);
        scroll->SetNormalizedPosition({0.5f, scrolled});
        ASSERT_FLOAT_EQ(scroll->NormalizedPosition().y, scrolled);
        window->SetActive(false);
        Frame();
        EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, scrolled) << "hiding leaves it";
        window->SetActive(true);
        EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0.0f) << "the top, at once";
        EXPECT_FLOAT_EQ(scroll->NormalizedPosition().x, 0.5f);
        Frames(3);
        EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0.0f);
    }
}

}  // namespace
}  // namespace sky
