// The device service and packaged resources.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/device.h"
#include "platform/resources.h"
#include "tests/common/temp_dir.h"

namespace sky {
namespace {

// Checks how text becomes a language or a date, how the device identifier is chosen, and how
// resource paths are kept inside a root. The parsers are plain calls, but Device and Resources
// hold static settings that outlive a test. Identifier tests therefore start from ResetToSystem,
// name a machine identifier file and a data directory, then ask, and reset again at the end. An
// identifier set by hand wins, then one hashed from the machine's, then a random one kept in the
// data directory.
TEST(Device, ReadsLanguagesGivenAsNamesLocalesOrCodes) {
    struct Case {
        const char* text;
        std::optional<SystemLanguage> language;
    };
    // Three kinds of answer are told apart: a known language, Unknown for a text shaped like a
    // code but not recognised ("xx"), and nullopt for a text that names no language ("C", empty,
    // "Klingon"). For Chinese the region or script decides: zh_TW and zh-Hant-HK are traditional,
    // while zh_CN and zh-Hans give plain Chinese.
    const Case cases[] = {
        {"Spanish", SystemLanguage::Spanish},
        {"es_ES.UTF-8", SystemLanguage::Spanish},
        {"es", SystemLanguage::Spanish},
        {"pt-BR", SystemLanguage::Portuguese},
        {"po", SystemLanguage::Portuguese},
        {"zh_CN.UTF-8", SystemLanguage::Chinese},
        {"zh-Hans", SystemLanguage::Chinese},
        {"zh_TW", SystemLanguage::ChineseTraditional},
        {"zh-Hant-HK", SystemLanguage::ChineseTraditional},
        {"ja_JP", SystemLanguage::Japanese},
        {"de_DE@euro", SystemLanguage::German},
        {"ChineseSimplified", SystemLanguage::ChineseSimplified},
        {"xx", SystemLanguage::Unknown},
        {"C", std::nullopt},
        {"", std::nullopt},
        {"Klingon", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSystemLanguage(c.text), c.language) << c.text;
}

TEST(Device, ReadsDatesAndRefusesImpossibleOnes) {
    auto date = ParseDateTime("2026-03-02T14:05:09");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 2026);
    EXPECT_EQ(date->month, 3);
    EXPECT_EQ(date->day, 2);
    EXPECT_EQ(date->hour, 14);
    EXPECT_EQ(date->second, 9);
    // 2024 is a leap year, so February 29 exists; the same day in 2026 is refused below. The time
    // may be left out, and so may the seconds, with a space in place of the T.
    EXPECT_TRUE(ParseDateTime("2024-02-29"));
    EXPECT_TRUE(ParseDateTime("2026-12-22 08:30"));
    // Text left over after a valid date and time also refuses the whole, as the trailing Z shows.
    for (const char* bad : {"2026-02-29", "2026-13-01", "2026-04-31", "2026-1-1x", "yesterday", "2026-01-01T25:00",
                            "2026-01-01T10:00:00Z"})
        EXPECT_FALSE(ParseDateTime(bad)) << bad;
}

TEST(Device, SettingsWinOverTheSystemAndTheIdentifierIsStablePerInstallation) {
    test::TempDir data;
    // Without a machine identifier: the random one kept in the data directory.
    Device::ResetToSystem();
    // The empty path rules out a machine identifier. With one, both data directories below would
    // give the same identifier and the comparison of installations would fail.
    Device::SetMachineIdPath({});
    Device::SetDataDirectory(data.path());
    const std::string first = Device::DeviceUniqueIdentifier();
    EXPECT_GE(first.size(), 8u);
    Device::ResetToSystem();
    Device::SetMachineIdPath({});
    Device::SetDataDirectory(data.path());
    EXPECT_EQ(Device::DeviceUniqueIdentifier(), first) << "kept in the data directory";

    test::TempDir other;
    // Only the directory changes here, with no reset before it, so an identifier remembered from
    // the first directory must not be returned.
    Device::SetDataDirectory(other.path());
    EXPECT_NE(Device::DeviceUniqueIdentifier(), first) << "another installation, another identifier";

    Device::SetDeviceUniqueIdentifier("fixed12345");
    Device::SetSystemLanguage(SystemLanguage::Japanese);
    Device::SetClock(DateTime{2027, 1, 2, 3, 4, 5});
    EXPECT_EQ(Device::DeviceUniqueIdentifier(), "fixed12345");
    EXPECT_EQ(Device::GetSystemLanguage(), SystemLanguage::Japanese);
    EXPECT_EQ(Device::Now().year, 2027);
    Device::ResetToSystem();
}

// The machine's identifier is read from a file of the test's own (the real
// one is never written).
TEST(Device, TheIdentifierIsAKeyedHashOfTheMachineIdentifierNeverTheIdentifierItself) {
    test::TempDir folder;
    const std::filesystem::path machineId = folder.path() / "machine-id";
    auto writeMachineId = [&](const std::string& text) {
        std::ofstream out(machineId, std::ios::trunc);
        out << text;
    };
    const std::string raw = "0123456789abcdef0123456789abcdef";
    // The line break after the 32 digits is accepted, though a 33rd digit is not.
    writeMachineId(raw + "\n");
    test::TempDir data;
    Device::ResetToSystem();
    Device::SetMachineIdPath(machineId);
    Device::SetDataDirectory(data.path());
    const std::string id = Device::DeviceUniqueIdentifier();
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << id;
    // The identifier is written in capital digits, so the raw one is raised to capitals first;
    // compared in lower case, a leaked run containing letters would go unnoticed. The run searched
    // for is "456789ABCDEF".
    std::string upper = raw;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(id, upper);
    EXPECT_EQ(id.find(upper.substr(4, 12)), std::string::npos) << "no run of the machine's own identifier shows";
    EXPECT_FALSE(std::filesystem::exists(data.path() / "device-id")) << "nothing to keep";

    test::TempDir otherData;
    Device::ResetToSystem();
    Device::SetMachineIdPath(machineId);
    Device::SetDataDirectory(otherData.path());
    EXPECT_EQ(Device::DeviceUniqueIdentifier(), id) << "the same on every start and in every data folder";
    Device::SetDeviceUniqueIdentifier("fixed12345");
    EXPECT_EQ(Device::DeviceUniqueIdentifier(), "fixed12345") << "the command line wins";

    writeMachineId("fedcba9876543210fedcba9876543210");
    Device::ResetToSystem();
    Device::SetMachineIdPath(machineId);
    EXPECT_NE(Device::DeviceUniqueIdentifier(), id) << "another machine, another identifier";

    // A file that does not hold 32 hex digits: the random identifier of the data folder.
    for (const std::string& bad : {std::string("0123456789abcdef0123456789abcde"), raw + "0", std::string(32, 'g'),
                                   std::string(), raw.substr(0, 16) + " " + raw.substr(17)}) {
        // In turn: 31 digits, 33 digits, 32 letters outside the hex range, an empty file, and 32
        // characters with a space in the middle. Both the length and each character have to be
        // checked.
        SCOPED_TRACE(bad);
        writeMachineId(bad);
        test::TempDir kept;
        Device::ResetToSystem();
        Device::SetMachineIdPath(machineId);
        Device::SetDataDirectory(kept.path());
        const std::string fallback = Device::DeviceUniqueIdentifier();
        EXPECT_NE(fallback, id);
        EXPECT_GE(fallback.size(), 8u);
        EXPECT_TRUE(std::filesystem::exists(kept.path() / "device-id"));
    }
    // A machine identifier file that does not exist leads to the same fallback as a malformed one.
    test::TempDir none;
    Device::ResetToSystem();
    Device::SetMachineIdPath(folder.path() / "no-such-file");
    Device::SetDataDirectory(none.path());
    EXPECT_NE(Device::DeviceUniqueIdentifier(), id);
    EXPECT_TRUE(std::filesystem::exists(none.path() / "device-id"));
    Device::ResetToSystem();
}

TEST(Resources, ServeTextsByPathAndRefusePathsThatLeaveTheRoot) {
    test::TempDir root;
    test::WriteFile(root / "content/Localization/en/Default.txt", "\"a\" = \"b\"");
    // This file lies beside the root, so "../secret" would find real text once the extension is
    // added. The refusal has to come from the path, not from a file that is absent.
    test::WriteFile(root / "secret.txt", "do not read");
    Resources::SetRoot(root / "content");
    EXPECT_EQ(Resources::LoadText("Localization/en/Default"), "\"a\" = \"b\"");
    EXPECT_TRUE(Resources::Exists("Localization/en/Default"));
    EXPECT_FALSE(Resources::Exists("Localization/es/Default"));
    // "Localization/../../secret" goes down one folder and up two, ending above the root although
    // it begins inside it.
    for (const char* path : {"../secret", "Localization/../../secret", "/etc/passwd", "a\\b", "", ".."}) {
        EXPECT_FALSE(Resources::IsSafePath(path)) << path;
        EXPECT_FALSE(Resources::LoadText(path)) << path;
    }
    EXPECT_TRUE(Resources::IsSafePath("Localization/..x/Default")) << "only whole \"..\" segments climb";
    // The root is shared by the whole process, so it is pointed back at the test content for
    // whatever runs next.
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
}

}  // namespace
}  // namespace sky
