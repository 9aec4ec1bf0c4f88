// BackendApi on a real database of each kind, with a stepped clock and
// Argon2 at its lowest cost so a test creates accounts quickly.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <memory>
#include <string>

#include "server/backend_api.h"
#include "tests/common/temp_dir.h"
#include "tests/server/test_databases.h"

namespace sky::test {

// Gives each test a BackendApi over a database in its own temporary directory, once per
// TestDatabase parameter. Open() builds database, shared state and api in that order, and a test
// calls it again to apply changed settings or to act out a restart. Create() returns an account
// whose caller is ready for Submit() and the other calls.
inline server::ApiSettings LowCostSettings() {
    server::ApiSettings settings;
    settings.argonOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    settings.argonMemLimitBytes = crypto_pwhash_MEMLIMIT_MIN;
    return settings;
}

// A logged-in account as a test holds it.
struct TestAccount {
    // Stays 0, with an empty token, when Create() fails.
    std::int64_t id = 0;
    std::string name;
    std::string token;
    server::Caller caller;
};

class ApiFixture : public ::testing::TestWithParam<TestDatabase> {
protected:
    static constexpr std::int64_t kStartSec = 1798000000;  // 2026-12-23
    static constexpr const char* kPassword = "54321";

    void SetUp() override {
        SKY_SKIP_WHEN_UNAVAILABLE(GetParam());
        Open();
    }

    // Opens (or reopens) the test's database and the operations over it.
    void Open() {
        // Torn down in reverse order of building, because api and shared are made from the
        // database. The directory stays the same, so reopening finds the stored data.
        api.reset();
        shared.reset();
        database.reset();
        database = GetParam().open(dir.path().string());
        // The lambda reads nowSec at each call, so a test moves time by changing the member,
        // without reopening.
        shared = server::MakeShared(*database, settings, [this] { return nowSec; });
        api = std::make_unique<server::BackendApi>(shared, database->Connect());
    }

    server::Caller Anonymous(const std::string& address = "127.0.0.1") const {
        server::Caller caller;
        caller.address = address;
        return caller;
    }

    // The caller of a request carrying `token`, as the authentication stage
    // makes it.
    server::Caller WithToken(const std::string& token, const std::string& address = "127.0.0.1") {
        server::Caller caller = Anonymous(address);
        // Authenticate() also fills tokenHash; for a bad token the account stays empty.
        caller.account = api->Authenticate(token, caller.tokenHash);
        return caller;
    }

    TestAccount Create(const std::string& name, const server::Json& profile = server::Json::object(),
                       const std::string& address = "127.0.0.1") {
        server::ApiResult result =
            api->CreateAccount(Anonymous(address), {{"name", name}, {"password", kPassword}, {"profileData", profile}});
        // EXPECT, since ASSERT needs a function returning void; hence the early return below.
        EXPECT_EQ(result.status, 201) << result.body.dump();
        TestAccount account;
        account.name = name;
        if (result.status != 201) return account;
        account.id = std::stoll(result.body["account"]["accountId"].get<std::string>());
        account.token = result.body["token"].get<std::string>();
        account.caller = WithToken(account.token, address);
        return account;
    }

    server::ApiResult Submit(const TestAccount& account, std::int64_t points, const std::string& board = "_varnok") {
        // Scores travel as decimal strings; a JSON number is refused.
        return api->SubmitScore(account.caller, board, {{"score", std::to_string(points)}});
    }

    // Declared first and so destroyed last, after the database inside it.
    TempDir dir{"skyturret-server-test"};
    server::ApiSettings settings = LowCostSettings();
    std::int64_t nowSec = kStartSec;
    std::unique_ptr<server::Database> database;
    std::shared_ptr<server::ApiShared> shared;
    std::unique_ptr<server::BackendApi> api;
};

inline std::string DatabaseName(const ::testing::TestParamInfo<TestDatabase>& info) { return info.param.name; }

}  // namespace sky::test
