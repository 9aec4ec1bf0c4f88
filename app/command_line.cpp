/*
 * Turns argv into a CommandLine in two stages: CLI11 reads the options, some straight into `out`
 * and others into locals, then the checks run in order and the first failure ends the parse. The
 * seed and the frame count stay text until ReadWhole has read them. Since some fields are filled
 * before the checks, `out` is meant for use only after a true return; `message` and `exitCode` are
 * set only on false.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include "platform/http.h"
#include "platform/in_app_purchase.h"

#include <charconv>
#include <cstdint>

namespace sky {

namespace {

// The most screenshots one timed series takes: with at most a day between
// two, the series' whole length stays a sane number of seconds.
constexpr int kMaxCaptureCount = 10000;

// A whole number in decimal digits that fits T, read here rather than by the
// option itself, which takes "-1" or a number past 64 bits and wraps it.
template <class T>
bool ReadWhole(const std::string& text, T& out) {
    T value{};
    // from_chars skips no spaces, takes no plus sign, and takes a minus only for a signed T. It
    // stops at the first character it cannot use, so "12x" reads 12 with `end` at the x and is
    // refused below; an empty text gives an error. `out` keeps its old value on failure.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

// Every number of the command line is checked here, non-finite values
// included (a NaN passes any comparison-based range check, and a NaN or
// infinite frame step would never advance the game's clock). A wrong command
// line exits with 2, whichever check refused it.
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& message, int& exitCode) {
    CLI::App app{"Skyturret: the gunner's seat of an aircraft in a sky full of fighters and bombers."};
    std::string dataDir;
    std::string contentDir;
    std::string language;
    std::string clock;
    std::string deviceId;
    std::string seed;
    std::string quitAfterFrames;
    // Starts as the default, so that a run without --server goes through the same checks as a
    // given address.
    std::string server = kDefaultServerUrl;
    std::string storeKey;
    double stepSec = 1.0 / 60.0;
    app.add_flag("--headless", out.headless, "Run without a window or sound device, on a fixed time step");
    app.add_option("--script", out.script, "Drive the game from a script file (\"-\" for standard input)");
    CLI::Option* seedOption =
        app.add_option("--seed", seed, "Seed of the game's random numbers (a whole number from 0 to 2^64 - 1)")
            ->type_name("UINT");
    app.add_option("--data-dir", dataDir,
                   "Folder of the saved state (default: $XDG_DATA_HOME/skyturret); one game at a time: "
                   "a second one on the folder exits with code 4");
    app.add_option("--content", contentDir, "Folder of the game's content");
    app.add_option("--lang", language,
                   "The device's system language: a name (Spanish), a locale (es_ES) or a code (es)");
    app.add_option("--device-id", deviceId, "The device identifier (letters and digits, 8 to 64)");
    app.add_option("--server", server,
                   std::string("Base address of the game server, http:// or https:// (default: ") + kDefaultServerUrl +
                       "); \"none\" plays offline");
    CLI::Option* storeKeyOption =
        app.add_option("--store-public-key", storeKey,
                       "The key the store's receipts verify with, 64 hex digits (default: the build's); what "
                       "skyturret-server --print-store-public-key prints");
    app.add_option("--clock", clock, "The device clock, fixed: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
    CLI::Option* dt = app.add_option(
        "--dt", stepSec,
        "Fixed frame step in seconds, 0.0001 to 1 (headless; windowed: instead of the measured frame time)");
    app.add_flag("--bot", out.bot, "A gunner that plays battles by itself");
    CLI::Option* every = app.add_option("--capture-every", out.captureEverySec,
                                        "Save a screenshot every S seconds of game time (with --capture-count)");
    CLI::Option* count = app.add_option("--capture-count", out.captureCount,
                                        "How many screenshots the timed series saves (at most 10000)");
    app.add_option("--state-file", out.stateFile, "Rewrite the game's state as JSON to FILE after every frame");
    CLI::Option* frames =
        app.add_option("--frames", quitAfterFrames, "Windowed: close the window after N frames")->type_name("UINT");
    app.add_flag("--debug-log", out.game.debugLog, "Print the game's debug lines");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help as well, with exit code 0; its other codes all become 2, to
        // match the checks below.
        exitCode = e.get_exit_code() == 0 ? 0 : 2;
        message = exitCode == 0 ? app.help() : std::string(e.what()) + "\nRun with --help for the options.";
        return false;
    }
    auto fail = [&](const std::string& text) {
        message = text + "\nRun with --help for the options.";
        exitCode = 2;
        return false;
    };
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused;
    // testing for "below or above" would let it through.
    if (dt->count() > 0 && !(stepSec >= 0.0001 && stepSec <= 1.0)) return fail("--dt: seconds from 0.0001 to 1");
    out.fixedStep = dt->count() > 0;
    // One option alone would leave the other at 0, which CaptureSeries takes as no series, and no
    // picture would be taken.
    if ((every->count() > 0) != (count->count() > 0)) return fail("--capture-every and --capture-count go together");
    // With the limit on the count this bounds a series to 86400 * 10000 = 864,000,000 seconds.
    if (every->count() > 0 && !(out.captureEverySec > 0.0 && out.captureEverySec <= 86400.0))
        return fail("--capture-every: seconds above 0 (at most a day)");
    if (count->count() > 0 && (out.captureCount < 1 || out.captureCount > kMaxCaptureCount))
        return fail("--capture-count: from 1 to " + std::to_string(kMaxCaptureCount));
    // The field is signed, so "-5" is read and then refused by the comparison. 0 is refused too,
    // since in the field it means no limit.
    if (frames->count() > 0 && (!ReadWhole(quitAfterFrames, out.quitAfterFrames) || out.quitAfterFrames < 1))
        return fail("--frames: a whole number of at least 1");
    if (frames->count() > 0 && out.headless)
        return fail("--frames is for the window; headless, a script's frames command runs frames");
    // The range is that of the field's type, which ReadWhole takes as T, so no comparison follows.
    // Without --seed the field keeps its own default.
    if (seedOption->count() > 0 && !ReadWhole(seed, out.game.seed))
        return fail("--seed: a whole number from 0 to 18446744073709551615");
    // Matched ahead of the address check, which "none" is not meant to pass. An empty serverUrl
    // stands for offline play.
    if (server == kNoServer) {
        out.game.serverUrl.clear();
    } else if (!HttpAvailable()) {
        // Without libcurl (logged) the game still plays, offline.
        out.game.serverUrl.clear();
    } else if (const std::string problem = CheckServerUrl(server); !problem.empty()) {
        return fail("--server: " + problem + " (or \"none\" to play offline)");
    } else {
        out.game.serverUrl = server;
    }
    if (storeKeyOption->count() > 0) {
        if (!IsStorePublicKey(storeKey)) return fail("--store-public-key: 64 hex digits");
        out.game.storePublicKey = storeKey;
    }
    out.game.dataDir = dataDir;
    out.game.contentDir = contentDir;
    out.game.stepSec = static_cast<float>(stepSec);
    // An empty text counts as not given, here and for --clock and --device-id, and the field keeps
    // its default.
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
        // The cast matters: std::isalnum is undefined for a negative value other than EOF, which a
        // plain char can hold where it is signed.
        for (char c : deviceId) valid = valid && std::isalnum(static_cast<unsigned char>(c));
        if (!valid) return fail("--device-id: use 8 to 64 letters and digits");
        out.game.deviceId = deviceId;
    }
    return true;
}

}  // namespace sky
