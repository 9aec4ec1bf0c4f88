#include "app/page_driver.h"

#include <emscripten.h>

#include <memory>
#include <sstream>

#include "app/script_driver.h"

namespace sky {
namespace {

struct PageDriver {
    std::ostringstream answers;
    std::unique_ptr<ScriptDriver> driver;
    std::string lastAnswer;
};

PageDriver* installed = nullptr;

}  // namespace

void InstallPageDriver(GameSession& session, FrameCapture* capture, std::function<bool()> frame) {
    if (installed) return;
    installed = new PageDriver();  // lives as long as the page
    installed->driver = std::make_unique<ScriptDriver>(session, installed->answers, capture);
    installed->driver->SetFrameHook(std::move(frame));
    EM_ASM({
        if (Module.onSkyturretDriver) Module.onSkyturretDriver();
    });
}

}  // namespace sky

// The page's entry: one command line in, its answer lines out (the
// script driver's JSON, one object a line; empty for a command with no
// answer). The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* skyturret_command(const char* line) {
    using sky::installed;
    if (!installed) return "{\"error\": \"the game has not started\"}\n";
    installed->answers.str(std::string());
    installed->answers.clear();
    try {
        installed->driver->RunLine(line ? std::string(line) : std::string());
    } catch (const std::exception& e) {
        installed->driver->Error(e.what());
    }
    installed->lastAnswer = installed->answers.str();
    return installed->lastAnswer.c_str();
}
