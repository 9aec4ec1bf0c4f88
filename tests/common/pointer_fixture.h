// A world with one canvas on a 1920 x 1080 screen at scale 1 (canvas units
// are pixels, the centre is at (960, 540)) and pointer actions through its
// event system, each followed by one frame of stepped time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_input.h"
#include "platform/world.h"

namespace sky {

class PointerFixture : public ::testing::Test {
protected:
    static constexpr float kFrameSec = 1.0f / 60.0f;

    World world;
    Node* canvas = nullptr;
    EventSystem* events = nullptr;
    std::vector<std::string> log;

    PointerFixture() {
        world.screen() = ScreenSize{1920, 1080};
        canvas = &world.Root().CreateChild("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>().ApplyScreen(1920, 1080);
        events = &EventSystem::Of(world);
    }

    // A box whose centre is at `centerPx` on screen.
    Node& Box(Node& parent, const std::string& name, glm::vec2 centerPx, glm::vec2 size, bool image = true) {
        Node& node = parent.CreateChild(name);
        node.AddComponent<RectTransform>().sizeDelta = size;
        if (image) node.AddComponent<Image>();
        node.SetPosition(glm::vec3(centerPx, 0.0f));
        return node;
    }

    void Start() { world.LoadScene(); }
    void Frame() { world.RunFrame(kFrameSec); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    void Down(glm::vec2 p, int id = EventSystem::kMouse) {
        events->PointerDown(id, p);
        Frame();
    }
    void Move(glm::vec2 p, int id = EventSystem::kMouse) {
        events->PointerMove(id, p);
        Frame();
    }
    void Up(glm::vec2 p, int id = EventSystem::kMouse) {
        events->PointerUp(id, p);
        Frame();
    }
    void Click(glm::vec2 p) {
        Down(p);
        Up(p);
    }
};

}  // namespace sky
