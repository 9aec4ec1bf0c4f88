// The window's script reader: whole lines as they arrive, never a wait
// longer than asked, and no line so long it fills the memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "app/script_source.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

using Result = ScriptSource::Result;

// Reads a file of five lines and expects six results in order, each with a zero wait. An empty
// line is still a Line, the over-long one is reported once as TooLong without harming the line
// after it, and "quit" counts although no newline follows it.
TEST(ScriptSource, HandsOutWholeLinesSkipsOneTooLongAndCountsALastLineWithoutNewline) {
    TempDir temp;
    // The two lengths sit on either side of the limit: kMaxLineBytes characters must still be
    // handed out whole, one more must not. The newline is not part of the count.
    const std::string tooLong(ScriptSource::kMaxLineBytes + 1, 'x');
    const std::string longest(ScriptSource::kMaxLineBytes, 'y');
    WriteFile(temp / "script.txt", "tap a\n\n" + tooLong + "\n" + longest + "\nquit");
    ScriptSource source;
    std::string error;
    ASSERT_TRUE(source.Open((temp / "script.txt").string(), error)) << error;
    const std::pair<Result, std::string> expected[] = {
        {Result::Line, "tap a"}, {Result::Line, ""},     {Result::TooLong, ""},
        {Result::Line, longest}, {Result::Line, "quit"}, {Result::Ended, ""},
    };
    for (const auto& [result, text] : expected) {
        std::string line;
        ASSERT_EQ(source.Next(line, 0), result);
        if (result == Result::Line) {
            EXPECT_EQ(line, text);
        }
    }
    std::string line;
    EXPECT_EQ(source.Next(line, 0), Result::Ended) << "and stays ended";

    ScriptSource missing;
    EXPECT_FALSE(missing.Open((temp / "none.txt").string(), error));
    EXPECT_NE(error.find("cannot read the script"), std::string::npos) << error;
}

TEST(ScriptSource, WaitsForTheRestOfALineThatArrivesInPieces) {
    // Standard input is a pipe this test writes to, and is given back after.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The real standard input is duplicated before dup2 replaces it, otherwise nothing would be
    // left to put back.
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(dup2(ends[0], STDIN_FILENO), 0);
    close(ends[0]);
    // A destructor does the restoring so that it also happens when an ASSERT leaves the test
    // early.
    struct Restore {
        int saved;
        ~Restore() {
            dup2(saved, STDIN_FILENO);
            close(saved);
        }
    } restore{savedInput};
    ScriptSource source;
    std::string error;
    ASSERT_TRUE(source.Open("-", error));
    std::string line;
    EXPECT_EQ(source.Next(line, 0), Result::Waiting) << "nothing written yet";
    ASSERT_EQ(write(ends[1], "wa", 2), 2);
    EXPECT_EQ(source.Next(line, 0), Result::Waiting) << "half a line";
    // This completes the "wa" already read to "wait 1" and leaves "sta" as the start of a next
    // line.
    ASSERT_EQ(write(ends[1], "it 1\nsta", 8), 8);
    ASSERT_EQ(source.Next(line, 0), Result::Line);
    EXPECT_EQ(line, "wait 1");
    EXPECT_EQ(source.Next(line, 0), Result::Waiting);
    // Closing the pipe's only write end is what makes the reader see the end of input; until then
    // "sta" may still grow and has to stay Waiting.
    close(ends[1]);
    ASSERT_EQ(source.Next(line, 0), Result::Line) << "the input ended after a last line without newline";
    EXPECT_EQ(line, "sta");
    EXPECT_EQ(source.Next(line, 0), Result::Ended);
}

}  // namespace
}  // namespace sky::test
