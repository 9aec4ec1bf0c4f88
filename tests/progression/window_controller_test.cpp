// The message window: LoadInfo fills the header and body, shows one button
// per caption with its action, and a tapped button runs its action once and
// hides the window; a new LoadInfo drops the old actions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "progression/window_controller.h"
#include "tests/common/pointer_fixture.h"

namespace sky {
namespace {

class MessageWindowTest : public PointerFixture {
protected:
    Window_Controller* window = nullptr;

    MessageWindowTest() {
        Node& node = Box(*canvas, "messageWindow", {960, 540}, {800, 500});
        window = &node.AddComponent<Window_Controller>();
        window->headerTxt = &node.CreateChild("headerTxt").AddComponent<Label>();
        window->windowTxt = &node.CreateChild("windowTxt").AddComponent<Label>();
        for (int i = 0; i < 3; ++i) {
            Node& button =
                Box(node, "btn" + std::to_string(i), {760.0f + 200.0f * static_cast<float>(i), 400}, {180, 80});
            window->btns.push_back(&button.AddComponent<Button>());
            window->btnTxt.push_back(&button.CreateChild("label").AddComponent<Label>());
        }
        Start();
        Frame();
    }
    bool Shown(int i) { return window->btns[static_cast<size_t>(i)]->node().activeInHierarchy(); }
    void TapButton(int i) {
        std::string error;
        ASSERT_TRUE(Tap(window->btns[static_cast<size_t>(i)]->node(), error)) << error;
    }
};

TEST_F(MessageWindowTest, EachCaptionGetsAButtonThatRunsItsActionAndHidesTheWindow) {
    std::vector<std::string> ran;
    window->btns[2]->onClick.AddListener([&ran] { ran.push_back("left over"); });
    window->LoadInfo("Header", "Body", {"Yes", "No"},
                     {[&ran] { ran.push_back("yes"); }, [&ran] { ran.push_back("no"); }});
    EXPECT_EQ(window->headerTxt->Text(), "Header");
    EXPECT_EQ(window->windowTxt->Text(), "Body");
    EXPECT_TRUE(Shown(0));
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(2)) << "a button without a caption hides";
    EXPECT_EQ(window->btnTxt[0]->Text(), "Yes");
    EXPECT_EQ(window->btnTxt[1]->Text(), "No");

    TapButton(1);
    EXPECT_EQ(ran, std::vector<std::string>{"no"});
    EXPECT_FALSE(window->node().activeSelf()) << "a tapped button hides the window";

    // Filled again: the old actions are gone, a missing action only hides.
    window->node().SetActive(true);
    ran.clear();
    window->LoadInfo("Again", "", {"Ok", "Later", "Never"}, {[&ran] { ran.push_back("ok"); }});
    EXPECT_TRUE(Shown(2));
    TapButton(0);
    EXPECT_EQ(ran, std::vector<std::string>{"ok"});
    window->node().SetActive(true);
    TapButton(2);
    EXPECT_EQ(ran, std::vector<std::string>{"ok"}) << "nothing left over from before";
    EXPECT_FALSE(window->node().activeSelf());

    // More captions than buttons: the extra ones are left out.
    window->node().SetActive(true);
    window->LoadInfo("Many", "", {"a", "b", "c", "d"}, {});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Shown(i)) << i;
    window->HideWindow();
    EXPECT_FALSE(window->node().activeSelf());
}

}  // namespace
}  // namespace sky
