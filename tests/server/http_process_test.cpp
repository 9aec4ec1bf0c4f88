// The server program as a process: its command line and exit codes, its
// listening line, and a clean stop on SIGTERM or SIGINT that finishes the
// requests in flight.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

ProgramResult RunServer(std::vector<std::string> args) {
    for (std::string& arg : FastServerArgs()) args.push_back(std::move(arg));
    return RunProgram(SKYTURRET_SERVER_BINARY, args);
}

TEST(ServerProgram, HelpAndAWrongCommandLineExitWithTheirCodes) {
    const ProgramResult help = RunProgram(SKYTURRET_SERVER_BINARY, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--db", "--postgres", "--port", "--threads", "--address"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const std::vector<std::string> wrong[] = {
        {"--bogus"},
        {},
        {"--db", "a.sqlite", "--postgres", "postgresql:///sky"},
        {"--db", "a.sqlite", "--port", "99999"},
        {"--db", "a.sqlite", "--address", "not-an-address"},
    };
    for (const auto& args : wrong) {
        const ProgramResult result = RunProgram(SKYTURRET_SERVER_BINARY, args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

TEST(ServerProgram, ADatabaseThatCannotBeOpenedExits3WithoutItsPassword) {
    TempDir dir;
    const ProgramResult sqlite = RunServer({"--db", (dir / "missing-folder/server.sqlite").string(), "--port", "0"});
    EXPECT_EQ(sqlite.exitCode, 3) << sqlite.err;
    EXPECT_NE(sqlite.err.find("cannot open the database"), std::string::npos) << sqlite.err;
    EXPECT_TRUE(sqlite.out.empty());

    // Port 1 on loopback: nothing listens there.
    const ProgramResult postgres =
        RunServer({"--postgres", "postgresql://sky:s3cretpassw0rd@127.0.0.1:1/sky?connect_timeout=5", "--port", "0"});
    EXPECT_EQ(postgres.exitCode, 3) << postgres.err;
    EXPECT_NE(postgres.err.find("cannot open the database"), std::string::npos) << postgres.err;
    EXPECT_EQ(postgres.err.find("s3cretpassw0rd"), std::string::npos) << postgres.err;
}

TEST(ServerProgram, APortInUseExits4) {
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TempDir dir;
    const ProgramResult result =
        RunServer({"--db", (dir / "server.sqlite").string(), "--port", std::to_string(ntohs(address.sin_port))});
    close(taken);
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("cannot listen"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

TEST(ServerProgram, PrintsOneListeningLineWithThePortItPicked) {
    ServerProcess server;
    ASSERT_TRUE(server.Listening()) << server.FirstLine() << server.Err();
    EXPECT_EQ(server.FirstLine(), "listening on 127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_NE(server.Port(), 0);
    EXPECT_EQ(server.Terminate(), 0);
}

class ServerStop : public ::testing::TestWithParam<ServerDatabase> {};

// A score post whose header has arrived when the signal comes is answered
// in full, the score is kept, idle connections are closed, and the server
// exits 0.
TEST_P(ServerStop, SigtermFinishesTheRequestInFlightAndExits0) {
    SKIP_WITHOUT_SERVER_DATABASE(GetParam());
    // A stop bound far beyond the waits below: whatever closes, closes
    // because the stop closed it, not because the bound ran out.
    ServerProcess server(GetParam(), {"--stop-timeout-ms", "600000"});
    ASSERT_TRUE(server.Listening()) << server.Err();
    const HttpAccount account = CreateHttpAccount(server.Port());
    ASSERT_FALSE(account.token.empty());
    const std::string board = "/api/v1/leaderboards/" + UniqueName("b");

    HttpConnection idle(server.Port());
    ASSERT_TRUE(idle.Send(RequestBytes("GET", "/VarnokServer/Time.php")));
    ASSERT_TRUE(idle.Read());

    HttpConnection inFlight(server.Port());
    const std::string body = R"({"score": "42"})";
    ASSERT_TRUE(inFlight.Send("POST " + board + "/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              account.token + "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nExpect: 100-continue\r\n\r\n"));
    const auto proceed = inFlight.Read();  // the server has the header
    ASSERT_TRUE(proceed);
    ASSERT_EQ(proceed->status, 100);

    server.Signal(SIGTERM);
    // The count may include the idle connection if its reply's write had
    // not yet been seen through when the signal came.
    ASSERT_TRUE(server.WaitForErr(" requests in flight")) << server.Err();
    EXPECT_TRUE(idle.ClosedByServer());
    ASSERT_TRUE(inFlight.Send(body));
    const auto reply = inFlight.Read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->JsonBody(), Json({{"best", 42}, {"place", 1}}));
    EXPECT_FALSE(reply->keepAlive);
    EXPECT_EQ(server.Terminate(), 0) << server.Err();

    // The same database again: the acknowledged score is there, and the
    // token still holds.
    ServerProcess again(GetParam(), {}, server.Database());
    ASSERT_TRUE(again.Listening()) << again.Err();
    const auto mine = Fetch(again.Port(), "GET", board + "/me", "", account.token);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->JsonBody()["entry"]["points"], 42) << mine->body;
    again.Signal(SIGINT);
    EXPECT_EQ(again.WaitForExit(), 0) << again.Err();
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerStop, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
