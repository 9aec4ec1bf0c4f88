// The premium window end to end: the headless game, given the key the
// server serves, opens the window from the menu's premium control, shows the
// server's prices, and buys a pack through the sandbox store; the gold it
// adds is saved, once. The server's cancel and failure settings reach the
// player as their messages and change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"
#include "tests/server/store_servers.h"

namespace sky::test {
namespace {

const std::string kWindow = "Canvas/premiumWindow";

class GamePremium : public ::testing::TestWithParam<ServerDatabase> {
protected:
    void SetUp() override { SKIP_WITHOUT_SERVER_DATABASE(GetParam()); }

    std::unique_ptr<ServerProcess> Serve(std::vector<std::string> extra = {}) { return stores.Serve(std::move(extra)); }

    static std::string PublicKey(const ServerProcess& server) { return StoreServers::PublicKey(server); }

    // One launch of the game on `data` against `server`, logged in, with
    // `script` after the menu is up; its answers.
    static std::vector<Json> Play(const ServerProcess& server, const TempDir& data, const std::string& script) {
        const ProgramResult run =
            RunProgram(SKYTURRET_GAME_BINARY,
                       {"--headless", "--script", "-", "--data-dir", data.path().string(), "--device-id",
                        "premiumdevice001", "--server", "http://127.0.0.1:" + std::to_string(server.Port()) + "/",
                        "--store-public-key", PublicKey(server)},
                       "until mainMenu 20\nonline\n" + script + "records\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<Json> answers;
        for (const std::string& line : run.OutLines()) {
            Json answer = Json::parse(line, nullptr, false);
            if (!answer.is_discarded()) answers.push_back(std::move(answer));
        }
        return answers;
    }

    static std::vector<std::string> Texts(const std::vector<Json>& answers) {
        std::vector<std::string> texts;
        for (const Json& answer : answers)
            if (answer.is_object() && answer.contains("text")) texts.push_back(answer["text"].get<std::string>());
        return texts;
    }
    static int Gold(const std::vector<Json>& answers) {
        for (const Json& answer : answers)
            if (answer.is_object() && answer.contains("gameData")) return answer["gameData"]["gold"].get<int>();
        return -1;
    }

    StoreServers stores{GetParam()};
};

// Opens the window, reads the card's price, buys the 100 gold pack and
// reads the message.
const std::string kBuy100 = "tap Canvas/mainMenu/premiumBtn\nonline\nwait 0.1\ntext " + kWindow +
                            "/window/pack1/priceTxt\ntap " + kWindow + "/window/pack1/buyBtn\ntap " + kWindow +
                            "/confirmWin/window/btn0\nonline\nwait 0.1\ntext " + kWindow +
                            "/messageWin/window/headerTxt\nwait 1.5\ntext Canvas/mainMenu/goldPanel/goldTmp\n";

TEST_P(GamePremium, ThePremiumControlAPackAndConfirmBuyItsGoldFromTheServerOnce) {
    auto server = Serve();
    TempDir data{"skyturret-game-premium"};
    const std::vector<Json> bought = Play(*server, data, kBuy100);
    EXPECT_EQ(Texts(bought), (std::vector<std::string>{"$1.99", "Gold added", "110"}));
    EXPECT_EQ(Gold(bought), 110);  // a new record's 10 and the pack's 100

    // The next launch finds the purchase credited and pays nothing more.
    EXPECT_EQ(Gold(Play(*server, data, "")), 110);
}

TEST_P(GamePremium, TheServersCancelAndFailureSayWhatHappenedAndAddNoGold) {
    struct Case {
        const char* outcome;
        const char* title;
    };
    for (const Case& c : {Case{"cancel", "Purchase cancelled"}, Case{"fail", "Purchase failed"}}) {
        SCOPED_TRACE(c.outcome);
        auto server = Serve({"--store-outcome", c.outcome});
        TempDir data{"skyturret-game-premium"};
        const std::vector<Json> answers = Play(*server, data, kBuy100);
        EXPECT_EQ(Texts(answers), (std::vector<std::string>{"$1.99", c.title, "10"}));
        EXPECT_EQ(Gold(answers), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, GamePremium, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
