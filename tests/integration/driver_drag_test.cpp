// The script driver's `drag FROM TO` goes through the game's own event
// system with real pointer events: the widgets hear the drag in the order a
// player's mouse gives them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/script_driver.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "platform/world.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

class Recorder : public Component,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler {
public:
    std::vector<std::string>* log = nullptr;
    void OnBeginDrag(PointerEventData&) override {
        log->push_back(node().name + ":begin");
        node().GetComponent<Image>()->raycastTarget = false;
        BringToFront(node());
    }
    void OnDrag(PointerEventData& e) override {
        node().SetPosition(glm::vec3(e.position, 0.0f));
        if (log->back() != node().name + ":drag") log->push_back(node().name + ":drag");
    }
    void OnEndDrag(PointerEventData&) override {
        log->push_back(node().name + ":end");
        node().GetComponent<Image>()->raycastTarget = true;
    }
    void OnDrop(PointerEventData& e) override {
        log->push_back(node().name + ":drop " + (e.pointerDrag ? e.pointerDrag->name : "?"));
    }
    void OnPointerEnter(PointerEventData& e) override {
        if (e.dragging) log->push_back(node().name + ":enter");
    }
    void OnPointerExit(PointerEventData& e) override {
        if (e.dragging) log->push_back(node().name + ":exit");
    }
};

class DriverDrag : public GameFixture {};

TEST_F(DriverDrag, ADragByPathEntersAndLeavesTheZonesOnItsWayAndDropsBeforeItEnds) {
    Boot();
    const ScreenSize screen = world().screen();
    const glm::vec2 size(static_cast<float>(screen.widthPx), static_cast<float>(screen.heightPx));
    // A canvas above the game's, at one canvas unit a pixel.
    Node& layer = world().Root().CreateChild("dragTest");
    layer.AddComponent<RectTransform>();
    auto& canvas = layer.AddComponent<Canvas>();
    canvas.referenceResolution = size;
    canvas.sortingOrder = 1000;
    canvas.ApplyScreen(screen.widthPx, screen.heightPx);
    std::vector<std::string> log;
    // The drag moves in six equal steps from the item's centre to the
    // target's: only the third step is over the first zone.
    auto box = [&](const char* name, float x, float width) -> Node& {
        Node& node = layer.CreateChild(name);
        node.AddComponent<RectTransform>().sizeDelta = {width * size.x, 0.2f * size.y};
        node.AddComponent<Image>();
        node.AddComponent<Recorder>().log = &log;
        node.SetPosition(glm::vec3(x * size.x, 0.5f * size.y, 0.0f));
        return node;
    };
    box("first", 0.4f, 0.1f);
    box("second", 0.7f, 0.1f);
    Node& item = box("item", 0.1f, 0.05f);
    world().RunFrame(World::kDefaultStepSec);

    std::ostringstream out;
    ScriptDriver driver(game(), out);
    ASSERT_TRUE(driver.RunLine("drag dragTest/item dragTest/second")) << out.str();
    const std::vector<std::string> expected = {"item:begin",       "item:drag", "first:enter",  "item:drag",
                                               "first:exit",       "item:drag", "second:enter", "item:drag",
                                               "second:drop item", "item:end"};
    EXPECT_EQ(log, expected) << out.str();
    EXPECT_EQ(item.parent(), &layer);
    EXPECT_NEAR(item.Position().x, 0.7f * size.x, 1.0f);
}

}  // namespace
}  // namespace sky::test
