// The installation's online account against the scripted backend: the three
// branches of the log-in, the profile record and its restores, the
// leaderboard's rows, the score of a real battle, and the score kept while
// offline until the server acknowledges it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/game_services.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "tests/online/online_fixture.h"

namespace sky::test {
namespace {

// Plays whole sessions of the game against a backend whose answers are scripted to come at once,
// later, as a failure or never. The accounts and scores live in `server`, while the list of calls
// and the script belong to `backend`, so a test can replace the backend for a new session and
// still find the old account. A script has to be set before the boot or the call it is meant for,
// and time has to be advanced before the answer can be checked. What the player object holds is
// compared with what was committed to the preferences or stored on the server.
TEST(LoginGenerator, TurnsADeviceIdentifierIntoAnAccountName) {
    struct Case {
        const char* id;
        const char* name;
    };
    // From 8 characters on, the first 4 are dropped and at most 12 of the rest are kept, in
    // capitals: "testdevice0001" has 14, so 10 remain and nothing is padded. Shorter identifiers
    // lose nothing, and zeros are appended only up to a length of 4.
    const Case cases[] = {
        {"9774d56d682e549c", "D56D682E549C"},                  // an Android ID: its characters 5 to 16
        {"0123456789abcdef0123456789ABCDEF", "456789ABCDEF"},  // longer: 12 characters after the first 4
        {"abcdefgh", "EFGH"},                                  // 8: the 4 the rule needs at least
        {"testdevice0001", "DEVICE0001"},
        {"abcdefg", "ABCDEFG"},  // shorter than 8: the whole identifier
        {"ab", "AB00"},          // padded to the 4 characters a name needs
        {"", "0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Game_Services::LoginGenerator(c.id), c.name) << c.id;
}

TEST_F(OnlineTest, AFirstLaunchCreatesTheAccountStoresThePlayerAndEnablesTheLeaderboard) {
    // Holding the answer back makes the state between request and reply observable. It is scripted
    // ahead of the boot because the log-in starts by itself there.
    backend->Script("saveAccount", Answer::Later);
    Boot();
    EXPECT_FALSE(ControlUsable()) << "not before the log-in answered";
    EXPECT_TRUE(Visible(kOfflineCaption));
    backend->AnswerHeld();
    Advance(0.1);
    EXPECT_TRUE(services().connected);
    EXPECT_EQ(backend->CallCount("saveAccount"), 1);
    EXPECT_EQ(backend->CallCount("logIn"), 0);
    ASSERT_NE(server->Find(kName), nullptr);
    // The game is booted with default online settings, so the password the server received must
    // equal the default one.
    EXPECT_EQ(server->Find(kName)->record.accountPassword, OnlineSettings{}.accountPassword);
    EXPECT_EQ(Committed("player"), kName);
    EXPECT_EQ(services().player.plID, kName);
    // A new account has no profile to restore, so the nickname stays empty although the account
    // name is already set.
    EXPECT_EQ(services().player.plNick, "");
    EXPECT_TRUE(ControlUsable());
    EXPECT_FALSE(Visible(kOfflineCaption));
}

TEST_F(OnlineTest, ASecondInstallationOnTheSameDeviceLogsInAndGetsItsNicknameAndAvatarBack) {
    BootOnline();
    services().UpdateNick(nullptr, "Ace");
    Advance(0.1);
    services().UpdateAvatar(nullptr, 3);
    Advance(0.1);

    // A new data folder holds no saved player, but the server still knows the account. The same
    // device gives the same name, so the creation is refused as taken and the log-in follows with
    // that name.
    TempDir otherFolder;
    options.dataDir = otherFolder.path();
    LogCapture log;
    Relaunch();
    // The call list covers only the session after the relaunch: the calls of the first boot and of
    // the two profile changes are not in it.
    ASSERT_EQ(backend->Calls().size(), 2u);
    EXPECT_EQ(backend->Calls()[0].operation, "saveAccount");
    EXPECT_EQ(backend->Calls()[1].operation, "logIn");
    EXPECT_EQ(backend->Calls()[1].argument, kName);
    EXPECT_TRUE(services().connected);
    EXPECT_EQ(services().player.plNick, "Ace");
    EXPECT_EQ(services().player.avatarID, 3);
    EXPECT_EQ(Committed("player"), kName);
    EXPECT_TRUE(ControlUsable());
    EXPECT_TRUE(log.Contains("Login success: ID 1"));
}

TEST_F(OnlineTest, ASavedPlayerLogsInWithTheStoredName) {
    BootOnline();
    LogCapture log;
    Relaunch();
    // The folder is kept this time, so the stored name leads straight to the log-in and no
    // creation is tried.
    ASSERT_EQ(backend->Calls().size(), 1u);
    EXPECT_EQ(backend->Calls()[0].operation, "logIn");
    EXPECT_EQ(backend->Calls()[0].argument, kName);
    EXPECT_TRUE(services().connected);
    bool saidSo = false;
    // The lines are walked by hand because the level matters here as well as the text.
    for (const auto& line : log.Lines())
        if (line.text == "Have Saved Player" && line.level == LogLevel::Error) saidSo = true;
    EXPECT_TRUE(saidSo);
}

TEST_F(OnlineTest, AnyOtherFailureLeavesTheGameOfflineWithTheLeaderboardDisabledAndSayingWhy) {
    struct Case {
        const char* what;
        const char* operation;
        // Empty for the case in which the client is never ready: no operation is reached, so there
        // is nothing to script.
        std::optional<Answer> answer;
        // Asks for a successful session in the same folder first, since only a stored name makes
        // the next boot begin with "logIn".
        bool savedPlayer;
    };
    const Case cases[] = {
        {"the creation fails for another reason", "saveAccount", Answer::Fail, false},
        {"the log-in of a saved player is refused", "logIn", Answer::Fail, true},
        {"the creation never answers", "saveAccount", Answer::Never, false},
        {"the client never gets ready", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder; a player name stored by an earlier case would turn a
        // creation into a log-in.
        TempDir folder;
        options.dataDir = folder.path();
        if (c.savedPlayer) {
            backend = std::make_unique<ScriptedBackend>(server);
            BootOnline();
            ASSERT_TRUE(services().connected);
            Quit();
        }
        // The backend is replaced even after the preparing session, so the failure is scripted on
        // one that has no calls yet and the first session is not disturbed by it.
        backend = std::make_unique<ScriptedBackend>(server);
        if (c.answer) backend->Script(c.operation, *c.answer, "Server down");
        else backend->ready = false;
        BootOnline();
        EXPECT_FALSE(services().connected);
        EXPECT_FALSE(ControlUsable());
        EXPECT_TRUE(Visible(kOfflineCaption));
        EXPECT_EQ(TextAt(kOfflineCaption + std::string()), "Offline");
        Quit();
    }
}

TEST_F(OnlineTest, TheGameWaitsForTheClientHalfASecondAtATimeAndLogsInOnceItIsReady) {
    backend->ready = false;
    Launch();
    LogCapture log;
    Advance(2.1);
    // Counts the log line written once per poll, which makes the half-second rhythm visible from
    // outside.
    auto waits = [&] {
        int count = 0;
        for (const auto& line : log.Lines()) count += line.text == "W8" ? 1 : 0;
        return count;
    };
    // Polls fall due at 0.5, 1.0, 1.5 and 2.0 seconds; the extra 0.1 keeps the check away from the
    // edge of a step.
    EXPECT_EQ(waits(), 4);
    EXPECT_TRUE(backend->Calls().empty());
    Advance(30.0);
    EXPECT_EQ(waits(), 64) << "no forced attempt: only readiness ends the wait";
    EXPECT_TRUE(backend->Calls().empty());
    backend->ready = true;
    // Readiness is noticed only at the next poll, at most half a second away, so 0.6 seconds are
    // enough.
    Advance(0.6);
    EXPECT_EQ(backend->CallCount("saveAccount"), 1);
    EXPECT_TRUE(services().connected);
    Advance(2.0);
    EXPECT_EQ(backend->Calls().size(), 1u) << "one log-in";
    // The poll that finds the client ready writes its line too, hence 64 + 1. The 2 seconds just
    // passed would have added four more had the polling gone on.
    EXPECT_EQ(waits(), 65);
}

TEST_F(OnlineTest, TheTakenNameWhoseLogInFailsStaysOffline) {
    AddRival(kName, 5);
    // The rival holds this installation's own name, so the creation is refused; with another
    // password on the account the log-in that follows is refused as well.
    server->Find(kName)->record.accountPassword = "99999";
    BootOnline();
    EXPECT_EQ(backend->CallCount("logIn"), 1);
    EXPECT_FALSE(services().connected);
    EXPECT_EQ(Committed("player"), kName) << "written after every answer that reached the backend";
}

TEST_F(OnlineTest, ANicknameChangeOfflineSendsNothingAndCallsNoCallback) {
    backend->ready = false;
    BootOnline();
    LogCapture log;
    // `avatarCalls` serves both callbacks that take a bool, the avatar's and the one of the plain
    // profile store.
    int nickCalls = 0, avatarCalls = 0;
    services().UpdateNick([&](const std::string&) { ++nickCalls; }, "Ace");
    services().UpdateAvatar([&](bool) { ++avatarCalls; }, 2);
    services().UpdatePlayerData([&](bool) { ++avatarCalls; });
    Advance(0.5);
    EXPECT_EQ(nickCalls, 0);
    EXPECT_EQ(avatarCalls, 0);
    EXPECT_TRUE(backend->Calls().empty());
    // The new nickname is not even taken over locally: the connection is checked before the
    // change, so there is nothing to restore.
    EXPECT_EQ(services().player.plNick, "");
    bool saidSo = false;
    for (const auto& line : log.Lines())
        if (line.text == "Not Connected" && line.level == LogLevel::Error) saidSo = true;
    EXPECT_TRUE(saidSo);
}

TEST_F(OnlineTest, AProfileStoreThatFailsRestoresTheNicknameAndTheAvatar) {
    BootOnline();
    services().UpdateNick(nullptr, "Ace");
    services().UpdateAvatar(nullptr, 2);
    // Both stores succeed here, which fixes "Ace" and 2 as the values that the later failures must
    // fall back to.
    Advance(0.1);
    backend->Script("saveAccount", Answer::Fail);
    std::vector<std::string> nicks;
    std::vector<bool> avatarResults;
    LogCapture log;
    services().UpdateNick([&](const std::string& nick) { nicks.push_back(nick); }, "Bogey");
    EXPECT_EQ(services().player.plNick, "Bogey") << "in effect while the store runs";
    // The nickname's failure is settled before the avatar changes, so each restore is seen
    // separately.
    Advance(0.1);
    services().UpdateAvatar([&](bool ok) { avatarResults.push_back(ok); }, 5);
    Advance(0.1);
    // The nickname callback receives the name in effect after the store, here the restored "Ace"
    // and not the refused "Bogey"; the avatar callback receives only success or failure.
    EXPECT_EQ(nicks, (std::vector<std::string>{"Ace"}));
    EXPECT_EQ(avatarResults, (std::vector<bool>{false}));
    EXPECT_EQ(services().player.plNick, "Ace");
    EXPECT_EQ(services().player.avatarID, 2);
    EXPECT_TRUE(log.Contains("Update Data False"));

    // The same nickname is sent again to show that a failed store does not block a later one.
    backend->Script("saveAccount", Answer::Now);
    services().UpdateNick([&](const std::string& nick) { nicks.push_back(nick); }, "Bogey");
    Advance(0.1);
    EXPECT_EQ(nicks.back(), "Bogey");
    EXPECT_TRUE(log.Contains("Update Data True"));
}

TEST_F(OnlineTest, TheProfileIsStoredAsItsSevenFieldsInOrderWithoutTheAccountName) {
    BootOnline();
    // The quotation marks inside the nickname have to come out escaped, or the stored text would
    // no longer be valid JSON.
    services().UpdateNick(nullptr, "Ace \"7\"");
    Advance(0.1);
    services().UpdateAvatar(nullptr, 4);
    Advance(0.1);
    // The text is compared as a whole, so the order of the fields and the absence of spaces count.
    // "plID" is stored empty although the player object holds the account name.
    EXPECT_EQ(StoredProfile(kName),
              R"({"id":0,"playerLvl":0,"plID":"","plNick":"Ace \"7\"","avatarID":4,"rank":0,"kill":0})");
}

TEST_F(OnlineTest, AStoredProfileWithoutANicknameGivesItsIdAndABrokenOneChangesNothing) {
    struct Case {
        const char* stored;
        const char* nick;
        int avatar;
    };
    // A missing "plNick" falls back to "plID", but one that is present and empty stays empty. A
    // field of the wrong type discards the whole record: with the avatar "x", the valid nickname
    // "Ace" is not taken either.
    const Case cases[] = {
        {R"({"plID":"Old","avatarID":6})", "Old", 6},  {R"({"plID":"Old","plNick":"","avatarID":1})", "", 1},
        {R"({"plNick":"Ace","avatarID":"x"})", "", 0}, {"not json", "", 0},
        {R"({"plNick":[[[[[[[]]]]]]]})", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir folder;
        options.dataDir = folder.path();
        // Every case adds an account under the same name, so the one from the case before has to
        // go first.
        server->accounts.clear();
        AddRival(kName, -1, c.stored);
        backend = std::make_unique<ScriptedBackend>(server);
        BootOnline();
        // An unreadable profile costs only the profile; the log-in still counts as successful.
        EXPECT_TRUE(services().connected);
        EXPECT_EQ(services().player.plNick, c.nick);
        EXPECT_EQ(services().player.avatarID, c.avatar);
        Quit();
    }
}

TEST_F(OnlineTest, TheTopPageBecomesRowsWithTheNicknameOrTheAccountsPublicName) {
    AddRival("RIVALONE", 30, R"({"id":0,"playerLvl":7,"plID":"","plNick":"Red Baron","avatarID":2,"rank":0,"kill":0})");
    AddRival("RIVALTWO", 20);
    BootOnline();
    services().PostScore(12);
    // The score has to be on the server before the page is fetched, or the third row would be
    // missing.
    Advance(0.1);
    std::vector<Game_Services::PlayerInfo> rows;
    services().LoadLB([&](const std::vector<Game_Services::PlayerInfo>& got) { rows = got; });
    Advance(0.1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].plID, "Red Baron");
    EXPECT_EQ(rows[0].playerLvl, 7);
    EXPECT_EQ(rows[0].avatarID, 2);
    EXPECT_EQ(rows[1].plID, ScriptedServer::Alias(2)) << "no nickname: the name the server shows";
    EXPECT_EQ(rows[2].plID, ScriptedServer::Alias(3)) << "rows never carry an account's name";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)].rank, i + 1);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[2].id, 3);
    EXPECT_EQ(rows[0].kill, 30);
    EXPECT_EQ(rows[2].kill, 12);
    const ScriptedBackend::Call& call = backend->Calls().back();
    EXPECT_EQ(call.operation, "fetchTopScores");

    // Values no real answer gives, so a callback that never ran would show in the checks below.
    int place = -1;
    float score = -1.0f;
    services().LoadPlayerPlace([&](int p, float s) {
        place = p;
        score = s;
    });
    Advance(0.1);
    EXPECT_EQ(place, 3);
    EXPECT_EQ(score, 12.0f);
}

TEST_F(OnlineTest, TheResultsOfARealBattlePostItsKills) {
    StartBattle();
    Advance(1.0);
    ASSERT_TRUE(services().connected);
    // The kill count is a float and is posted as a whole number, cut and not rounded: 6.7 becomes
    // "6".
    player().enemyKilledCount = 6.7f;
    Json destroyed = false;
    // The damage call returns true once the plane is destroyed, which ends the loop. The limit of
    // 1000 keeps the test from running forever if that never happens.
    for (int shot = 0; shot < 1000 && destroyed != true; ++shot) {
        std::string error;
        ASSERT_TRUE(world().operations().Call("PlayerFly_Controller.GetDmg", {"100"}, destroyed, error)) << error;
    }
    ASSERT_EQ(game().Screen(), "results");
    LogCapture log;
    Advance(0.1);
    ASSERT_EQ(backend->CallCount("submitScore"), 1);
    EXPECT_EQ(backend->Calls().back().argument, "6");
    EXPECT_EQ(server->Find(kName)->best, 6);
    EXPECT_TRUE(log.Contains("Success"));
    EXPECT_FALSE(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey));
}

TEST_F(OnlineTest, AScoreOfAnOfflineBattleIsKeptAndPostedOnceAfterTheNextLogIn) {
    backend->ready = false;
    BootOnline();
    // The larger score comes first, so keeping simply the latest one would leave 4 and fail the
    // check.
    services().PostScore(9);
    services().PostScore(4);
    EXPECT_EQ(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey), std::optional<int>(9))
        << "the best of the unsent ones, committed";
    EXPECT_TRUE(backend->Calls().empty());

    // The relaunch uses the same folder and a client that is ready, so the kept score goes out
    // right after the log-in with no further call from the test.
    Relaunch();
    ASSERT_TRUE(services().connected);
    EXPECT_EQ(backend->CallCount("submitScore"), 1);
    EXPECT_EQ(backend->Calls().back().argument, "9");
    EXPECT_EQ(server->Find(kName)->best, 9);
    EXPECT_FALSE(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey)) << "cleared once acknowledged";
    Advance(1.0);
    EXPECT_EQ(backend->CallCount("submitScore"), 1) << "posted once";
}

TEST_F(OnlineTest, AFailedPostKeepsTheScoreUntilALaterPostSucceeds) {
    BootOnline();
    backend->Script("submitScore", Answer::Fail);
    services().PostScore(7);
    Advance(0.1);
    EXPECT_EQ(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey), std::optional<int>(7));

    // A post that is acknowledged but lower than the kept one sends the kept one after it.
    backend->Script("submitScore", Answer::Now);
    services().PostScore(3);
    Advance(0.2);
    // Three submissions in all: 7 failed, 3 was accepted, then 7 went out again and was accepted.
    ASSERT_EQ(backend->CallCount("submitScore"), 3);
    EXPECT_EQ(backend->Calls().back().argument, "7");
    EXPECT_EQ(server->Find(kName)->best, 7);
    EXPECT_FALSE(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey));
}

TEST_F(OnlineTest, AKeptScoreWhoseAnswerIsStillOutStaysUntilTheServerAcknowledgesIt) {
    backend->ready = false;
    BootOnline();
    services().PostScore(5);
    Quit();
    backend = std::make_unique<ScriptedBackend>(server);
    // The kept score is sent during the boot, so its answer must be held back before that.
    backend->Script("submitScore", Answer::Later);
    BootOnline();
    ASSERT_EQ(backend->CallCount("submitScore"), 1);
    // If the key were cleared on sending, quitting at this moment would lose the score.
    EXPECT_TRUE(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey)) << "no answer yet";
    backend->AnswerHeld();
    Advance(0.1);
    EXPECT_FALSE(game().prefs().CommittedInt(Game_Services::kUnsentScoreKey));
}

TEST_F(OnlineTest, TheGroupOperationsLogTheirResults) {
    BootOnline();
    LogCapture log;
    services().CreateGroup();
    Advance(0.1);
    services().JoinGroup();
    Advance(0.1);
    services().DisplayGroup();
    Advance(0.1);
    EXPECT_TRUE(log.Contains("Group saved: True"));
    // The text after "Error: " is empty on success, so the expected line ends with a space.
    EXPECT_TRUE(log.Contains("Group joined: True Error: "));
    EXPECT_TRUE(log.Contains("Group Name: Test Group"));
}

}  // namespace
}  // namespace sky::test
