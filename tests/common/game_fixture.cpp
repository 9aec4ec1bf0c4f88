#include "tests/common/game_fixture.h"

#include "meta/localization.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace sky::test {

GameFixture::GameFixture() {
    options.dataDir = dataDir.path();
    options.contentDir = SKYTURRET_TEST_CONTENT_DIR;
    options.language = SystemLanguage::English;
    options.deviceId = "testdevice0001";
    options.seed = 1;
}

GameFixture::~GameFixture() {
    session.reset();
    Device::ResetToSystem();
    Localization::Reset();
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    Debug::SetEnabled(true);
}

void GameFixture::Launch() {
    session.reset();
    session = std::make_unique<GameSession>(options);
    std::string error;
    ASSERT_TRUE(session->Start(error)) << error;
}

void GameFixture::Boot() {
    Launch();
    ASSERT_TRUE(session->RunUntilMenu()) << "the game did not reach the main menu";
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
