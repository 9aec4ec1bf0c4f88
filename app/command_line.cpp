#include "app/command_line.h"

#include <CLI/CLI.hpp>

namespace sky {

bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& message, int& exitCode) {
    CLI::App app{"Skyturret: the gunner's seat of an aircraft in a sky full of fighters and bombers."};
    std::string dataDir;
    std::string contentDir;
    std::string language;
    std::string clock;
    std::string deviceId;
    double stepSec = 1.0 / 60.0;
    app.add_flag("--headless", out.headless, "Run without a window or sound device, on a fixed time step");
    app.add_option("--script", out.script, "Drive the game from a script file (\"-\" for standard input)");
    app.add_option("--seed", out.game.seed, "Seed of the game's random numbers");
    app.add_option("--data-dir", dataDir, "Folder of the saved state (default: $XDG_DATA_HOME/skyturret); one game at a time: "
                   "a second one on the folder exits with code 4");
    app.add_option("--content", contentDir, "Folder of the game's content");
    app.add_option("--lang", language, "The device's system language: a name (Spanish), a locale (es_ES) or a code (es)");
    app.add_option("--device-id", deviceId, "The device identifier (letters and digits, 8 to 64)");
    app.add_option("--server", out.game.serverUrl, "Base address of the game server");
    app.add_option("--clock", clock, "The device clock, fixed: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
    CLI::Option* dt = app.add_option("--dt", stepSec, "Fixed frame step in seconds (headless; windowed: instead of the measured frame time)")
                          ->check(CLI::Range(0.0001, 1.0));
    app.add_flag("--bot", out.bot, "A gunner that plays battles by itself");
    CLI::Option* every = app.add_option("--capture-every", out.captureEverySec,
                                        "Save a screenshot every S seconds of game time (with --capture-count)");
    CLI::Option* count = app.add_option("--capture-count", out.captureCount, "How many screenshots the timed series saves");
    app.add_option("--state-file", out.stateFile, "Rewrite the game's state as JSON to FILE after every frame");
    CLI::Option* frames = app.add_option("--frames", out.quitAfterFrames, "Windowed: close the window after N frames");
    app.add_flag("--debug-log", out.game.debugLog, "Print the game's debug lines");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        exitCode = e.get_exit_code();
        message = exitCode == 0 ? app.help() : std::string(e.what()) + "\nRun with --help for the options.";
        return false;
    }
    auto fail = [&](const std::string& text) {
        message = text + "\nRun with --help for the options.";
        exitCode = 2;
        return false;
    };
    out.fixedStep = dt->count() > 0;
    if ((every->count() > 0) != (count->count() > 0))
        return fail("--capture-every and --capture-count go together");
    if (every->count() > 0 && !(out.captureEverySec > 0.0 && out.captureEverySec <= 86400.0))
        return fail("--capture-every: seconds above 0 (at most a day)");
    if (count->count() > 0 && out.captureCount < 1) return fail("--capture-count: at least 1");
    if (frames->count() > 0 && out.quitAfterFrames < 1) return fail("--frames: at least 1");
    if (frames->count() > 0 && out.headless) return fail("--frames is for the window; headless, a script's frames command runs frames");
    out.game.dataDir = dataDir;
    out.game.contentDir = contentDir;
    out.game.stepSec = static_cast<float>(stepSec);
    if (!language.empty()) {
        auto parsed = ParseSystemLanguage(language);
        if (!parsed) return fail("--lang: not a language: " + language);
        out.game.language = parsed;
    }
    if (!clock.empty()) {
        auto parsed = ParseDateTime(clock);
        if (!parsed) return fail("--clock: not a date: " + clock);
        out.game.clock = parsed;
    }
    if (!deviceId.empty()) {
        bool valid = deviceId.size() >= 8 && deviceId.size() <= 64;
        for (char c : deviceId) valid = valid && std::isalnum(static_cast<unsigned char>(c));
        if (!valid) return fail("--device-id: use 8 to 64 letters and digits");
        out.game.deviceId = deviceId;
    }
    return true;
}

}  // namespace sky
