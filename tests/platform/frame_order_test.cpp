// The frame's order as world.h lists it: the main-thread queue, input, the
// updates, physics, animation, render, deferred destruction; and the order of
// the systems within one step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/world.h"

namespace sky {
namespace {

using Lines = std::vector<std::string>;

class Step : public FrameSystem {
public:
    Step(Lines& l, std::string n) : lines(l), label(std::move(n)) {}
    void RunFrameStep(World&) override { lines.push_back(label); }

private:
    Lines& lines;
    std::string label;
};

class Updated : public Component {
public:
    explicit Updated(Lines& l) : lines(l) {}

protected:
    void Update() override { lines.push_back("update"); }
    void OnDestroy() override { lines.push_back("destroyed"); }

private:
    Lines& lines;
};

TEST(FrameOrder, EveryStepRunsInItsPlaceAndDestructionComesLast) {
    Lines lines;
    World world;
    Node& doomed = world.Root().CreateChild("doomed");
    doomed.AddComponent<Updated>(lines);
    world.LoadScene();
    world.RunFrame(0.1f);  // the first frame starts the component
    lines.clear();

    Step input(lines, "input"), physics(lines, "physics"), animation(lines, "animation");
    // The render step still sees a node destroyed in this frame: it is freed
    // after the frame has been drawn and heard.
    struct Render : FrameSystem {
        Lines& lines;
        Node& root;
        Render(Lines& l, Node& r) : lines(l), root(r) {}
        void RunFrameStep(World&) override { lines.push_back(root.Find("doomed") ? "render sees doomed" : "render"); }
    } render(lines, world.Root());
    world.AddSystem(FramePhase::Render, &render);
    world.AddSystem(FramePhase::Animation, &animation);
    world.AddSystem(FramePhase::Physics, &physics);
    world.AddSystem(FramePhase::Input, &input);
    world.mainThread().Post([&] {
        lines.push_back("queue");
        Node::Destroy(&doomed);
    });

    world.RunFrame(0.1f);
    EXPECT_EQ(lines, (Lines{"queue", "input", "update", "physics", "animation", "render sees doomed", "destroyed"}));

    lines.clear();
    world.RunFrame(0.1f);
    EXPECT_EQ(lines, (Lines{"input", "physics", "animation", "render"}));
    world.RemoveSystem(FramePhase::Input, &input);
    world.RemoveSystem(FramePhase::Physics, &physics);
    world.RemoveSystem(FramePhase::Animation, &animation);
    world.RemoveSystem(FramePhase::Render, &render);
    lines.clear();
    world.RunFrame(0.1f);
    EXPECT_TRUE(lines.empty()) << "a removed system no longer runs";
}

TEST(FrameOrder, SystemsOfAStepRunInJoiningOrderUnlessOneJoinsAheadOfTheOthers) {
    Lines lines;
    World world;
    world.LoadScene();
    Step events(lines, "events"), later(lines, "later"), devices(lines, "devices");
    world.AddSystem(FramePhase::Input, &events);
    world.AddSystem(FramePhase::Input, &later);
    world.AddSystem(FramePhase::Input, &devices, SystemOrder::BeforeOthers);
    world.RunFrame(0.1f);
    EXPECT_EQ(lines, (Lines{"devices", "events", "later"}));
    world.RemoveSystem(FramePhase::Input, &events);
    world.RemoveSystem(FramePhase::Input, &later);
    world.RemoveSystem(FramePhase::Input, &devices);
}

}  // namespace
}  // namespace sky
