// Number formats, random ranges, rich text and JSON records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "platform/json.h"
#include "platform/number_format.h"
#include "platform/random.h"
#include "platform/rich_text.h"

namespace sky {
namespace {

// Checks the conversions between values and text, and the random generator, mostly through tables
// of inputs and expected results. Number patterns and rich text are compared as finished strings,
// while random draws are checked by range, spread and repeatability for a seed. The JSON tests
// share two record types, whose Fields() lists tie member names to member pointers; one test
// writes a default record, and the others read text into records and check both the error message
// and that a refused text changes nothing.
TEST(NumberFormat, GivesTheInterfaceTextOfEachPattern) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    };
    // Halves round away from zero, and a negative that rounds to zero loses its sign. 1.005 is
    // stored slightly below its decimal value, yet must give 1.01, so rounding has to follow the
    // decimal digits. A # digit is dropped when it is a trailing zero, and "0,0" both groups
    // thousands and asks for at least two digits, hence "05".
    const Case cases[] = {
        {999, "0", "999"},
        {999.4, "0", "999"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {-0.4, "0", "0"},
        {0.05, "0.0", "0.1"},
        {4.0, "0.0", "4.0"},
        {10, "0.00", "10.00"},
        {1.005, "0.00", "1.01"},
        {1.5, "0.##", "1.5"},
        {2, "0.##", "2"},
        {1.234, "0.##", "1.23"},
        {999.999, "0.##", "1000"},
        {2.147483647, "0.##", "2.15"},
        {5, "0,0", "05"},
        {12345, "0,0", "12,345"},
        {1234567.8, "0,0", "1,234,568"},
        {0, "0.00", "0.00"},
        {123.456, "0.0", "123.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

TEST(NumberFormat, FloatsFormatAtTheirOwnPrecision) {
    // 4.95f is really about 4.9499998. Widened to double and rounded from there it would give 4.9,
    // so the float's own short form has to be used.
    EXPECT_EQ(FormatNumber(4.95f, "0.0"), "5.0");
    EXPECT_EQ(FormatNumber(0.1f * 100.0f, "0.00"), "10.00");
    EXPECT_EQ(FormatNumber(0.3f * 100.0f, "0.00"), "30.00");
    EXPECT_EQ(FormatNumber(std::numeric_limits<float>::quiet_NaN(), "0"), "NaN");
    EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity(), "0"), "-Infinity");
    // A float cannot hold this integer exactly and would turn it into 2147483648.
    EXPECT_EQ(FormatNumber(2147483647, "0"), "2147483647");
}

TEST(Random, IntegerRangesExcludeTheirEndAndGiveTheStartWhenEmpty) {
    RandomGenerator random(7);
    std::map<int, int> seen;
    for (int i = 0; i < 20000; ++i) ++seen[random.Range(100, 103)];
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.begin()->first, 100);
    EXPECT_EQ(seen.rbegin()->first, 102);
    // Each of the three values is expected about 6666 times. The tolerance of 400 is about six
    // standard deviations, and the fixed seed makes the counts repeatable.
    for (const auto& [value, count] : seen) EXPECT_NEAR(count, 20000 / 3, 400) << value;
    EXPECT_EQ(random.Range(100, 100), 100);
    // An end below the start counts as empty too, and gives the start.
    EXPECT_EQ(random.Range(5, -5), 5);
    // The widest range does not overflow (the sanitizer build checks it).
    EXPECT_LT(random.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
              std::numeric_limits<int>::max());
}

TEST(Random, RealRangesIncludeBothEndsAndFollowTheSeed) {
    RandomGenerator a(42);
    RandomGenerator b(42);
    // Low and high start at the opposite ends, so the first draw replaces them.
    float low = 1.0f;
    float high = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        float v = a.Range(0.0f, 1.0f);
        EXPECT_EQ(v, b.Range(0.0f, 1.0f));
        low = std::min(low, v);
        high = std::max(high, v);
        float reversed = a.Range(3.0f, 2.0f);
        // Keeps b in step with a: if a reversed range uses up a draw, skipping it here would make
        // the next comparison of v fail.
        b.Range(3.0f, 2.0f);
        ASSERT_GE(reversed, 2.0f);
        ASSERT_LE(reversed, 3.0f);
    }
    // With 100000 draws the average gap is about 0.00001, so some draw should land within 0.0001
    // of each end.
    EXPECT_LT(low, 0.0001f);
    EXPECT_GT(high, 0.9999f);
    RandomGenerator other(43);
    EXPECT_NE(RandomGenerator(42).NextU32(), other.NextU32());
}

TEST(RichText, StripsKnownTagsAndKeepsEverythingElse) {
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"Buy 5<sprite=0>", "Buy 5\xEF\xBF\xBC"},
        {"<color=#FF0000>red</color> text", "red text"},
        {"<b>bold</b> and <i>italic</i>", "bold and italic"},
        {"a < b > c", "a < b > c"},
        {"<unknown>x", "<unknown>x"},
        {"unterminated <color=#FF", "unterminated <color=#FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripRichText(c.text), c.plain) << c.text;
    auto runs = ParseRichText("<color=#00FF0080>go</color>");
    // Asserted, not just expected, because the lines below index the run and read its optional
    // colour.
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].color.has_value());
    // The last two hex digits are the alpha: 80 is 128, giving 128 / 255, or about 0.502.
    EXPECT_NEAR(runs[0].color->a, 128.0f / 255.0f, 1e-6f);
}

struct Inner {
    int a = 1;
    std::string b = "x";
    // Pairs each JSON name with a member pointer; members absent from the text keep the
    // initialisers above.
    static constexpr auto Fields() { return std::tuple{JsonField{"a", &Inner::a}, JsonField{"b", &Inner::b}}; }
};

struct Outer {
    enum class Kind { Zero, One, Two };
    // Widened to double this is about 1.20000005, so the expected text "1.2" needs float precision
    // when writing.
    float f = 1.2f;
    bool flag = true;
    Kind kind = Kind::One;
    std::vector<int> values{1, 2};
    // The parentheses choose the size constructor: one Inner with its default values, seen as one
    // object in the expected text.
    std::vector<Inner> inner = std::vector<Inner>(1);
    int last = 7;
    static constexpr auto Fields() {
        return std::tuple{JsonField{"f", &Outer::f},         JsonField{"flag", &Outer::flag},
                          JsonField{"kind", &Outer::kind},   JsonField{"values", &Outer::values},
                          JsonField{"inner", &Outer::inner}, JsonField{"last", &Outer::last}};
    }
};

TEST(JsonRecord, WritesFieldsInDeclarationOrderWithShortFloats) {
    EXPECT_EQ(ToJsonText(Outer{}),
              R"({"f":1.2,"flag":true,"kind":1,"values":[1,2],"inner":[{"a":1,"b":"x"}],"last":7})");
}

TEST(JsonRecord, ReadsWhatIsThereAndRefusesWrongTypes) {
    Outer out;
    std::string error;
    // The unknown member "extra" is skipped, and the empty array replaces the default {1, 2}
    // instead of adding to it.
    ASSERT_TRUE(ParseRecord(R"({"last": 9, "extra": [1], "f": 0.25, "values": [], "inner": [{"b": "y"}]})", out, error))
        << error;
    EXPECT_EQ(out.last, 9);
    EXPECT_EQ(out.f, 0.25f);
    EXPECT_TRUE(out.flag) << "a missing member keeps its new-record value";
    EXPECT_TRUE(out.values.empty());
    EXPECT_EQ(out.inner[0].a, 1);
    EXPECT_EQ(out.inner[0].b, "y");
    ASSERT_TRUE(ParseRecord(R"({"last": 3.0})", out, error)) << "an integral number is an integer";

    struct Bad {
        const char* text;
        const char* error;
    };
    // Type errors carry the path to the value, with array indexes from 0. 99999999999 is whole but
    // too large for an int, so it gets the same message as 9.5.
    const Bad bad[] = {
        {R"({"last": "9"})", "last: expected an integer"},
        {R"({"last": 9.5})", "last: expected an integer"},
        {R"({"last": 99999999999})", "last: expected an integer"},
        {R"({"flag": 1})", "flag: expected true or false"},
        {R"({"f": null})", "f: expected a number"},
        {R"({"values": [1, "2"]})", "values[1]: expected an integer"},
        {R"({"inner": [{"a": []}]})", "inner[0].a: expected an integer"},
        {R"([1, 2])", "the text is not an object"},
        {R"({"last": 1)", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const auto& b : bad) {
        Outer kept;
        // Neither the default 7 nor a number in the table, so even a partly applied read would
        // show.
        kept.last = 42;
        EXPECT_FALSE(ParseRecord(b.text, kept, error)) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
        EXPECT_EQ(kept.last, 42) << "a failed read leaves the record alone";
    }
}

TEST(JsonRecord, ReadsNoTextBeyondItsSizeAndNestingLimits) {
    auto nested = [](int levels, const std::string& inside = "") {
        // The record's own braces are the first level, so levels - 1 brackets are added:
        // nested(32) is one object around 31 arrays. Levels must be at least 1, or the subtraction
        // wraps round.
        return R"({"last": 5, "extra": )" + std::string(static_cast<size_t>(levels) - 1, '[') + inside +
               std::string(static_cast<size_t>(levels) - 1, ']') + "}";
    };
    const std::string record = R"({"last": 5})";
    // Trailing spaces bring the text to an exact size without changing its meaning. The size asked
    // for must not be below that of the record.
    auto padded = [&](std::size_t bytes) { return record + std::string(bytes - record.size(), ' '); };
    struct Case {
        const char* name;
        std::string text;
        bool read;
        const char* problem;
    };
    const Case cases[] = {
        {"100,000 levels deep in an ignored member", nested(100000), false, "nested deeper than 32 levels"},
        {"one level beyond the limit", nested(33), false, "nested deeper than 32 levels"},
        {"exactly at the limit", nested(32), true, ""},
        {"deep, with no closing brackets", "{\"extra\": " + std::string(50000, '['), false,
         "nested deeper than 32 levels"},
        {"brackets inside a string", R"({"last": 5, "extra": ")" + std::string(1000, '[') + R"("})", true, ""},
        {"brackets after an escaped quote", R"({"last": 5, "extra": "\"[[[[\\"})", true, ""},
        {"a string closed after an escaped backslash", nested(31, R"("\\")"), true, ""},
        {"as long as the limit", padded(JsonLimits{}.maxBytes), true, ""},
        {"one byte longer than the limit", padded(JsonLimits{}.maxBytes + 1), false, "longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        Outer out;
        out.last = 42;
        std::string error;
        EXPECT_EQ(ParseRecord(c.text, out, error), c.read) << c.name << ": " << error;
        // The texts that are read set last to 5; a refused one must leave the 42.
        EXPECT_EQ(out.last, c.read ? 5 : 42) << c.name;
        if (!c.read) {
            EXPECT_EQ(error, c.problem) << c.name;
        }
    }
    Outer out;
    std::string error;
    // One object and two arrays make three levels. The value also has the wrong type for last, but
    // the nesting limit is what gets reported.
    EXPECT_FALSE(ParseRecord(R"({"last": [[1]]})", out, error, JsonLimits{1000, 2}));
    EXPECT_EQ(error, "nested deeper than 2 levels");
    // One object and one array make exactly two levels, which the limit still admits.
    EXPECT_TRUE(ParseRecord(R"({"last": 6, "extra": [1]})", out, error, JsonLimits{1000, 2})) << error;
}

}  // namespace
}  // namespace sky
