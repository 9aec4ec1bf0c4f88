// A battle fixture whose world the game's own renderer draws offscreen: the
// game is told the frame's size, an offscreen GL context is made (the test
// is skipped where there is none), and both go in the right order at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {

class OffscreenBattleFixture : public BattleFixture {
protected:
    // Call from a derived SetUp after setting its own options.
    void StartOffscreen(glm::ivec2 frameSize) {
        options.screenWidthPx = frameSize.x;
        options.screenHeightPx = frameSize.y;
        // Mesa's shader cache keeps a writer thread of its own, which the
        // sanitizer build's leak check at exit trips over; these frames have
        // no use for a cache in the user's home either.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        std::string error;
        context = gl::OffscreenContext::Create(error);
        if (!context) GTEST_SKIP() << "no offscreen rendering here: " << error;
    }
    void TearDown() override {
        if (context) context->MakeCurrent();
        renderer.reset();
        context.reset();
    }

    std::unique_ptr<gl::OffscreenContext> context;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace sky::test
