// The desktop's small decisions that need no window: the command line's
// capture and window options, which web addresses may be opened, where
// screenshots go and when the timed series takes them.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/capture_series.h"
#include "app/command_line.h"
#include "app/frame_recorder.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/sdl/screenshot.h"
#include "tests/common/command_line_parse.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// These checks run against plain functions and small classes, mostly as tables of inputs with the
// expected answer. File tests work in a temporary folder of their own, while the Device test and
// the last one change state of the whole process, the URL opener and environment variables, and
// put it back afterwards. The last test runs the game binary itself and follows the captures from
// the command line to the state file, the printed paths and the PNG files.
TEST(DesktopCommandLine, AcceptsACompleteCaptureSeriesAndRefusesHalfOrNonsense) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // The interval and the count are accepted only together and only above zero, and the interval
    // must be a number. A frame limit must be above zero too, and is refused together with
    // --headless.
    const Case cases[] = {
        {{"--capture-every", "2.5", "--capture-count", "4"}, true},
        {{"--capture-every", "2.5"}, false},
        {{"--capture-count", "4"}, false},
        {{"--capture-every", "0", "--capture-count", "4"}, false},
        {{"--capture-every", "-1", "--capture-count", "4"}, false},
        {{"--capture-every", "1", "--capture-count", "0"}, false},
        {{"--capture-every", "soon", "--capture-count", "4"}, false},
        {{"--frames", "0"}, false},
        {{"--frames", "10", "--headless"}, false},
        {{"--frames", "10", "--state-file", "state.json"}, true},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) joined += arg + " ";
        const Parsed parsed = Parse(c.args);
        EXPECT_EQ(parsed.ok, c.ok) << joined << ": " << parsed.message;
        if (!c.ok) {
            // A refusal has to say why, so an empty message fails the case as well.
            EXPECT_FALSE(parsed.message.empty()) << joined;
        }
    }
    const Parsed series = Parse({"--capture-every", "2.5", "--capture-count", "4"});
    EXPECT_DOUBLE_EQ(series.line.captureEverySec, 2.5);
    EXPECT_EQ(series.line.captureCount, 4);
}

TEST(DesktopCommandLine, AFixedStepIsOnlyUsedWhenDtIsGiven) {
    EXPECT_FALSE(Parse({}).line.fixedStep);
    const Parsed fixed = Parse({"--dt", "0.05"});
    EXPECT_TRUE(fixed.line.fixedStep);
    // stepSec is compared as a float, because 0.05 has no exact binary form.
    EXPECT_FLOAT_EQ(fixed.line.game.stepSec, 0.05f);
}

TEST(DeviceOpenUrl, PassesOnlyWebAddressesWithAHostToTheOpener) {
    // Device keeps its opener and last address for the whole process, so the test starts from and
    // returns to the system state.
    Device::ResetToSystem();
    std::vector<std::string> opened;
    // Holds a reference to the local list, so it has to be replaced before the test ends.
    Device::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        std::string url;
        bool passes;
    };
    const Case cases[] = {
        {"https://example.com/store?id=7", true},
        {"HTTP://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"steam://run/1", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"http://host with space", false},
        {"https://example.com/\n--new-window", false},
        {"", false},
        {"ftp://example.com", false},
    };
    LogCapture log;
    for (const Case& c : cases) {
        // Emptied for each case, so the size below counts calls for this address alone.
        opened.clear();
        EXPECT_EQ(Device::OpenUrl(c.url), c.passes) << c.url;
        EXPECT_EQ(opened.size(), c.passes ? 1u : 0u) << c.url;
        if (c.passes) {
            EXPECT_EQ(Device::LastOpenedUrl(), c.url);
        }
    }
    // The second row is the last one that passes, and the ten refusals after it leave it in place.
    // A passing row added further down would change this value.
    EXPECT_EQ(Device::LastOpenedUrl(), "HTTP://example.com")
        << "a refused address does not replace the last opened one";
    EXPECT_TRUE(log.ContainsPart("refused"));

    // Headless there is no opener: the address is only recorded.
    Device::SetUrlOpener({});
    // Without an opener the call still reports success.
    EXPECT_TRUE(Device::OpenUrl("https://example.org/news"));
    EXPECT_EQ(Device::LastOpenedUrl(), "https://example.org/news");
    Device::ResetToSystem();
    EXPECT_EQ(Device::LastOpenedUrl(), "");
}

TEST(PicturesDirectory, FollowsTheUserDirsFileThenPicturesThenTheFallback) {
    TempDir temp;
    const auto home = temp.path() / "home";
    const auto config = temp.path() / "config";
    const auto fallback = temp.path() / "data";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(config);
    // Opening the file truncates it, so each case replaces the one before. The temporary stream
    // closes at the end of the statement, which puts the text on disk before it is read.
    auto dirsFile = [&](const std::string& text) { std::ofstream(config / "user-dirs.dirs") << text; };

    EXPECT_EQ(PicturesDirectory(home, config, fallback), fallback) << "nothing known: the data folder";
    std::filesystem::create_directories(home / "Pictures");
    EXPECT_EQ(PicturesDirectory(home, config, fallback), home / "Pictures");

    struct Case {
        std::string text;
        std::filesystem::path expected;
    };
    // The folder named in the file need not exist: home/Bilder is never created. The last of two
    // entries wins. A relative path, an unclosed quote or a variable that merely begins with HOME
    // is ignored, and the Pictures folder is used. The explicit length of 10 keeps the text after
    // the zero byte.
    const Case cases[] = {
        {"# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"XDG_PICTURES_DIR=\"${HOME}/My Pics\"\n", home / "My Pics"},
        {"XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", home},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", home / "b"},
        {"XDG_PICTURES_DIR=\"relative/path\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/unterminated\n", home / "Pictures"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home / "Pictures"},
        {std::string("\xff\xfe\0garbage", 10), home / "Pictures"},
    };
    for (const Case& c : cases) {
        dirsFile(c.text);
        EXPECT_EQ(PicturesDirectory(home, config, fallback), c.expected) << c.text;
    }
    // Without a config folder given, the file is read from ~/.config.
    std::filesystem::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
    // The config folder is given as empty, so the broken file left there by the last case plays no
    // part.
    EXPECT_EQ(PicturesDirectory(home, "", fallback), home / "Shots");
}

TEST(NewScreenshotPath, NamesTheGameFolderTheTimeAndNeverAnExistingFile) {
    TempDir temp;
    std::tm local{};
    // tm counts years from 1900 and months from 0, so month 2 is March and appears as 03 in the
    // name.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // Leaves it to mktime to work out whether daylight saving time applies.
    local.tm_isdst = -1;
    // The fields are local time, so the name comes out the same in any time zone. The milliseconds
    // are added here because time_t is built from whole seconds; 89 is padded to 089.
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(89);
    const auto first = NewScreenshotPath(temp.path(), when);
    EXPECT_EQ(first, temp.path() / "Skyturret" / "skyturret-20260304-050607-089.png");
    std::filesystem::create_directories(first.parent_path());
    // The path is only a proposal, so the test creates the file itself to make the name taken.
    std::ofstream(first) << "taken";
    const auto second = NewScreenshotPath(temp.path(), when);
    EXPECT_NE(second, first);
    EXPECT_EQ(second.parent_path(), first.parent_path());
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(CaptureSeries, TakesCountCapturesEveryIntervalOfGameTimeAtMostOneAFrame) {
    CaptureSeries series(1.0, 3);
    std::vector<double> takenAt;
    // Frames of 0.25 s, then a long stall of 5 s: the series catches up one
    // capture per frame, never more.
    std::vector<double> frameEnds;
    // Quarters add up exactly in binary, so the last value is 2.0; the limit lies a little above
    // it to include it.
    for (double t = 0.25; t <= 2.01; t += 0.25) frameEnds.push_back(t);
    frameEnds.push_back(7.0);
    frameEnds.push_back(7.25);
    frameEnds.push_back(7.5);
    for (double now : frameEnds) {
        // Due only asks and Advance counts the capture, so a caller has to call both.
        if (series.Due(now)) {
            takenAt.push_back(now);
            series.Advance();
        }
    }
    // Captures fall due at 1, 2 and 3 seconds. The third is late because of the stall and is taken
    // at 7.0, after which the count of 3 is reached and 7.25 and 7.5 take none.
    EXPECT_EQ(takenAt, (std::vector<double>{1.0, 2.0, 7.0}));
    EXPECT_TRUE(series.Done());
    EXPECT_FALSE(series.Due(100.0));
    EXPECT_FALSE(CaptureSeries().Active());
}

TEST(WriteJsonAtomically, ReplacesTheWholeFileAndKeepsTheOldOneWhenItCannotWrite) {
    TempDir temp;
    const auto file = temp.path() / "state.json";
    std::string error;
    ASSERT_TRUE(WriteJsonAtomically(file, Json{{"frame", 1}}, error)) << error;
    ASSERT_TRUE(WriteJsonAtomically(file, Json{{"frame", 2}}, error)) << error;
    EXPECT_EQ(Json::parse(std::ifstream(file))["frame"], 2);
    // The parent folder is missing and is not created, so the write fails with an error.
    EXPECT_FALSE(WriteJsonAtomically(temp.path() / "missing" / "state.json", Json{{"frame", 3}}, error));
    EXPECT_FALSE(error.empty());
    // One entry means just state.json; a leftover from either successful write would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1) << "no temporary file is left";
}

TEST(HeadlessCaptureSeries, SavesEachCaptureOfTheSeriesAsAFramePngInThePicturesFolder) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "home" / "Pictures");
    const char* oldHome = std::getenv("HOME");
    // Copied, since the pointer from getenv may not survive the setenv below.
    const std::string savedHome = oldHome ? oldHome : "";
    // The game inherits these variables. The config folder does not exist, so no user-dirs file is
    // found and the Pictures folder made above is used.
    setenv("HOME", (temp.path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    const ProgramResult run =
        RunProgram(SKYTURRET_GAME_BINARY,
                   {"--headless", "--capture-every", "1.5", "--capture-count", "3", "--data-dir",
                    (temp.path() / "data").string(), "--state-file", (temp.path() / "state.json").string()});
    // Restored straight after the run, before a skip or a failed assertion can leave the test.
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    if (run.err.find("no offscreen rendering") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL here: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Json state = Json::parse(std::ifstream(temp.path() / "state.json"));
    EXPECT_EQ(state["captures"], (Json{{"taken", 3}, {"count", 3}}));
    ASSERT_EQ(state["screenshots"].size(), 3u);
    // Three captures 1.5 s apart end at 4.5 s; the small margin allows for rounding in the summed
    // steps.
    EXPECT_GE(state["state"]["timeSec"].get<double>(), 4.5 - 1e-6) << "the game ran on until the last capture";
    for (const Json& entry : state["screenshots"]) {
        const std::filesystem::path png = entry.get<std::string>();
        EXPECT_EQ(png.parent_path(), temp.path() / "home" / "Pictures" / "Skyturret");
        EXPECT_NE(run.out.find("skyturret: screenshot " + png.string()), std::string::npos) << "each path is printed";
        int w = 0;
        int h = 0;
        int channels = 0;
        unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr) << png;
        // Only the size is checked, so the pixels can go at once.
        stbi_image_free(pixels);
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 720);
    }
}

}  // namespace
}  // namespace sky::test
