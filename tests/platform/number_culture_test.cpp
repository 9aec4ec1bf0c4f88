// The "0,0" grouping in the culture of the interface language, and the
// invariant form that stays the default.
#include <gtest/gtest.h>

#include <string>

#include "platform/number_format.h"

namespace sky {
namespace {

// Restores the interface culture a test changed.
class InterfaceCultureTest : public ::testing::Test {
protected:
    ~InterfaceCultureTest() override { SetInterfaceLanguage(""); }
};

TEST(NumberCulture, EachLanguageGroupsWithTheSeparatorItsPlayersExpect) {
    const std::string nbsp = "\u00A0";
    struct Case {
        const char* language;
        double value;
        const char* pattern;
        std::string text;
    } cases[] = {
        {"en", 1234567, "0,0", "1,234,567"},
        {"zh", 1234567, "0,0", "1,234,567"},
        {"ja", 9500, "0,0", "9,500"},
        {"ru", 1234567, "0,0", "1" + nbsp + "234" + nbsp + "567"},
        {"ru", 2999, "0,0", "2" + nbsp + "999"},
        {"es", 1234567, "0,0", "1.234.567"},
        {"po", 3000, "0,0", "3.000"},
        // At least two digits, and no separator below a thousand.
        {"ru", 5, "0,0", "05"},
        {"es", 0, "0,0", "00"},
        {"po", 999, "0,0", "999"},
        {"es", -12345, "0,0", "-12.345"},
        // A zero padded past three digits is still a zero: no sign.
        {"ru", -0.2, "000,0", "0" + nbsp + "000"},
        // Decimals take the culture's decimal separator.
        {"es", 1234.5, "0,0.0", "1.234,5"},
        {"ru", 2.25, "0.##", "2,25"},
        {"en", 2.25, "0.##", "2.25"},
        // A code the game does not know falls back to the invariant culture.
        {"xx", 12345, "0,0", "12,345"},
        {"", 12345, "0,0", "12,345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.pattern, CultureForLanguage(c.language)), c.text)
            << c.language << " " << c.value << " " << c.pattern;
    EXPECT_EQ(FormatNumber(12345, "0,0", CultureForLanguage("ru")), "12" + nbsp + "345") << "the int form";
    EXPECT_EQ(FormatNumber(12345.0f, "0,0", CultureForLanguage("es")), "12.345") << "the float form";
}

TEST_F(InterfaceCultureTest, TheInterfaceLanguageSetsTheCultureAndTheInvariantFormNeverChanges) {
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12,345") << "invariant until a language is applied";
    SetInterfaceLanguage("es");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12.345");
    EXPECT_EQ(FormatNumber(12345, "0,0"), "12,345") << "the two-argument form stays invariant";
    EXPECT_EQ(FormatNumber(1.5, "0.0"), "1.5");
    SetInterfaceLanguage("ru");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12\u00A0345");
    SetInterfaceLanguage("en");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12,345");
}

}  // namespace
}  // namespace sky
