// The launch's start event through a recording analytics service: started
// with the build's application id on the first frame, one start per launch
// once the boot has ended, in the interface language; none with the
// settings' analytics off, and the settings window's toggle that turns it
// off for the next launches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ad_settings.h"
#include "ads/analytics_init.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// Records what the game asks of the service; installs itself while it lives.
class RecordingAnalytics final : public Analytics {
public:
    struct Start {
        std::string version;
        std::string language;
    };
    RecordingAnalytics() { Analytics::SetInstance(this); }
    // Uninstalls only itself: if another service has been installed since, that one stays.
    ~RecordingAnalytics() override {
        if (Analytics::Instance() == this) Analytics::SetInstance(nullptr);
    }
    void Activate(const std::string& id) override { activations.push_back(id); }
    // Derived from the recorded calls, so clearing `activations` would also make the service look
    // inactive to the game.
    bool Activated() const override { return !activations.empty(); }
    void ReportStart(const std::string& version, const std::string& language) override {
        starts.push_back({version, language});
    }
    // Follows the list as well, so the tests clear `starts` only between a Quit() and the next
    // boot, never under a running game.
    int StartsSent() const override { return static_cast<int>(starts.size()); }

    std::vector<std::string> activations;
    std::vector<Start> starts;
};

const std::string kToggle = "Canvas/settingsWindow/window/analyticsToggle";

class AnalyticsInitTest : public GameFixture {
protected:
    // Writes to the prefs file through a store of its own, so it is used only while no game is
    // running. Load() comes first so that the other records in the file survive the commit. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void StoreSettings(const std::string& record) {
        PrefsStore store(dataDir / "prefs.json");
        store.Load();
        store.SetString("settings", record);
        ASSERT_TRUE(store.Commit());
    }
    // Boots and runs the frames in which the start is decided.
    void BootAndDecide() {
        // Boot() ends at the menu, and the start is reported only in the frames after that, so a
        // check straight after Boot() could come too early.
        Boot();
        for (int i = 0; i < 3; ++i) Frame();
    }
    Json Saved() { return Json::parse(Committed("settings")); }
    Toggle& AnalyticsToggle() { return *NodeAt(kToggle).GetComponent<Toggle>(); }

    // Installed by its constructor before the test body launches the game, and it outlives Quit(),
    // so counts add up over the launches of one test.
    RecordingAnalytics analytics;
};

TEST_F(AnalyticsInitTest, TheFirstFrameStartsTheServiceAndTheEndOfTheBootReportsOneStartPerLaunch) {
    // Launch() and a single Frame() are used instead of Boot() to stop while the boot is still
    // running, when the service is active but no start has been sent.
    Launch();
    Frame();
    ASSERT_EQ(analytics.activations.size(), 1u);
    EXPECT_EQ(analytics.activations[0], AdSettings{}.analyticsAppId);
    EXPECT_TRUE(IsAnalyticsAppId(analytics.activations[0]));
    EXPECT_TRUE(analytics.starts.empty()) << "not before the boot has read the settings";

    // The start has to wait for the end of the boot because both the analytics switch and the
    // language come from the settings record.
    ASSERT_TRUE(game().RunUntilMenu());
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(analytics.starts.size(), 1u);
    EXPECT_EQ(analytics.starts[0].version, SKYTURRET_GAME_VERSION);
    EXPECT_FALSE(analytics.starts[0].version.empty());
    EXPECT_EQ(analytics.starts[0].language, "en") << "a fresh record takes the device's language";
    // A minute of frames would reveal a start that is sent again by time or by frame.
    Advance(60.0);
    EXPECT_EQ(analytics.starts.size(), 1u) << "one per launch, however long it runs";

    Quit();
    BootAndDecide();
    // The recorder was not cleared, so 2 is one start from each launch.
    EXPECT_EQ(analytics.starts.size(), 2u) << "the next launch reports its own";
    EXPECT_EQ(analytics.activations.size(), 2u);
}

TEST_F(AnalyticsInitTest, TheStartFollowsTheInterfaceLanguageAndAnOlderRecordWithoutTheMemberReportsIt) {
    const struct {
        const char* record;
        bool reported;
        const char* language;
    } cases[] = {
        {R"({"graphicQuality":1,"lang":"ja"})", true, "ja"},  // a record older than the member
        {R"({"lang":"po","analytics":true})", true, "po"},
        {R"({"lang":"es","analytics":false})", false, ""},
    };
    for (const auto& c : cases) {
        // Dropped while no game runs, so the count below belongs to this case alone.
        analytics.starts.clear();
        StoreSettings(c.record);
        BootAndDecide();
        // The first record has no "analytics" member and must read as on; only an explicit false
        // turns the start off.
        EXPECT_EQ(gui().mySettings->analytics, c.reported) << c.record;
        // An ASSERT, since the language check below reads the first element.
        ASSERT_EQ(analytics.starts.size(), c.reported ? 1u : 0u) << c.record;
        if (c.reported) {
            EXPECT_EQ(analytics.starts[0].language, c.language) << c.record;
        }
        // The switch holds back the start event only; activating the service does not depend on
        // it.
        EXPECT_FALSE(analytics.activations.empty()) << c.record << ": started all the same";
        Quit();
    }
}

TEST_F(AnalyticsInitTest, TheToggleSavesAtOnceAndStopsTheNextLaunchesStartNotTheOneSent) {
    BootAndDecide();
    ASSERT_EQ(analytics.starts.size(), 1u);
    // Three launches follow one stored choice: the first reports and is switched off, the second
    // stays silent and is switched on, the third reports again.
    TapAt("Canvas/mainMenu/settingsBtn");
    Frame();
    EXPECT_TRUE(AnalyticsToggle().IsOn());
    TapAt(kToggle);
    EXPECT_FALSE(gui().mySettings->analytics);
    // Read from the committed record while the window is still open, so a save made only on
    // closing would fail here.
    EXPECT_EQ(Saved()["analytics"], false) << "saved before the window closes";
    Advance(5.0);
    EXPECT_EQ(analytics.starts.size(), 1u) << "the start sent stays sent and none is added";

    Quit();
    // Cleared after Quit(), so a start seen below can only come from the second launch.
    analytics.starts.clear();
    BootAndDecide();
    EXPECT_TRUE(analytics.starts.empty()) << "off at the next launch";
    TapAt("Canvas/mainMenu/settingsBtn");
    Frame();
    EXPECT_FALSE(AnalyticsToggle().IsOn()) << "the window shows the stored choice";
    TapAt(kToggle);
    EXPECT_EQ(Saved()["analytics"], true);
    // Gives the running game time to react to the switch; the decision was made after the boot and
    // is not made again.
    Advance(5.0);
    EXPECT_TRUE(analytics.starts.empty()) << "turned on mid-launch: the next launch reports";

    Quit();
    BootAndDecide();
    EXPECT_EQ(analytics.starts.size(), 1u);
}

}  // namespace
}  // namespace sky::test
