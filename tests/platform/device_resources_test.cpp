// The device service and packaged resources.
#include <gtest/gtest.h>

#include "platform/device.h"
#include "platform/resources.h"
#include "tests/common/temp_dir.h"

namespace sky {
namespace {

TEST(Device, ReadsLanguagesGivenAsNamesLocalesOrCodes) {
    struct Case {
        const char* text;
        std::optional<SystemLanguage> language;
    };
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
    EXPECT_TRUE(ParseDateTime("2024-02-29"));
    EXPECT_TRUE(ParseDateTime("2026-12-22 08:30"));
    for (const char* bad : {"2026-02-29", "2026-13-01", "2026-04-31", "2026-1-1x", "yesterday", "2026-01-01T25:00",
                            "2026-01-01T10:00:00Z"})
        EXPECT_FALSE(ParseDateTime(bad)) << bad;
}

TEST(Device, SettingsWinOverTheSystemAndTheIdentifierIsStablePerInstallation) {
    test::TempDir data;
    Device::ResetToSystem();
    Device::SetDataDirectory(data.path());
    const std::string first = Device::DeviceUniqueIdentifier();
    EXPECT_GE(first.size(), 8u);
    Device::ResetToSystem();
    Device::SetDataDirectory(data.path());
    EXPECT_EQ(Device::DeviceUniqueIdentifier(), first) << "kept in the data directory";

    test::TempDir other;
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

TEST(Resources, ServeTextsByPathAndRefusePathsThatLeaveTheRoot) {
    test::TempDir root;
    test::WriteFile(root / "content/Localization/en/Default.txt", "\"a\" = \"b\"");
    test::WriteFile(root / "secret.txt", "do not read");
    Resources::SetRoot(root / "content");
    EXPECT_EQ(Resources::LoadText("Localization/en/Default"), "\"a\" = \"b\"");
    EXPECT_TRUE(Resources::Exists("Localization/en/Default"));
    EXPECT_FALSE(Resources::Exists("Localization/es/Default"));
    for (const char* path : {"../secret", "Localization/../../secret", "/etc/passwd", "a\\b", "", ".."}) {
        EXPECT_FALSE(Resources::IsSafePath(path)) << path;
        EXPECT_FALSE(Resources::LoadText(path)) << path;
    }
    EXPECT_TRUE(Resources::IsSafePath("Localization/..x/Default")) << "only whole \"..\" segments climb";
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
}

}  // namespace
}  // namespace sky
