// Numbers from outside the game: the command line's flags and the script
// driver's arguments. A NaN, an infinity or a number out of range is refused
// with a clear message (or, for an aiming axis, held at full deflection),
// never taken into the game.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "app/command_line.h"
#include "app/script_driver.h"
#include "platform/touch_controls.h"
#include "platform/world.h"
#include "tests/common/command_line_parse.h"
#include "tests/common/game_fixture.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Follows numbers through each way into the game: the command line parsed in this process, the
// real program started with a bad step, the script driver's commands, and the stick that receives
// the axes. The first two must refuse with exit code 2 and name the flag. The driver answers with
// an error and leaves the game as it was, except that a finite axis value that is too large is
// limited to 1 or -1. The stick has no way to refuse, so it turns a value that is not finite into
// 0.
TEST(CommandLineNumbers, NonFiniteAndOutOfRangeNumbersAreRefusedWithExitCode2) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Several rows sit one past a limit: 86401, 10001, and 18446744073709551616, which is 2^64.
    // 1e-320 is above zero as a double but becomes 0 as a float. A seed of -1 would wrap to the
    // largest value in a plain unsigned conversion. The capture rows give a valid partner flag, so
    // the message has only one number to complain about.
    const Case cases[] = {
        {{"--dt", "nan"}, "--dt"},
        {{"--dt", "NaN"}, "--dt"},
        {{"--dt", "inf"}, "--dt"},
        {{"--dt", "-inf"}, "--dt"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "1.5"}, "--dt"},
        {{"--dt", "1e-320"}, "--dt"},
        {{"--dt", "soon"}, "--dt"},
        {{"--capture-every", "1", "--capture-count", "2147483647"}, "--capture-count"},
        {{"--capture-every", "1", "--capture-count", "10001"}, "--capture-count"},
        {{"--capture-every", "1", "--capture-count", "99999999999"}, "--capture-count"},
        {{"--capture-every", "nan", "--capture-count", "4"}, "--capture-every"},
        {{"--capture-every", "inf", "--capture-count", "4"}, "--capture-every"},
        {{"--capture-every", "86401", "--capture-count", "4"}, "--capture-every"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--seed", "1e3"}, "--seed"},
        {{"--seed", "nan"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--seed", "12abc"}, "--seed"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-5"}, "--frames"},
        {{"--frames", "99999999999999999999"}, "--frames"},
        {{"--frames", "nan"}, "--frames"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) joined += arg + " ";
        const Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok) << joined;
        EXPECT_EQ(parsed.exitCode, 2) << joined << ": " << parsed.message;
        EXPECT_NE(parsed.message.find(c.says), std::string::npos) << joined << ": " << parsed.message;
    }
}

TEST(CommandLineNumbers, TheEndsOfEachRangeAreTaken) {
    // This is 2^64 - 1. A parse that went through a double would round it to 2^64, so the exact
    // comparison shows that the digits are read as an integer.
    const Parsed seeds = Parse({"--seed", "18446744073709551615"});
    ASSERT_TRUE(seeds.ok) << seeds.message;
    EXPECT_EQ(seeds.line.game.seed, 18446744073709551615ull);
    EXPECT_EQ(Parse({"--seed", "0"}).line.game.seed, 0u);
    for (const char* dt : {"0.0001", "1"}) EXPECT_TRUE(Parse({"--dt", dt}).ok) << dt;
    const Parsed series = Parse({"--capture-every", "86400", "--capture-count", "10000"});
    EXPECT_TRUE(series.ok) << series.message;
    EXPECT_EQ(Parse({"--help"}).exitCode, 0);
}

TEST(CommandLineNumbers, TheHeadlessGameRefusesANaNStepAtOnce) {
    // Before the check a NaN step passed the range check and the game never
    // reached the menu; now it stops before it starts.
    TempDir data;
    // Every ordered comparison with NaN is false, so a check that only asks whether the step is
    // too small or too large lets it through.
    for (const char* dt : {"nan", "inf"}) {
        ProgramResult result = RunProgram(SKYTURRET_GAME_BINARY, {"--headless", "--data-dir", data.path().string(),
                                                                  "--content", SKYTURRET_TEST_CONTENT_DIR, "--dt", dt});
        EXPECT_EQ(result.exitCode, 2) << dt << ": " << result.err;
        EXPECT_NE(result.err.find("--dt"), std::string::npos) << result.err;
        // A run without a script normally prints one line of state, so empty output shows that it
        // stopped before that.
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

// Run() reads the answers from the member `out`, so a test must build its driver on that same
// stream; with another one every answer would come back empty.
class ScriptNumbers : public GameFixture {
protected:
    // Runs each line through the driver; returns the answers, one per line
    // ("" for a line that answers nothing).
    std::vector<std::string> Run(ScriptDriver& driver, const std::vector<std::string>& lines) {
        std::vector<std::string> answers;
        for (const auto& line : lines) {
            // Without this each answer would also hold all the earlier ones.
            out.str("");
            driver.RunLine(line);
            std::string answer = out.str();
            if (!answer.empty() && answer.back() == '\n') answer.pop_back();
            answers.push_back(answer);
        }
        return answers;
    }
    std::ostringstream out;
};

TEST_F(ScriptNumbers, EveryNumberArgumentIsFiniteAndInRange) {
    Boot();
    ScriptDriver driver(game(), out);
    const double frameBefore = world().time().FrameCount();
    // Some rows are finite but do not fit their target: 1e39 is above the largest float, about
    // 3.4e38, 99999999999 is above the largest 32-bit int, and 1e400 overflows even a double. 2.5
    // frames and 1.5 as a box argument fail because whole numbers are needed.
    const std::vector<std::string> refused = {
        "wait nan",
        "wait inf",
        "wait -1",
        "frames nan",
        "frames 1e300",
        "frames 2.5",
        "until battle nan",
        "until battle inf",
        "axis nan 0",
        "axis 0 -inf",
        "axis 0.5 soon",
        "call FlyGUI.GetSuffixValue inf",
        "call FlyGUI.GetSuffixValue nan",
        "call FlyGUI.GetSuffixValue 1e400",
        "call FlyGUI.EndGameMenuActivate nan 1 1 1",
        "call FlyGUI.EndGameMenuActivate 1e39 1 1 1",
        "call FlyGUI.UpdateHP inf 5",
        "call GPS.AddGold 99999999999",
        "call FlyGUI.AddBox 1.5",
    };
    const auto answers = Run(driver, refused);
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(refused[i]);
        // Stops before the parse, which would throw on an empty answer and hide which line was
        // accepted.
        ASSERT_FALSE(answers[i].empty());
        EXPECT_TRUE(Json::parse(answers[i]).contains("error")) << answers[i];
    }
    EXPECT_EQ(world().time().FrameCount(), frameBefore) << "no refused command ran the game";
    EXPECT_EQ(game().Screen(), "mainMenu");
}

TEST_F(ScriptNumbers, AxisValuesAreHeldToFullDeflection) {
    Boot();
    ScriptDriver driver(game(), out);
    struct Case {
        const char* line;
        glm::vec2 axes;
    };
    // 1e300 is finite as a double but not as a float, and a stick reads an infinite value as 0.
    // The expected 1 therefore needs the limit applied before the value is narrowed.
    const Case cases[] = {
        {"axis 0.25 -0.5", {0.25f, -0.5f}},
        {"axis 1e300 -1e300", {1.0f, -1.0f}},
        {"axis -7 3", {-1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        // An accepted axis prints nothing, so any text here is an error. One command sets both the
        // joystick and the touch pad.
        EXPECT_EQ(Run(driver, {c.line})[0], "") << c.line;
        EXPECT_EQ(gui().myJoistic->Axes(), c.axes) << c.line;
        EXPECT_EQ(gui().myTouchPad->Axes(), c.axes) << c.line;
    }
    // The expected (-1, 1) is left over from the last case, `axis -7 3`, so a case added after it
    // changes the value below.
    Run(driver, {"axis nan nan"});
    EXPECT_EQ(gui().myJoistic->Axes(), glm::vec2(-1.0f, 1.0f)) << "a refused axis leaves the last one";
}

TEST(TouchStickInput, AValueThatIsNoNumberReadsAsTheControlAtRest) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        glm::vec2 in, axes;
    };
    // Each axis is judged alone: NaN beside 0.5 gives 0 and 0.5. Infinity counts as no number and
    // gives 0, while the finite 3 is limited to 1.
    const Case cases[] = {
        {{kNaN, 0.5f}, {0.0f, 0.5f}},
        {{0.5f, -kInf}, {0.5f, 0.0f}},
        {{kInf, kNaN}, {0.0f, 0.0f}},
        {{3.0f, -0.25f}, {1.0f, -0.25f}},
    };
    World world;
    // One stick serves all cases, so a bad value must also clear what was there: the third case
    // follows (0.5, 0) and has to read (0, 0).
    auto& stick = world.Root().CreateChild("stick").AddComponent<Joystick>();
    for (const Case& c : cases) {
        stick.SetInput(c.in);
        EXPECT_EQ(stick.Axes(), c.axes);
        EXPECT_TRUE(std::isfinite(stick.Horizontal()) && std::isfinite(stick.Vertical()));
    }
}

}  // namespace
}  // namespace sky::test
