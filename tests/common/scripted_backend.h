// A BackendClient for tests, whose every operation records its call and
// answers when the test says: at once, later (held until the test lets it
// go), with a failure and its text, or never. Answers go through the running
// world's main-thread queue like the real client's, so a callback runs at
// the start of the next frame.
//
// Behind it a tiny server model (ScriptedServer): accounts by name with
// password and profile data, each account's best score (ties: the earlier
// first) and groups. Two doubles on one server are two installations. As on
// the real server, an account's name shows only in its own log-in, creation
// and account look-up; leaderboard rows, group members and other accounts
// carry a public alias ("Pilot-" and the account id) instead.
//
// Installs itself as BackendClient::Instance() while it lives.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend_client.h"

namespace sky::test {

struct ScriptedServer {
    struct Account {
        BackendAccount record;          // the real name; password as given
        std::int64_t best = -1;         // -1: no score yet
        std::int64_t reachedOrder = 0;  // when the best was reached, for ties
    };
    std::vector<Account> accounts;
    std::map<std::string, std::vector<std::int64_t>> groups;  // name → member ids
    std::int64_t clock = 0;

    Account* Find(const std::string& name);
    Account* Find(std::int64_t id);
    // Best first; equal scores by the time they were reached.
    std::vector<const Account*> Ranked() const;
    static std::string Alias(std::int64_t id) { return "Pilot-" + std::to_string(id); }
};

class ScriptedBackend : public BackendClient {
public:
    enum class Answer { Now, Later, Fail, Never };

    struct Call {
        std::string operation;  // "saveAccount", "logIn", "submitScore", ...
        std::string argument;   // the name, the score, the group; "" for the others
    };

    explicit ScriptedBackend(std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>());
    ~ScriptedBackend() override;

    // How an operation answers from now on (every operation: Now). A Fail
    // answers with `failText` ("" for the ones without an error text).
    void Script(const std::string& operation, Answer answer, std::string failText = "Scripted failure");
    // Answers held by Later, in the order they were made: each is posted to
    // the main-thread queue now. Answered: how many.
    int AnswerHeld();
    int HeldCount() const { return static_cast<int>(held.size()); }

    bool ready = true;
    const std::vector<Call>& Calls() const { return calls; }
    int CallCount(const std::string& operation) const;
    ScriptedServer& server() { return *model; }
    // The account this client logged in to, forgotten (a new launch).
    void LogOut() { current.reset(); }

    bool isReady() const override { return ready; }
    const BackendAccount* currentAccount() const override { return current.get(); }
    void saveAccount(const BackendAccount& account, ResultCallback done) override;
    void logIn(const std::string& name, const std::string& password, ResultCallback done) override;
    void submitScore(const std::string& score, const std::string& leaderboardId, SuccessCallback done) override;
    void fetchTopScores(const std::string& leaderboardId, ScoreScope scope, int page, int perPage,
                        EntriesCallback done) override;
    void fetchAccountScore(const std::string& leaderboardId, const BackendAccount& account, ScoreInterval interval,
                           int limit, EntryCallback done) override;
    void fetchAccount(std::int64_t accountId, AccountCallback done) override;
    void saveGroup(const BackendGroup& group, ResultCallback done) override;
    void joinGroup(const BackendGroup& group, ResultCallback done) override;
    void fetchMemberships(std::int64_t accountId, GroupsCallback done) override;
    int RequestsInFlight() const override { return inFlight; }

private:
    struct Script_ {
        Answer answer = Answer::Now;
        std::string failText;
    };
    // Runs `succeed` (or `fail` with the text) on the main loop as the
    // operation's script says; both touch the model only when they run.
    void Dispatch(const std::string& operation, const std::string& argument, std::function<void()> succeed,
                  std::function<void(const std::string&)> fail);
    void Post(std::function<void()> answer);
    ScoreEntry EntryOf(const ScriptedServer::Account& account, int place) const;
    // The account as a reply shows it: the name only to its own account
    // where `ownNameShown`, else the alias.
    BackendAccount Public(const ScriptedServer::Account& account, bool ownNameShown = false) const;

    std::shared_ptr<ScriptedServer> model;
    std::unique_ptr<BackendAccount> current;
    std::map<std::string, Script_> scripts;
    std::vector<Call> calls;
    std::deque<std::function<void()>> held;
    int inFlight = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace sky::test
