// Saving that fails is never silent: the banner over every screen says so
// while commits fail, and a store file that cannot be read stays as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "meta/localization.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// Directly under the canvas and not under a screen, so one path serves for both the menu and the
// battle.
constexpr const char* kBanner = "Canvas/saveNotice";
constexpr const char* kBannerText = "Canvas/saveNotice/text";

// The real file system, with the store's writes or its read of the store
// file made to fail the way a full disk or an unreadable file would.
class FailingFileSystem : public DiskPrefsFileSystem {
public:
    // While empty, writes go through to the disk. The test keeps its own pointer to this object,
    // so it can start or end the fault while the game runs.
    std::optional<std::errc> writeFault;
    // Fails only reads made through ReadFile of this class, so the test itself can still look at
    // the real file.
    std::optional<std::errc> readFault;

    // Reports an error with no bytes written and leaves the rest of the file system working, as on
    // a full disk.
    std::size_t Write(FileHandle file, std::string_view data, std::error_code& ec) override {
        if (writeFault) {
            ec = std::make_error_code(*writeFault);
            return 0;
        }
        return DiskPrefsFileSystem::Write(file, data, ec);
    }
    // Sets the error code along with the empty result, so the failure can be told from a file that
    // is merely absent.
    std::optional<std::string> ReadFile(const std::filesystem::path& file, std::error_code& ec) override {
        if (readFault) {
            ec = std::make_error_code(*readFault);
            return std::nullopt;
        }
        return DiskPrefsFileSystem::ReadFile(file, ec);
    }
};

// Takes the wording from the standard library, as it differs between platforms and the banner
// shows it literally.
std::string Message(std::errc error) { return std::make_error_code(error).message(); }

using SaveNoticeTest = GameFixture;

TEST_F(SaveNoticeTest, TheBannerSaysSavingFailsFromTheFailedCommitToTheNextThatSucceeds) {
    auto fs = std::make_shared<FailingFileSystem>();
    // Has to be set before Boot, which opens the store with these options.
    options.prefsFileSystem = fs;
    Boot();
    EXPECT_FALSE(Visible(kBanner)) << "hidden while commits succeed";
    EXPECT_EQ(game().State()["saveFailed"], false);
    EXPECT_FALSE(game().State().contains("saveError"));

    LogCapture quiet;
    fs->writeFault = std::errc::no_space_on_device;
    gui().Share();  // two gold, saved
    EXPECT_TRUE(Visible(kBanner)) << "at once, not a frame later";
    const std::string reason = Message(std::errc::no_space_on_device);
    EXPECT_EQ(TextAt(kBannerText), "Progress could not be saved: " + reason);
    Json state = game().State();
    EXPECT_EQ(state["saveFailed"], true);
    // Only the reason is looked for, so the text around it may change freely.
    EXPECT_NE(state["saveError"].get<std::string>().find(reason), std::string::npos) << state["saveError"];
    // Failed writes and an unreadable store are separate states: here the file was read well and
    // only saving fails.
    EXPECT_EQ(state["storeUnreadable"], false);
    // The last good commit still stands, while the game in memory has moved on to 12.
    EXPECT_EQ(Json::parse(Committed("gameData"))["gold"], 10);
    EXPECT_EQ(gui().myData->gold, 12) << "the game goes on with the change in memory";

    // Over the battle too, and in the language the player switches to.
    TapAt("Canvas/mainMenu/gameBtn");
    Advance(1.0);
    EXPECT_EQ(game().Screen(), "battle");
    EXPECT_TRUE(Visible(kBanner));
    // The banner is already up, so its text must be rebuilt for the new language; the frame that
    // follows gives it the chance.
    Localization::setLanguageCode("ru");
    Frame();
    EXPECT_EQ(TextAt(kBannerText), Localization::getLocalizedString("save_failed") + ": " + reason);
    // rfind with position 0 tests only the start of the text. It catches a missing translation,
    // which would pass the line above if the lookup fell back to English.
    EXPECT_NE(TextAt(kBannerText).rfind("Progress", 0), 0u) << TextAt(kBannerText);

    fs->writeFault.reset();
    gui().AddBox(0);  // the next save retries, and takes the gold with it
    EXPECT_FALSE(Visible(kBanner));
    state = game().State();
    EXPECT_EQ(state["saveFailed"], false);
    EXPECT_FALSE(state.contains("saveError"));
    // One successful save brings the store up to date: the 12 gold from the failed save and the
    // new box, 3 + 1 = 4, arrive together.
    const Json committed = Json::parse(Committed("gameData"));
    EXPECT_EQ(committed["gold"], 12);
    EXPECT_EQ(committed["myBoxes"][0], 4);
}

TEST_F(SaveNoticeTest, AStoreThatCannotBeReadIsLeftAsItIsWhileTheGameRunsOnNewRecordsAndSaysSo) {
    const std::filesystem::path file = dataDir / "prefs.json";
    for (std::errc error : {std::errc::permission_denied, std::errc::io_error}) {
        const std::string reason = Message(error);
        SCOPED_TRACE(reason);
        // Back to the ordinary file system, so each round first writes a good store for the fault
        // to hide.
        options.prefsFileSystem = nullptr;
        Boot();
        gui().myData->gold = 777;
        gui().SaveGameData();
        Quit();
        // Taken after Quit, so that anything written on the way out is part of the reference.
        const std::string bytes = ReadFile(file);

        auto fs = std::make_shared<FailingFileSystem>();
        // Set before the launch, because the store file is read during it.
        fs->readFault = error;
        options.prefsFileSystem = fs;
        LogCapture quiet;
        Boot();
        EXPECT_EQ(gui().myData->gold, 10) << "new records";
        EXPECT_TRUE(Visible(kBanner));
        EXPECT_EQ(TextAt(kBannerText), "Saved progress could not be read, so nothing is saved over it: " + reason);
        const Json state = game().State();
        EXPECT_EQ(state["storeUnreadable"], true);
        EXPECT_EQ(state["saveFailed"], true) << "the boot's own saves were refused";
        // Saves of two different records are tried, and neither may replace the file that could
        // not be read.
        gui().Share();
        gui().SavePlayers(0);
        EXPECT_TRUE(Visible(kBanner));
        // The running store has nothing committed, although the file on disk still holds the old
        // record, as the next check shows.
        EXPECT_EQ(Committed("gameData"), "");
        EXPECT_TRUE(ReadFile(file) == bytes) << "byte for byte";
        // A leftover temporary file would mean that a save had begun in spite of the refusal.
        EXPECT_FALSE(std::filesystem::exists(dataDir / "prefs.json.tmp"));
        EXPECT_FALSE(std::filesystem::exists(dataDir / "prefs.json.unreadable-1")) << "not moved aside";
        Quit();

        options.prefsFileSystem = nullptr;  // readable again: nothing was lost
        Boot();
        // The 777 saved before the fault is back, and neither the new records nor the two gold
        // from Share have reached the file.
        EXPECT_EQ(gui().myData->gold, 777);
        EXPECT_FALSE(Visible(kBanner));
        Quit();
    }
}

}  // namespace
}  // namespace sky::test
