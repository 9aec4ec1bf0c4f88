/*
 * Plays the online backend in memory: accounts, scores and groups live in a ScriptedServer, while
 * the logged-in account belongs to the ScriptedBackend. Every operation goes through Dispatch,
 * which records the call and picks its answer from the script for that operation. Answers reach
 * the game through the current world's main thread queue. The model is read and changed when a
 * success answer runs, not when the request is made, so a held request sees whatever happened in
 * between.
 */
#include "tests/common/scripted_backend.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/main_thread_queue.h"
#include "platform/world.h"

namespace sky::test {

// Gives a pointer into the stored accounts, so changes through it change the server, or null when
// no name matches.
ScriptedServer::Account* ScriptedServer::Find(const std::string& name) {
    for (Account& account : accounts)
        if (account.record.accountName == name) return &account;
    return nullptr;
}

ScriptedServer::Account* ScriptedServer::Find(std::int64_t id) {
    for (Account& account : accounts)
        if (account.record.accountId == id) return &account;
    return nullptr;
}

// Accounts with a negative best have no score and are left out; a best of 0 ranks. Equal scores go
// to whoever reached them first: 50 at order 3, 80 at order 5 and 50 at order 1 rank as 80, then
// the 50 of order 1, then the 50 of order 3.
std::vector<const ScriptedServer::Account*> ScriptedServer::Ranked() const {
    std::vector<const Account*> ranked;
    for (const Account& account : accounts)
        if (account.best >= 0) ranked.push_back(&account);
    std::stable_sort(ranked.begin(), ranked.end(), [](const Account* a, const Account* b) {
        if (a->best != b->best) return a->best > b->best;
        return a->reachedOrder < b->reachedOrder;
    });
    return ranked;
}

ScriptedBackend::ScriptedBackend(std::shared_ptr<ScriptedServer> server) : model(std::move(server)) {
    BackendClient::SetInstance(this);
}

// Lowering the flag makes answers still waiting in a world's queue drop themselves instead of
// using a destroyed backend. The instance is cleared only if no other client has replaced this
// one.
ScriptedBackend::~ScriptedBackend() {
    *alive = false;
    if (BackendClient::Instance() == this) BackendClient::SetInstance(nullptr);
}

// Holds for every later call of the operation until it is scripted again; requests already made
// keep the answer they were given.
void ScriptedBackend::Script(const std::string& operation, Answer answer, std::string failText) {
    scripts[operation] = Script_{answer, std::move(failText)};
}

int ScriptedBackend::CallCount(const std::string& operation) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& call) { return call.operation == operation; }));
}

// Queues an answer for the main thread. Without a current world there is no queue, and the answer
// is dropped.
void ScriptedBackend::Post(std::function<void()> answer) {
    World* world = World::Current();
    if (!world) return;
    // The queue may outlive this backend, so the task checks the flag before it touches any
    // member. The weak pointer also covers the flag itself being gone.
    std::weak_ptr<bool> living = alive;
    world->mainThread().Post([this, living, answer = std::move(answer)] {
        auto flag = living.lock();
        if (!flag || !*flag) return;
        // Lowered first, so a callback that looks at the count no longer finds its own request in
        // it.
        --inFlight;
        answer();
    });
}

// Releases held requests in the order they were made and returns how many. They go out as
// successes even if the operation has since been scripted to fail, and they still pass through the
// queue.
int ScriptedBackend::AnswerHeld() {
    int count = 0;
    while (!held.empty()) {
        auto answer = std::move(held.front());
        held.pop_front();
        Post(std::move(answer));
        ++count;
    }
    return count;
}

// The call is recorded and counted as in flight whatever its answer will be. An operation without
// a script gets a default Script_.
void ScriptedBackend::Dispatch(const std::string& operation, const std::string& argument, std::function<void()> succeed,
                               std::function<void(const std::string&)> fail) {
    calls.push_back(Call{operation, argument});
    ++inFlight;
    const Script_ script = scripts.count(operation) ? scripts[operation] : Script_{};
    switch (script.answer) {
        case Answer::Now: Post(std::move(succeed)); break;
        case Answer::Later: held.push_back(std::move(succeed)); break;
        case Answer::Fail: Post([fail = std::move(fail), text = script.failText] { fail(text); }); break;
        // The request stays counted in inFlight, as one the server never answers.
        case Answer::Never: break;
    }
}

// The copy never carries the password. The real name survives only for the logged-in account when
// the caller asks for it: with account 3 logged in and ownNameShown set, account 3 keeps its name
// and account 4 gets its alias.
BackendAccount ScriptedBackend::Public(const ScriptedServer::Account& account, bool ownNameShown) const {
    BackendAccount shown = account.record;
    shown.accountPassword.clear();
    const bool own = current && current->accountId == account.record.accountId;
    if (!(own && ownNameShown)) shown.accountName = ScriptedServer::Alias(account.record.accountId);
    return shown;
}

ScoreEntry ScriptedBackend::EntryOf(const ScriptedServer::Account& account, int place) const {
    ScoreEntry entry;
    entry.place = place;
    entry.accountId = std::to_string(account.record.accountId);
    entry.points = account.best;
    entry.account = Public(account);
    return entry;
}

// Id 0 registers a new account and logs it in; any other id updates the logged-in one. The account
// is captured by value because the answer may run long after the caller's object is gone.
void ScriptedBackend::saveAccount(const BackendAccount& account, ResultCallback done) {
    Dispatch(
        "saveAccount", account.accountName,
        [this, account, done] {
            if (account.accountId == 0) {
                if (model->Find(account.accountName)) {
                    done(false, "This username has already been taken");
                    return;
                }
                ScriptedServer::Account created;
                created.record = account;
                // Ids start at 1, which keeps 0 free to mean a new account. They stay unique only
                // while accounts are never removed from the list.
                created.record.accountId = static_cast<std::int64_t>(model->accounts.size()) + 1;
                model->accounts.push_back(created);
                // The session holds its own copy, so clearing its password leaves the stored one
                // intact for logIn.
                current = std::make_unique<BackendAccount>(model->accounts.back().record);
                current->accountPassword.clear();
                done(true, "");
                return;
            }
            // The id must be that of the logged-in account, so one player cannot save over
            // another.
            ScriptedServer::Account* stored = current ? model->Find(current->accountId) : nullptr;
            if (!stored || stored->record.accountId != account.accountId) {
                done(false, "Not logged in");
                return;
            }
            // Only the profile data is taken over, in the server's record and the session's copy
            // alike; a changed name or password is ignored.
            stored->record.profileData = account.profileData;
            current->profileData = account.profileData;
            done(true, "");
        },
        [done](const std::string& text) { done(false, text); });
}

void ScriptedBackend::logIn(const std::string& name, const std::string& password, ResultCallback done) {
    Dispatch(
        "logIn", name,
        [this, name, password, done] {
            ScriptedServer::Account* account = model->Find(name);
            // An unknown name and a wrong password get the same text, and a failed login leaves
            // the current session as it was.
            if (!account || account->record.accountPassword != password) {
                done(false, "Wrong name or password");
                return;
            }
            current = std::make_unique<BackendAccount>(account->record);
            current->accountPassword.clear();
            done(true, "");
        },
        [done](const std::string& text) { done(false, text); });
}

void ScriptedBackend::submitScore(const std::string& score, const std::string& leaderboardId, SuccessCallback done) {
    Dispatch(
        "submitScore", score,
        [this, score, leaderboardId, done] {
            ScriptedServer::Account* account = current ? model->Find(current->accountId) : nullptr;
            // The whole text must be a number of 0 or more: "120" passes, "120x" stops parsing
            // before its end, "" fails to parse and "-5" is negative.
            std::int64_t value = -1;
            auto [end, ec] = std::from_chars(score.data(), score.data() + score.size(), value);
            if (!account || leaderboardId != "_varnok" || ec != std::errc() || end != score.data() + score.size() ||
                value < 0) {
                done(false);
                return;
            }
            // A score that does not beat the best still succeeds but changes nothing, so repeating
            // a best keeps its earlier place among ties.
            if (value > account->best) {
                account->best = value;
                account->reachedOrder = ++model->clock;
            }
            done(true);
        },
        [done](const std::string&) { done(false); });
}

void ScriptedBackend::fetchTopScores(const std::string& /*leaderboardId*/, ScoreScope /*scope*/, int page, int perPage,
                                     EntriesCallback done) {
    Dispatch(
        "fetchTopScores", "",
        [this, page, perPage, done] {
            std::vector<ScoreEntry> entries;
            const auto ranked = model->Ranked();
            // Pages count from 1, and anything lower reads as the first. Page 2 at 10 a page
            // starts at index 10 and gives places 11 to 20; a page past the end is empty.
            const int from = std::max(page - 1, 0) * perPage;
            for (int i = from; i < static_cast<int>(ranked.size()) && i < from + perPage; ++i)
                entries.push_back(EntryOf(*ranked[static_cast<size_t>(i)], i + 1));
            // A scripted failure also gives an empty list, so the caller cannot tell the two
            // apart.
            done(entries);
        },
        [done](const std::string&) { done({}); });
}

void ScriptedBackend::fetchAccountScore(const std::string& /*leaderboardId*/, const BackendAccount& account,
                                        ScoreInterval /*interval*/, int /*limit*/, EntryCallback done) {
    // The answer needs just the id, so the caller's account is not kept.
    const std::int64_t id = account.accountId;
    Dispatch(
        "fetchAccountScore", std::to_string(id),
        [this, id, done] {
            const auto ranked = model->Ranked();
            for (size_t i = 0; i < ranked.size(); ++i)
                if (ranked[i]->record.accountId == id) {
                    const ScoreEntry entry = EntryOf(*ranked[i], static_cast<int>(i) + 1);
                    // The page assumes ten entries each: index 9 is place 10 on page 1, index 10
                    // is place 11 on page 2. The entry is a local, so the pointer is good only
                    // during the callback.
                    done(&entry, static_cast<int>(i / 10) + 1, "");
                    return;
                }
            // An account without a score is no error: the entry is null and the text empty, while
            // a scripted failure carries its text.
            done(nullptr, 0, "");
        },
        [done](const std::string& text) { done(nullptr, 0, text); });
}

void ScriptedBackend::fetchAccount(std::int64_t accountId, AccountCallback done) {
    Dispatch(
        "fetchAccount", std::to_string(accountId),
        [this, accountId, done] {
            ScriptedServer::Account* account = model->Find(accountId);
            if (!account) {
                done(nullptr);
                return;
            }
            // A player sees their own real name here, others only by alias. The callback gets a
            // pointer to this local copy and must not keep it.
            const BackendAccount shown = Public(*account, /*ownNameShown=*/true);
            done(&shown);
        },
        [done](const std::string&) { done(nullptr); });
}

void ScriptedBackend::saveGroup(const BackendGroup& group, ResultCallback done) {
    Dispatch(
        "saveGroup", group.groupName,
        [this, group, done] {
            if (model->groups.count(group.groupName)) {
                done(false, "A group of that name exists");
                return;
            }
            // Creates the group even when no members follow. Only member ids are stored; names are
            // looked up when memberships are fetched.
            auto& members = model->groups[group.groupName];
            for (const BackendAccount& member : group.members) members.push_back(member.accountId);
            done(true, "");
        },
        [done](const std::string& text) { done(false, text); });
}

void ScriptedBackend::joinGroup(const BackendGroup& group, ResultCallback done) {
    Dispatch(
        "joinGroup", group.groupName,
        [this, group, done] {
            auto found = model->groups.find(group.groupName);
            // A missing group and a logged-out player give the same text. Who joins is decided by
            // the session, not by the members in the request.
            if (found == model->groups.end() || !current) {
                done(false, "No such group");
                return;
            }
            found->second.push_back(current->accountId);
            done(true, "");
        },
        [done](const std::string& text) { done(false, text); });
}

void ScriptedBackend::fetchMemberships(std::int64_t accountId, GroupsCallback done) {
    Dispatch(
        "fetchMemberships", std::to_string(accountId),
        [this, accountId, done] {
            std::vector<BackendGroup> groups;
            for (const auto& [name, members] : model->groups) {
                if (std::find(members.begin(), members.end(), accountId) == members.end()) continue;
                BackendGroup group;
                group.groupName = name;
                // Every member is listed, including the account asked about; ids the server has no
                // account for are skipped.
                for (std::int64_t id : members)
                    if (ScriptedServer::Account* member = model->Find(id)) group.members.push_back(Public(*member));
                groups.push_back(std::move(group));
            }
            done(groups, "");
        },
        [done](const std::string& text) { done({}, text); });
}

}  // namespace sky::test
