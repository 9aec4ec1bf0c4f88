// The real game in a real window on a virtual X display, driven by real X
// input events (a person's clicks and keys) or by the script driver in the
// window. These are the only tests that run the game in real time; they poll
// the game's state file with a generous timeout and never assert on timing.
//
// Skipped, with a message, where the virtual display or the X input tool is
// not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.h"
#include "platform/prefs.h"
#include "tests/common/child_program.h"
#include "tests/common/game_fixture.h"
#include "tests/common/run_program.h"
#include "tests/common/scripted_http_server.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(30);
// The device clock of the games whose player has collected today's reward.
const DateTime kToday{2026, 6, 1, 12, 0, 0};
constexpr const char* kTodayText = "2026-06-01";

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find(':', start), rest.size());
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// A child process with its output in a file; ended (TERM, then KILL) when
// the object goes.
class Child {
public:
    // `inherited`, when given, is the one descriptor beyond the standard
    // ones the program keeps open across the exec.
    Child(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& output,
          int inherited = -1) {
        pid = fork();
        if (pid == 0) {
            if (inherited >= 0) fcntl(inherited, F_SETFD, 0);
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            ExecProgram(program, args);
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Running() {
        if (pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitStatus = status;
            pid = -1;
            return false;
        }
        return true;
    }
    // Asks the program to end (SDL turns TERM into a quit) and waits for it;
    // its exit code, or -1 when it had to be killed.
    int Stop() {
        if (pid <= 0) return WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
        kill(pid, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Running() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Running()) {
            kill(pid, SIGKILL);
            waitpid(pid, &exitStatus, 0);
            pid = -1;
            return -1;
        }
        return WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
    }

private:
    pid_t pid = -1;
    int exitStatus = 0;
};

// A virtual X display of 1280 x 720 on a number the server picks itself
// (it takes the first free one and tells us which), so tests running side
// by side never share a display; it is the DISPLAY of this process (and so
// of its children) while it lives.
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& server, const std::filesystem::path& log,
                   const std::string& screen = "1280x720x24") {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        auto child = std::make_unique<Child>(
            server,
            std::vector<std::string>{"-displayfd", std::to_string(ends[1]), "-screen", "0", screen, "-nolisten", "tcp"},
            log, ends[1]);
        close(ends[1]);
        // The server writes its number once it accepts connections.
        std::string number;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until && child->Running()) {
            pollfd ready{ends[0], POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            char c = 0;
            if (read(ends[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(ends[0]);
        if (number.empty() || !child->Running()) return;
        server_ = std::move(child);
        name = ":" + number;
        const char* old = std::getenv("DISPLAY");
        if (old) oldDisplay = old;
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~VirtualDisplay() {
        if (!server_) return;
        if (oldDisplay) setenv("DISPLAY", oldDisplay->c_str(), 1);
        else unsetenv("DISPLAY");
    }
    bool Up() const { return server_ != nullptr; }

private:
    std::string name;
    std::unique_ptr<Child> server_;
    std::optional<std::string> oldDisplay;
};

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto server = FindProgram("Xvfb");
        const auto input = FindProgram("xdotool");
        if (!server || !input) GTEST_SKIP() << "needs Xvfb and xdotool (a virtual X display and X input events)";
        xdotool = *input;
        display = std::make_unique<VirtualDisplay>(*server, temp / "display.log", Screen());
        if (!display->Up()) GTEST_SKIP() << "no free virtual X display number from :90 to :99";
        std::filesystem::create_directories(temp / "home" / "Pictures");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "SDL_AUDIODRIVER", "LSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // In a sanitizer build: the system libraries' lifetime allocations
        // (the session bus library SDL's video uses, fontconfig's caches)
        // are left out of the game's leak check; everything else the game
        // leaks is still reported.
        setenv("LSAN_OPTIONS", "suppressions=" SKYTURRET_LEAK_SUPPRESSIONS, 1);
    }
    void TearDown() override {
        game.reset();
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        display.reset();
    }

    // The virtual screen, as Xvfb takes it: width x height x depth.
    virtual std::string Screen() const { return "1280x720x24"; }

    ProgramResult X(std::vector<std::string> args) { return RunProgram(xdotool, args); }

    // The state file's document once `ready` holds for it; null on timeout
    // (or when the game ended), with the last document seen in `last`.
    std::optional<Json> WaitFor(const std::function<bool(const Json&)>& ready) {
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            std::ifstream in(stateFile);
            if (in) {
                Json document = Json::parse(in, nullptr, /*allow_exceptions=*/false);
                if (!document.is_discarded()) {
                    last = document;
                    if (ready(document)) return document;
                }
            }
            if (game && !game->Running()) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return std::nullopt;
    }
    // The centre of a shown control, in the window's points.
    static std::pair<int, int> Centre(const Json& document, const std::string& control) {
        const Json& r = document["controls"][control];
        return {r["x"].get<int>() + r["w"].get<int>() / 2, r["y"].get<int>() + r["h"].get<int>() / 2};
    }
    std::string GameOutput() {
        std::ifstream in(temp / "game.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir temp;
    std::filesystem::path stateFile = temp / "state.json";
    std::string xdotool;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Child> game;
    Json last;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(RealWindowTest, APlayerClicksPlayHoldsFireAndTakesAScreenshot) {
    // Today's reward collected already: the calendar leaves the menu at once.
    RecordRewardCollectedToday(temp / "data", kToday);
    game = std::make_unique<Child>(
        SKYTURRET_GAME_BINARY,
        std::vector<std::string>{"--dt", "0.016666", "--seed", "3", "--clock", kTodayText, "--data-dir",
                                 (temp / "data").string(), "--state-file", stateFile.string()},
        temp / "game.log");
    auto menu = WaitFor([](const Json& d) {
        return d["state"]["screen"] == "mainMenu" && d["state"].value("bootFinished", false) &&
               d["controls"]["gameBtn"].value("visible", false);
    });
    ASSERT_TRUE(menu) << "the menu did not show; last state: " << last.dump() << "\n" << GameOutput();
    EXPECT_EQ(menu->at("window")["sizePt"], Json::array({1280, 720}));

    const auto found = X({"search", "--sync", "--onlyvisible", "--name", "^Skyturret$"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string window = found.OutLines().front();
    auto [playX, playY] = Centre(*menu, "gameBtn");
    ASSERT_EQ(X({"mousemove", "--window", window, std::to_string(playX), std::to_string(playY), "click", "1"}).exitCode,
              0);

    auto battle = WaitFor([](const Json& d) {
        return d["state"]["screen"] == "battle" && d["state"].contains("player") &&
               d["state"]["player"]["gameStarted"] == true && d["controls"]["fireBtn"].value("visible", false);
    });
    ASSERT_TRUE(battle) << "the battle did not start; last state: " << last.dump() << "\n" << GameOutput();
    const double shotsBefore = battle->at("state")["battle"]["shots"].get<double>();
    auto [fireX, fireY] = Centre(*battle, "fireBtn");
    ASSERT_EQ(
        X({"mousemove", "--window", window, std::to_string(fireX), std::to_string(fireY), "mousedown", "1"}).exitCode,
        0);
    // A second of game time with the button held.
    const auto heldFrom = WaitFor([](const Json& d) { return d["state"]["player"]["shooting"] == true; });
    ASSERT_TRUE(heldFrom) << "holding the fire control did not fire; last state: " << last.dump();
    const long long frameDown = heldFrom->at("state")["frame"].get<long long>();
    ASSERT_TRUE(WaitFor([&](const Json& d) { return d["state"]["frame"].get<long long>() >= frameDown + 60; }));
    ASSERT_EQ(X({"mouseup", "1"}).exitCode, 0);
    const auto released = WaitFor([](const Json& d) { return d["state"]["player"]["shooting"] == false; });
    ASSERT_TRUE(released) << "letting go did not stop the gun";
    EXPECT_GT(released->at("state")["battle"]["shots"].get<double>(), shotsBefore);

    ASSERT_EQ(X({"windowfocus", "--sync", window}).exitCode, 0);
    ASSERT_EQ(X({"key", "F12"}).exitCode, 0);
    const auto shot = WaitFor([](const Json& d) { return !d["screenshots"].empty(); });
    ASSERT_TRUE(shot) << "F12 saved nothing\n" << GameOutput();
    const std::filesystem::path png = shot->at("screenshots")[0].get<std::string>();
    EXPECT_EQ(png.parent_path(), temp / "home" / "Pictures" / "Skyturret");
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << png;
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    bool anyLit = false;
    for (int i = 0; i < w * h && !anyLit; ++i) anyLit = pixels[i * 4] | pixels[i * 4 + 1] | pixels[i * 4 + 2];
    stbi_image_free(pixels);
    EXPECT_TRUE(anyLit) << "the screenshot is blank";

    EXPECT_EQ(game->Stop(), 0) << "closing the window ends the game normally\n" << GameOutput();
}

TEST_F(RealWindowTest, AHiddenWindowStopsTheGameAndItsSoundUntilItShowsAgain) {
    game =
        std::make_unique<Child>(SKYTURRET_GAME_BINARY,
                                std::vector<std::string>{"--dt", "0.016666", "--seed", "5", "--data-dir",
                                                         (temp / "data").string(), "--state-file", stateFile.string()},
                                temp / "game.log");
    auto running =
        WaitFor([](const Json& d) { return d["state"]["frame"].get<long long>() > 10 && !d.value("suspended", true); });
    ASSERT_TRUE(running) << "the game did not run; last state: " << last.dump() << "\n" << GameOutput();
    const auto found = X({"search", "--sync", "--onlyvisible", "--name", "^Skyturret$"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string window = found.OutLines().front();

    ASSERT_EQ(X({"windowunmap", "--sync", window}).exitCode, 0);
    const auto hidden = WaitFor([](const Json& d) { return d.value("suspended", false); });
    ASSERT_TRUE(hidden) << "hiding the window did not suspend the game; last state: " << last.dump();
    EXPECT_TRUE(hidden->value("muted", false)) << "a suspended game is silent";
    // Asleep: no frames run while nothing happens to the window. The state is
    // read again after a pause of real time, which a running game fills with frames.
    const long long frameHidden = hidden->at("state")["frame"].get<long long>();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(WaitFor([](const Json&) { return true; }));
    EXPECT_EQ(last["state"]["frame"].get<long long>(), frameHidden) << "frames ran while the window was hidden";

    ASSERT_EQ(X({"windowmap", "--sync", window}).exitCode, 0);
    const auto shown = WaitFor([&](const Json& d) {
        return !d.value("suspended", true) && d["state"]["frame"].get<long long>() > frameHidden + 10;
    });
    ASSERT_TRUE(shown) << "showing the window again did not resume the game; last state: " << last.dump();
    EXPECT_FALSE(shown->value("muted", true));
    EXPECT_EQ(game->Stop(), 0) << GameOutput();
}

TEST_F(RealWindowTest, ASecondGameOnTheDataFolderSaysItIsInUseAndExitsWithCode4) {
    const std::string data = (temp / "data").string();
    ChildProgram first(SKYTURRET_GAME_BINARY, {"--headless", "--data-dir", data, "--script", "-"});
    first.WriteLine("state");
    ASSERT_TRUE(first.ReadLine()) << "the first game did not start: " << first.Err();

    game =
        std::make_unique<Child>(SKYTURRET_GAME_BINARY, std::vector<std::string>{"--data-dir", data}, temp / "game.log");
    // Where the X server can draw it, the message box waits for the player:
    // Return dismisses it.
    const auto until = Clock::now() + kPatience;
    while (game->Running() && Clock::now() < until) {
        const auto box = X({"search", "--name", "^Skyturret cannot start$"});
        for (const auto& window : box.OutLines()) X({"key", "--window", window, "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(game->Stop(), 4) << GameOutput();
    EXPECT_NE(GameOutput().find("is in use by another game"), std::string::npos) << GameOutput();
    first.WriteLine("quit");
    EXPECT_EQ(first.Finish(), 0) << first.Err();
}

TEST_F(RealWindowTest, TheWindowedGameWithAFixedStepIsTheHeadlessGame) {
    const std::vector<std::string> common = {"--dt", "0.05", "--seed", "7", "--bot"};
    std::vector<std::string> windowed = common;
    for (const std::string& arg : {std::string("--frames"), std::string("600"), std::string("--data-dir"),
                                   (temp / "w").string(), std::string("--state-file"), stateFile.string()})
        windowed.push_back(arg);
    const ProgramResult shown = RunProgram(SKYTURRET_GAME_BINARY, windowed);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Json windowState = Json::parse(std::ifstream(stateFile))["state"];

    std::vector<std::string> headless = common;
    for (const std::string& arg : {std::string("--headless"), std::string("--data-dir"), (temp / "h").string(),
                                   std::string("--script"), std::string("-")})
        headless.push_back(arg);
    const ProgramResult hidden = RunProgram(SKYTURRET_GAME_BINARY, headless, "frames 600\nstate\nquit\n");
    ASSERT_EQ(hidden.exitCode, 0) << hidden.err;
    const Json headlessState = Json::parse(hidden.OutLines().at(hidden.OutLines().size() - 1));

    ASSERT_EQ(windowState["frame"], 600);
    EXPECT_EQ(windowState["screen"], "battle") << "the bot reached battle in the window";
    EXPECT_GT(windowState["battle"]["shots"].get<double>(), 0.0);
    EXPECT_EQ(windowState.dump(2), headlessState.dump(2));
}

// In a forked child before the exec: the program starts in `folder`.
void StartIn(const std::string& folder) {
    if (chdir(folder.c_str()) != 0) _exit(127);
}

// A lit 1280 x 720 picture.
void ExpectFrame(const std::filesystem::path& png) {
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << png;
    bool anyLit = false;
    for (int i = 0; i < w * h && !anyLit; ++i) anyLit = pixels[i * 4] | pixels[i * 4 + 1] | pixels[i * 4 + 2];
    stbi_image_free(pixels);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_TRUE(anyLit) << png << " is blank";
}

TEST_F(RealWindowTest, AScriptDrivesTheWindowedGameAsItDrivesTheHeadlessOne) {
    // Both runs start in folders of their own, away from the game's content,
    // and save their screenshot there.
    const std::string script =
        "until mainMenu 10\n"
        "text Canvas/mainMenu/moneyPanel/moneyTmp\n"
        "tap Canvas/mainMenu/gameBtn\n"
        "wait 0.5\n"
        "state\n"
        "screenshot shot.png\n"
        "quit\n"
        "state\n";
    const std::string windowFolder = (temp / "window").string();
    const std::string headlessFolder = (temp / "headless").string();
    std::filesystem::create_directories(windowFolder);
    std::filesystem::create_directories(headlessFolder);
    // --frames only bounds the run: a window that ignored its script would
    // otherwise run until closed.
    const ProgramResult windowed =
        RunProgram(SKYTURRET_GAME_BINARY,
                   {"--seed", "3", "--frames", "1200", "--data-dir", (temp / "w").string(), "--script", "-"}, script,
                   [&] { StartIn(windowFolder); });
    const ProgramResult headless = RunProgram(
        SKYTURRET_GAME_BINARY, {"--headless", "--seed", "3", "--data-dir", (temp / "h").string(), "--script", "-"},
        script, [&] { StartIn(headlessFolder); });
    ASSERT_EQ(windowed.exitCode, 0) << windowed.err;
    ASSERT_EQ(headless.exitCode, 0) << headless.err;

    const auto lines = windowed.OutLines();
    ASSERT_EQ(lines.size(), 4u) << windowed.out;
    const Json until = Json::parse(lines[0]);
    EXPECT_EQ(until["reached"], true) << lines[0];
    const Json state = Json::parse(lines[2]);
    EXPECT_EQ(state["screen"], "battle");
    EXPECT_EQ(state["player"]["gameStarted"], true);
    EXPECT_EQ(Json::parse(lines[3]), (Json{{"screenshot", "shot.png"}, {"width", 1280}, {"height", 720}}));
    ExpectFrame(temp / "window" / "shot.png");

    if (headless.out.find("no offscreen rendering") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL here to compare with: " << headless.out;
    EXPECT_EQ(headless.OutLines(), lines) << "the same answers, frame for frame";
}

TEST_F(RealWindowTest, AScriptedWindowClosesWhenTheScriptEndsOrItsFramesHaveRun) {
    WriteFile(temp / "three.txt", "frames 3\nstate");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::vector<long long> framesAnswered;  // the frame of each state answer
        std::string err;                        // a part of the error output
    };
    const Case cases[] = {
        // --frames 600 only bounds the runs whose script should end them sooner.
        {"a script file without quit", {"--frames", "600", "--script", (temp / "three.txt").string()}, "", 0, {3}, ""},
        {"standard input ending",
         {"--frames", "600", "--script", "-"},
         "frames 2\nstate\nframes 1\nstate\n",
         0,
         {2, 3},
         ""},
        {"--frames ends the script in its first command",
         {"--frames", "2", "--script", "-"},
         "frames 10\nstate\n",
         0,
         {},
         ""},
        {"a script file that is not there",
         {"--frames", "600", "--script", (temp / "none.txt").string()},
         "",
         2,
         {},
         "cannot read the script " + (temp / "none.txt").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--data-dir", (temp / "data").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult run = RunProgram(SKYTURRET_GAME_BINARY, args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::vector<long long> frames;
        for (const std::string& line : run.OutLines()) frames.push_back(Json::parse(line).value("frame", -1LL));
        EXPECT_EQ(frames, c.framesAnswered) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

// A player opens the hangar with a click and drags the heavy machine gun
// from the inventory into the weapon slot with the mouse, as a hand moves
// it: pressed, moved in small steps, released over the slot. The totals
// rise by its damage, the save holds it equipped, and a screenshot of the
// hangar is written.
bool ControlShown(const Json& document, const char* name) {
    return document.contains("controls") && document["controls"].contains(name) &&
           document["controls"][name].value("visible", false);
}

TEST_F(RealWindowTest, APlayerDragsAnItemIntoItsSlotWithTheMouse) {
    {
        // A game that owns the machine gun (damage 5) and has collected
        // today's reward: a record of only its items and the date of its last
        // reward, the rest are a new game's.
        RecordRewardCollectedToday(temp / "data", kToday);
        PrefsStore store(temp / "data" / "prefs.json");
        store.Load();
        Json record = Json::parse(store.GetString("gameData"));
        record["myItems"][0] = 1;
        store.SetString("gameData", record.dump());
        ASSERT_TRUE(store.Commit());
    }
    game = std::make_unique<Child>(
        SKYTURRET_GAME_BINARY,
        std::vector<std::string>{"--dt", "0.016666", "--seed", "3", "--clock", kTodayText, "--data-dir",
                                 (temp / "data").string(), "--state-file", stateFile.string()},
        temp / "game.log");
    auto menu = WaitFor(
        [](const Json& d) { return d["state"].value("bootFinished", false) && ControlShown(d, "aeroplaneBtn"); });
    ASSERT_TRUE(menu) << "the menu did not show; last state: " << last.dump() << "\n" << GameOutput();
    const Json before = menu->at("state")["hangar"];
    const auto found = X({"search", "--sync", "--onlyvisible", "--name", "^Skyturret$"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string window = found.OutLines().front();
    auto [hangarX, hangarY] = Centre(*menu, "aeroplaneBtn");
    ASSERT_EQ(
        X({"mousemove", "--window", window, std::to_string(hangarX), std::to_string(hangarY), "click", "1"}).exitCode,
        0);

    auto open = WaitFor([](const Json& d) { return ControlShown(d, "item0") && ControlShown(d, "gunSlot"); });
    ASSERT_TRUE(open) << "the hangar did not open; last state: " << last.dump() << "\n" << GameOutput();
    auto [fromX, fromY] = Centre(*open, "item0");
    auto [toX, toY] = Centre(*open, "gunSlot");
    ASSERT_EQ(
        X({"mousemove", "--window", window, std::to_string(fromX), std::to_string(fromY), "mousedown", "1"}).exitCode,
        0);
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) {
        const int x = fromX + (toX - fromX) * i / kSteps;
        const int y = fromY + (toY - fromY) * i / kSteps;
        ASSERT_EQ(X({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}).exitCode, 0);
        // A frame or two between the steps, as a hand gives them.
        const long long frame = last["state"]["frame"].get<long long>();
        ASSERT_TRUE(WaitFor([&](const Json& d) { return d["state"]["frame"].get<long long>() > frame; }));
    }
    ASSERT_EQ(X({"mouseup", "1"}).exitCode, 0);

    const auto equipped = WaitFor([&](const Json& d) {
        return d["state"].contains("hangar") && d["state"]["hangar"]["dmg"].get<int>() == before["dmg"].get<int>() + 5;
    });
    ASSERT_TRUE(equipped) << "the drop did not raise the damage; last state: " << last.dump() << "\n" << GameOutput();
    EXPECT_EQ(equipped->at("state")["hangar"]["armor"], before["armor"]);
    EXPECT_EQ(equipped->at("state")["hangar"]["hp"], before["hp"]);
    EXPECT_FALSE(ControlShown(*equipped, "item0")) << "no longer in the inventory";
    {
        const Json store = Json::parse(std::ifstream(temp / "data" / "prefs.json"), nullptr, false);
        ASSERT_TRUE(store.is_object());
        const Json saved = Json::parse(store["values"]["gameData"].value("string", "{}"), nullptr, false);
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(saved["myItems"][0], 2) << "saved with the hangar open";
    }

    ASSERT_EQ(X({"windowfocus", "--sync", window}).exitCode, 0);
    ASSERT_EQ(X({"key", "F12"}).exitCode, 0);
    const auto shot = WaitFor([](const Json& d) { return !d["screenshots"].empty(); });
    ASSERT_TRUE(shot) << "F12 saved nothing\n" << GameOutput();
    const std::filesystem::path png = shot->at("screenshots")[0].get<std::string>();
    ExpectFrame(png);
    // SKYTURRET_HANGAR_PICTURE names where a copy goes (the README's picture).
    if (const char* copy = std::getenv("SKYTURRET_HANGAR_PICTURE"))
        std::filesystem::copy_file(png, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(game->Stop(), 0) << GameOutput();
}

// The vsync setting reaches the window's swap interval: off once the
// settings toggle is tapped at a first launch, on again when it is tapped
// at the next. Frames are the script's, so nothing here depends on how fast
// the display refreshes.
TEST_F(RealWindowTest, TheWindowsSwapIntervalFollowsTheVsyncSetting) {
    const std::string atMenu = "until mainMenu 10\nframes 2\n";
    const std::string tapVsync =
        "tap Canvas/mainMenu/settingsBtn\nframes 1\ntap Canvas/settingsWindow/window/vsyncToggle\nframes 2\n";
    struct Case {
        const char* what;
        std::string script;
        bool vsync;
    };
    bool swapControl = true;
    const Case cases[] = {
        {"the toggle tapped at a first launch", atMenu + tapVsync, false},
        {"the toggle tapped again at the next launch", atMenu + tapVsync, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(stateFile);
        const ProgramResult run = RunProgram(SKYTURRET_GAME_BINARY,
                                             {"--seed", "3", "--frames", "1200", "--data-dir", (temp / "data").string(),
                                              "--state-file", stateFile.string(), "--script", "-"},
                                             c.script + "quit\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.find("error"), std::string::npos) << run.out;
        const Json window = Json::parse(std::ifstream(stateFile), nullptr, false)["window"];
        ASSERT_TRUE(window.contains("swapInterval")) << window.dump();
        EXPECT_EQ(window["vsync"], c.vsync) << "what the window asked of its GL context";
        EXPECT_EQ(window["frameCap"], 60) << "the cap stays as it was";
        // What the driver took, where it has swap control at all (a virtual
        // display's software GL may have none, and says so on standard error).
        const int interval = window["swapInterval"].get<int>();
        if (run.err.find("refuses to switch vertical sync") != std::string::npos) {
            swapControl = false;
            continue;
        }
        if (c.vsync) EXPECT_TRUE(interval == -1 || interval == 1) << interval << ": adaptive, else plain vsync";
        else EXPECT_EQ(interval, 0);
    }
    if (!swapControl) GTEST_SKIP() << "the window asked as the setting says, but this display's GL has no swap control";
}

// The fullscreen key on a screen larger than the window: the window fills
// the screen, the setting is saved and the next launch opens fullscreen.
// The way back is left to the headless tests of the same operation: without
// a window manager a fullscreen window does not reliably get the keyboard
// focus, nor its old size back.
class FullscreenWindowTest : public RealWindowTest {
protected:
    std::string Screen() const override { return "1600x900x24"; }

    std::optional<Json> Launch() {
        // The state file of the last launch would answer for this one.
        std::filesystem::remove(stateFile);
        game = std::make_unique<Child>(
            SKYTURRET_GAME_BINARY,
            std::vector<std::string>{"--dt", "0.016666", "--seed", "3", "--clock", kTodayText, "--data-dir",
                                     (temp / "data").string(), "--state-file", stateFile.string()},
            temp / "game.log");
        return WaitFor([](const Json& d) {
            return d["state"]["screen"] == "mainMenu" && d["state"].value("bootFinished", false);
        });
    }
    bool PressF11() {
        const auto found = X({"search", "--sync", "--onlyvisible", "--name", "^Skyturret$"});
        if (found.exitCode != 0 || found.OutLines().empty()) return false;
        const std::string window = found.OutLines().front();
        return X({"windowfocus", "--sync", window}).exitCode == 0 && X({"key", "F11"}).exitCode == 0;
    }
    bool SavedFullscreen() {
        PrefsStore store(temp / "data" / "prefs.json");
        store.Load();
        const Json settings = Json::parse(store.GetString("settings", "{}"), nullptr, /*allow_exceptions=*/false);
        return settings.is_object() && settings.value("fullscreen", false);
    }
};

TEST_F(FullscreenWindowTest, TheKeyFillsTheScreenSavesItAndTheNextLaunchOpensFullscreen) {
    RecordRewardCollectedToday(temp / "data", kToday);
    const Json windowed = Json::array({1280, 720});
    const Json screen = Json::array({1600, 900});
    auto menu = Launch();
    ASSERT_TRUE(menu) << "the menu did not show; last state: " << last.dump() << "\n" << GameOutput();
    ASSERT_EQ(menu->at("window")["sizePt"], windowed);

    ASSERT_TRUE(PressF11());
    auto full = WaitFor([&](const Json& d) { return d["window"]["sizePt"] == screen; });
    ASSERT_TRUE(full) << "the window did not fill the screen; last state: " << last.dump() << "\n" << GameOutput();
    EXPECT_TRUE(SavedFullscreen()) << "the key changes the saved setting";
    EXPECT_EQ(game->Stop(), 0) << GameOutput();

    auto relaunched = Launch();
    ASSERT_TRUE(relaunched) << "the menu did not show; last state: " << last.dump() << "\n" << GameOutput();
    EXPECT_TRUE(WaitFor([&](const Json& d) { return d["window"]["sizePt"] == screen; }))
        << "the next launch opens fullscreen; last state: " << last.dump();

    EXPECT_EQ(game->Stop(), 0) << GameOutput();
}

// The house ads' side of the server, as the real one answers with its
// default settings: every load fills, every impression is stored; the rest
// of the interface is not there, which the game plays through.
ScriptedReply HouseAdsOnly(const ScriptedRequest& request) {
    const std::string& target = request.target;
    if (request.method == "GET" && target.rfind("/api/v1/ads/", 0) == 0) {
        const bool rewarded = target.find("kind=rewarded") != std::string::npos;
        const Json creative = rewarded ? Json{{"id", "aero_0"},
                                              {"kind", "rewarded"},
                                              {"picture", "Pictures/Aircraft/aero_0.png"},
                                              {"titleKey", "aero_0"},
                                              {"durationSec", 15}}
                                       : Json{{"id", "map_0"},
                                              {"kind", "interstitial"},
                                              {"picture", "Pictures/Maps/map_0.png"},
                                              {"titleKey", "map_0"},
                                              {"durationSec", 5}};
        return {200, Json{{"fill", true}, {"creative", creative}}.dump()};
    }
    if (request.method == "POST" && target.rfind("/api/v1/ads/", 0) == 0) return {201, R"({"stored": true})"};
    return {404, R"({"error": "Not found"})"};
}

TEST_F(RealWindowTest, ARewardedVideoWatchedToItsEndInTheBoxStoreGivesASmallBox) {
    ScriptedHttpServer server(HouseAdsOnly);
    ASSERT_TRUE(server.Listening());
    RecordRewardCollectedToday(temp / "data", kToday);
    {
        // No small box left: the small box's control asks for a video.
        PrefsStore store(temp / "data" / "prefs.json");
        store.Load();
        Json data = Json::parse(store.GetString("gameData"));
        data["myBoxes"] = Json::array({0, 0, 0});
        store.SetString("gameData", data.dump());
        ASSERT_TRUE(store.Commit());
    }
    const std::string script =
        "until mainMenu 10\n"
        "online\n"
        "tap Canvas/mainMenu/warehouseBtn\n"
        "wait 2\n"
        "text Canvas/storeWindow/window/boxesPanel/Items0/boxCount\n"
        "tap Canvas/storeWindow/window/boxesPanel/Items0/boxBtn\n"
        "frames 150\n"
        "visible Canvas/adCard/window\n"
        "text Canvas/adCard/window/adCountdown\n"
        "screenshot ad.png\n"
        "frames 780\n"
        "text Canvas/adCard/window/adCountdown\n"
        "tap Canvas/adCard/window/closeBtn\n"
        "frames 2\n"
        "visible Canvas/adCard/window\n"
        "text Canvas/storeWindow/window/boxesPanel/Items0/boxCount\n"
        "quit\n";
    const std::string folder = (temp / "window").string();
    std::filesystem::create_directories(folder);
    const ProgramResult run = RunProgram(SKYTURRET_GAME_BINARY,
                                         {"--seed", "3", "--frames", "3000", "--clock", kTodayText, "--data-dir",
                                          (temp / "data").string(), "--server", server.BaseUrl(), "--script", "-"},
                                         script, [&] { StartIn(folder); });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> answers;
    for (const std::string& line : run.OutLines()) answers.push_back(Json::parse(line, nullptr, false));
    ASSERT_EQ(answers.size(), 9u) << run.out;
    EXPECT_EQ(answers[0]["reached"], true) << run.out;
    EXPECT_EQ(answers[2]["text"], "0");
    EXPECT_EQ(answers[3]["visible"], true) << "the card is over the store";
    EXPECT_EQ(answers[4]["text"], "Reward in 13 s");
    EXPECT_EQ(answers[5]["screenshot"], "ad.png");
    EXPECT_EQ(answers[6]["text"], "Reward received");
    EXPECT_EQ(answers[7]["visible"], false) << "closed";
    EXPECT_EQ(answers[8]["text"], "1") << "one small box more";
    ExpectFrame(temp / "window" / "ad.png");

    bool watched = false;
    for (const ScriptedRequest& request : server.Requests())
        if (request.method == "POST" && request.target == "/api/v1/ads/deadbeef0000b002/impressions")
            watched = Json::parse(request.body, nullptr, false) == Json{{"creativeId", "aero_0"}, {"completed", true}};
    EXPECT_TRUE(watched) << "the impression reached the server, watched to its end";
}

// A virtual display has no graphics card: its renderer draws on the CPU, so
// a first launch there starts at the lowest quality level; a level the
// player saved stays.
TEST_F(RealWindowTest, AFirstLaunchOnTheCpuRendererStartsAtTheLowestLevelAndASavedLevelStays) {
    struct Case {
        const char* folder;
        std::optional<int> saved;
        int level;
    };
    const Case cases[] = {{"first", std::nullopt, 0}, {"saved2", 2, 2}, {"saved1", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::filesystem::path data = temp / c.folder;
        std::filesystem::create_directories(data);
        if (c.saved) {
            PrefsStore store(data / "prefs.json");
            store.Load();
            store.SetString("settings", R"({"graphicQuality":)" + std::to_string(*c.saved) + R"(,"lang":"en"})");
            ASSERT_TRUE(store.Commit());
        }
        const ProgramResult run =
            RunProgram(SKYTURRET_GAME_BINARY, {"--frames", "3000", "--data-dir", data.string(), "--script", "-"},
                       "wait 2\nrecords\nquit\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = run.OutLines();
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(Json::parse(lines[0], nullptr, false)["settings"]["graphicQuality"], c.level) << run.out;
    }
}

}  // namespace
}  // namespace sky::test
