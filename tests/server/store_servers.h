// Servers with the sandbox store for tests. A PostgreSQL server has no data
// folder of its own, so each is given a key file of its own here; a SQLite
// one makes its key beside its database.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/temp_dir.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {

class StoreServers {
public:
    explicit StoreServers(ServerDatabase database) : database(database) {}

    // A server of the test's database with `extra` options, listening.
    std::unique_ptr<ServerProcess> Serve(std::vector<std::string> extra = {}) {
        if (database == ServerDatabase::Postgres) {
            extra.push_back("--store-key");
            extra.push_back((keyDir.path() / ("store" + std::to_string(++servers) + ".key")).string());
        }
        auto server = std::make_unique<ServerProcess>(database, std::move(extra));
        EXPECT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
        return server;
    }

    // The key the server's receipts verify with, as its route serves it;
    // empty when it serves none.
    static std::string PublicKey(const ServerProcess& server) {
        const auto reply = Fetch(server.Port(), "GET", "/api/v1/store/public-key");
        return reply && reply->status == 200 ? reply->JsonBody()["publicKey"].get<std::string>() : "";
    }

private:
    ServerDatabase database;
    TempDir keyDir{"skyturret-store-servers"};
    int servers = 0;
};

}  // namespace sky::test
