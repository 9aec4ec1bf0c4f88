#include "tests/common/game_fixture.h"

#include <filesystem>

#include "meta/daily_reward.h"
#include "meta/localization.h"
#include "platform/device.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "shell/records.h"

namespace sky::test {

GameFixture::GameFixture() {
    options.dataDir = dataDir.path();
    options.contentDir = SKYTURRET_TEST_CONTENT_DIR;
    options.language = SystemLanguage::English;
    options.deviceId = "testdevice0001";
    options.seed = 1;
    options.clock = DateTime{2026, 6, 1, 12, 0, 0};
}

GameFixture::~GameFixture() {
    session.reset();
    Device::ResetToSystem();
    Localization::Reset();
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    Debug::SetEnabled(true);
}

void RecordRewardCollectedToday(const std::filesystem::path& folder, const DateTime& clock) {
    // The day as the game reads it from its device clock; the clock goes
    // back to the system's, which a game sets again from its options.
    Device::SetClock(clock);
    const RewardDate today = DeviceRewardDate();
    Device::SetClock(std::nullopt);
    // The new-record game data, as the game writes it on a first launch,
    // with the date of its last reward.
    Game_Data data;
    data.lastYear = today.year;
    data.lastDay = today.day;
    std::filesystem::create_directories(folder);
    PrefsStore store(folder / "prefs.json");
    store.Load();
    store.SetString("gameData", ToJsonText(data));
    ASSERT_TRUE(store.Commit()) << folder;
}

void GameFixture::Launch() {
    session.reset();
    // Only in the fixture's own folder, with the real file system: a test
    // that gives its own folder or file operations sets up its own records.
    // A store that exists already (a test's own records, the saves of an
    // earlier launch) is never touched.
    if (rewardCollectedToday && options.clock && options.dataDir == dataDir.path() && !options.prefsFileSystem &&
        !std::filesystem::exists(dataDir.path() / "prefs.json"))
        RecordRewardCollectedToday(dataDir.path(), *options.clock);
    session = std::make_unique<GameSession>(options);
    std::string error;
    ASSERT_TRUE(session->Start(error)) << error;
}

void GameFixture::Boot() {
    Launch();
    ASSERT_TRUE(session->RunUntilMenu()) << "the game did not reach the main menu";
}

bool GameFixture::CollectDailyReward() {
    DailyReward* daily = gui().rewardPanel;
    if (!daily || daily->GrantedCell() < 0) return false;
    TapAt("Canvas/rewardPanel/rewWin/cells/Day" + std::to_string(daily->GrantedCell() + 1) + "/myBtn");
    const double until = world().time().Now() + 5.0;
    while (daily->node().activeSelf() && world().time().Now() < until) Frame();
    EXPECT_FALSE(daily->node().activeSelf()) << "the calendar did not close";
    return true;
}

FlyGUI& GameFixture::gui() {
    EXPECT_NE(FlyGUI::init, nullptr);
    return *FlyGUI::init;
}

Node& GameFixture::NodeAt(const std::string& path) {
    Node* node = world().Find(path);
    if (!node) ADD_FAILURE() << "no node " << path;
    static Node missing("missing");
    return node ? *node : missing;
}

std::string GameFixture::TextAt(const std::string& path) {
    auto* label = NodeAt(path).GetComponent<Label>();
    if (!label) {
        ADD_FAILURE() << "not a label: " << path;
        return {};
    }
    return label->Text();
}

bool GameFixture::Visible(const std::string& path) { return NodeAt(path).activeInHierarchy(); }

void GameFixture::TapAt(const std::string& path) {
    std::string error;
    EXPECT_TRUE(Tap(NodeAt(path), error)) << error;
}

std::string GameFixture::Committed(const std::string& key) {
    auto text = session->prefs().CommittedString(key);
    return text ? *text : std::string();
}

}  // namespace sky::test
