// A page draws only into its canvas: there is no context without one.
#include "platform/sdl/gl_base.h"

namespace sky::gl {

std::unique_ptr<OffscreenContext> OffscreenContext::Create(std::string& error) {
    error = "a browser has no rendering without the page's canvas";
    return nullptr;
}

OffscreenContext::~OffscreenContext() = default;

void OffscreenContext::MakeCurrent() {}

std::string OffscreenContext::Description() const { return "none"; }

}  // namespace sky::gl
