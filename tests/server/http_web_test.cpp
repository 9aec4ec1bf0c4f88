// `skyturret-server --web DIR` as a browser meets it: the game's files
// beside the API on one port, their types, gzip, revalidation, HEAD, and
// the targets that must reach nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "tests/server/gunzip.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

// A stand-in for the wasm: repetitive enough to compress, large enough to
// take several writes.
std::string WasmLike() {
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end.
    std::string bytes = std::string("\0asm\1\0\0\0", 8);
    // Stops with the first line that reaches 3 MiB (3145728 bytes). Nothing here is random, so
    // each call gives the same bytes and tests can compare a reply with a fresh call.
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) bytes += "func " + std::to_string(i % 977) + " local.get\n";
    return bytes;
}

// Gives each test its own site folder, a private folder next to it and a server started on the
// site. The tests look at replies alone, apart from those that read the server's output.
class HttpWeb : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(site / "skyturret.html", "<!doctype html><title>Skyturret</title>");
        WriteFile(site / "skyturret.js", "var Module = {};\n");
        WriteFile(site / "skyturret.wasm", WasmLike());
        // The HEAD test expects this exact size, 70000, as the Content-Length.
        WriteFile(site / "skyturret.data", std::string(70000, 'd'));
        WriteFile(site / "icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4000, 'p'));
        WriteFile(site / "style.css", "body{margin:0}");
        WriteFile(site / "site.webmanifest", "{}");
        // `private` is a sibling of the site folder, so a target such as `/../private/secret.txt`
        // would name this file if the server followed it.
        WriteFile(outside / "secret.txt", "do not serve me");
        // A link with an innocent name inside the site whose target lies outside it; no dots in
        // the request are needed to reach the secret through it.
        std::filesystem::create_symlink(outside / "secret.txt", site / "link.txt");
        server =
            std::make_unique<ServerProcess>(ServerDatabase::Sqlite, std::vector<std::string>{"--web", site.string()});
        ASSERT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
    }
    std::uint16_t Port() const { return server->Port(); }
    // `headers` is pasted into the request as it stands, so each header in it must end with its
    // own \r\n.
    std::optional<HttpReply> Get(const std::string& target, const std::string& headers = "") {
        HttpConnection connection(Port());
        if (!connection.Send(RequestBytes("GET", target, "", "", headers))) return std::nullopt;
        return connection.Read();
    }

    // Must stay above `site` and `outside`, which are built from it in order of declaration. It is
    // also destroyed after the server, which reads from the folder.
    TempDir dir;
    std::filesystem::path site = dir / "build-web";
    std::filesystem::path outside = dir / "private";
    std::unique_ptr<ServerProcess> server;
};

TEST_F(HttpWeb, ThePageAndItsFilesComeWithTheirTypes) {
    const struct {
        const char* target;
        const char* type;
    } cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/skyturret.html", "text/html; charset=utf-8"},
        {"/skyturret.js", "text/javascript; charset=utf-8"},
        {"/skyturret.wasm", "application/wasm"},
        {"/skyturret.data", "application/octet-stream"},
        {"/icon.png", "image/png"},
        {"/style.css", "text/css; charset=utf-8"},
        {"/site.webmanifest", "application/manifest+json"},
    };
    for (const auto& c : cases) {
        const auto reply = Get(c.target);
        ASSERT_TRUE(reply) << c.target;
        EXPECT_EQ(reply->status, 200) << c.target;
        EXPECT_EQ(reply->Header("content-type"), c.type) << c.target;
        EXPECT_EQ(reply->Header("x-content-type-options"), "nosniff") << c.target;
        // `no-cache` lets a browser keep the file but makes it ask again before each use, which is
        // what the ETag test relies on.
        EXPECT_EQ(reply->Header("cache-control"), "no-cache") << c.target;
        EXPECT_FALSE(reply->Header("last-modified").empty()) << c.target;
    }
    // The root answers with the contents of skyturret.html, not just with its type.
    EXPECT_EQ(Get("/")->body, "<!doctype html><title>Skyturret</title>");
    EXPECT_EQ(Get("/skyturret.wasm")->body, WasmLike());
}

TEST_F(HttpWeb, GzipFollowsAcceptEncodingAndDecompressesToTheFile) {
    // `gzip;q=0` names gzip in order to refuse it, so a server that merely looked for the word
    // would fail that row. The first row sends no Accept-Encoding header at all.
    const struct {
        const char* acceptEncoding;
        bool gzip;
    } cases[] = {
        {"", false},
        {"Accept-Encoding: gzip, deflate, br\r\n", true},
        {"Accept-Encoding: br;q=1, gzip;q=0.8\r\n", true},
        {"Accept-Encoding: gzip;q=0\r\n", false},
        {"Accept-Encoding: identity\r\n", false},
    };
    for (const auto& c : cases) {
        const auto reply = Get("/skyturret.wasm", c.acceptEncoding);
        ASSERT_TRUE(reply) << c.acceptEncoding;
        ASSERT_EQ(reply->status, 200) << c.acceptEncoding;
        // Expected on the plain reply too: a cache between must learn from either form that the
        // answer depends on Accept-Encoding.
        EXPECT_EQ(reply->Header("vary"), "Accept-Encoding") << c.acceptEncoding;
        EXPECT_EQ(reply->Header("content-type"), "application/wasm") << c.acceptEncoding;
        if (c.gzip) {
            EXPECT_EQ(reply->Header("content-encoding"), "gzip") << c.acceptEncoding;
            // The file is a little over 3 MiB, so the compressed body has to stay below about 786
            // thousand bytes.
            EXPECT_LT(reply->body.size(), WasmLike().size() / 4) << c.acceptEncoding;
            EXPECT_EQ(Gunzip(reply->body), WasmLike()) << c.acceptEncoding;
        } else {
            // Header gives "" for a header that is absent, so this asks for no Content-Encoding.
            EXPECT_EQ(reply->Header("content-encoding"), "") << c.acceptEncoding;
            EXPECT_EQ(reply->body, WasmLike()) << c.acceptEncoding;
        }
    }
    // The client accepts gzip here, so the plain answer comes from the server's choice for this
    // file and not from the request.
    const auto png = Get("/icon.png", "Accept-Encoding: gzip\r\n");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Header("content-encoding"), "");
}

TEST_F(HttpWeb, ARevalidationWithTheSameEtagIsA304WithoutABody) {
    const auto first = Get("/skyturret.js", "Accept-Encoding: gzip\r\n");
    ASSERT_TRUE(first);
    const std::string etag = first->Header("etag");
    ASSERT_FALSE(etag.empty());
    // The tag goes back just as it came, quotes included, and Accept-Encoding stays the same, so
    // the two requests differ in If-None-Match alone.
    const auto again = Get("/skyturret.js", "Accept-Encoding: gzip\r\nIf-None-Match: " + etag + "\r\n");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(again->Header("etag"), etag);
    // The counterpart: a tag that does not match must bring the file again, which rules out a
    // server that answers 304 to any If-None-Match.
    const auto other = Get("/skyturret.js", "Accept-Encoding: gzip\r\nIf-None-Match: \"0-0\"\r\n");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

TEST_F(HttpWeb, HeadGivesTheHeadersOfAGetAndNoBody) {
    HttpConnection connection(Port());
    // HEAD, then GET on the same connection: a body after the HEAD's header
    // would be read as the GET's reply.
    ASSERT_TRUE(connection.Send(RequestBytes("HEAD", "/skyturret.data", "", "", "") +
                                RequestBytes("GET", "/skyturret.js", "", "", "")));
    // `true` tells the parser that no body follows. Without it, it would take the GET's reply as
    // part of the 70000 bytes the header announces.
    const auto head = connection.Read(std::chrono::seconds(30), true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->Header("content-length"), "70000");
    EXPECT_EQ(head->Header("content-type"), "application/octet-stream");
    EXPECT_TRUE(head->body.empty());
    // Reads the bytes left over from the HEAD's reply onward, so a stray body would show up here
    // as a malformed reply.
    const auto get = connection.Read();
    ASSERT_TRUE(get) << connection.Malformed();
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "var Module = {};\n");

    // The same for a refusal: its JSON stays out of a reply to HEAD.
    ASSERT_TRUE(connection.Send(RequestBytes("HEAD", "/missing.js", "", "", "") +
                                RequestBytes("HEAD", "/api/v1/store/products", "", "", "") +
                                RequestBytes("GET", "/skyturret.js", "", "", "")));
    const auto missing = connection.Read(std::chrono::seconds(30), true);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The products route exists but does not take HEAD, so this is a 405 where the missing file
    // above is a 404.
    const auto apiHead = connection.Read(std::chrono::seconds(30), true);
    ASSERT_TRUE(apiHead);
    EXPECT_EQ(apiHead->status, 405);
    const auto after = connection.Read();
    ASSERT_TRUE(after) << connection.Malformed();
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, "var Module = {};\n");
}

TEST_F(HttpWeb, TargetsThatLeaveTheFolderReachNothing) {
    // The ways out tried here are plain dots, dots and slashes written as %2e and %2F, a detour
    // through a folder that is not there, the symbolic link, a dot file, a %00 after a real name,
    // backslashes plain and as %5c, and a broken escape. RequestBytes sends the targets unchanged,
    // where a browser would tidy some of them first.
    const char* targets[] = {
        "/../private/secret.txt",
        "/%2e%2e/private/secret.txt",
        "/%2E%2E%2Fprivate%2Fsecret.txt",
        "/a/../../private/secret.txt",
        "/link.txt",
        "/.hidden",
        "/skyturret.html%00",
        "/..%5cprivate%5csecret.txt",
        "/..\\private\\secret.txt",
        "/%zz",
    };
    // The file really exists, so a refusal of `/.hidden` is not just the answer for a missing
    // file.
    WriteFile(site / ".hidden", "do not serve me either");
    for (const char* target : targets) {
        const auto reply = Get(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_TRUE(reply->status == 404 || reply->status == 400) << target << " " << reply->status;
        // Both planted files contain these words, so one search covers the secret and the dot
        // file.
        EXPECT_EQ(reply->body.find("do not serve"), std::string::npos) << target;
    }
}

TEST_F(HttpWeb, TheApiKeepsItsPathsAndOtherMethodsOnFilesAre405) {
    const auto clock = Get("/VarnokServer/Time.php");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->status, 200);
    // rfind with position 0 tests for a prefix, which leaves room for a charset after the type.
    EXPECT_EQ(clock->Header("content-type").rfind("text/plain", 0), 0u);
    const auto products = Get("/api/v1/store/products");
    ASSERT_TRUE(products);
    EXPECT_EQ(products->Header("content-type"), "application/json");
    EXPECT_FALSE(products->JsonBody().is_discarded());
    EXPECT_EQ(products->Header("cache-control"), "no-store");
    // An unknown API path stays the API's JSON 404, whatever the folder holds.
    WriteFile(site / "api/v1/unknown", "a file");
    // The file just written lies at this very path in the web folder, so the JSON below shows that
    // the API's paths are answered before the files.
    const auto unknown = Get("/api/v1/unknown");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(unknown->JsonBody(), Json({{"error", "Not found"}}));
    // A route's path with a method it does not take: the route's 405.
    const auto wrongMethod = Fetch(Port(), "POST", "/VarnokServer/Time.php", "{}");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    // This route allows GET alone, while a file also allows HEAD, as the loop below checks.
    EXPECT_EQ(wrongMethod->Header("allow"), "GET");

    for (const char* method : {"POST", "PUT", "DELETE"}) {
        const auto refused = Fetch(Port(), method, "/skyturret.html", "{}");
        ASSERT_TRUE(refused) << method;
        EXPECT_EQ(refused->status, 405) << method;
        EXPECT_EQ(refused->Header("allow"), "GET, HEAD") << method;
    }
}

TEST_F(HttpWeb, TheAccessLogShowsNoPathOfAFile) {
    // Both requests carry the word `private`, one in the query and one in the file name, so the
    // single search for it in the log covers both.
    Get("/skyturret.js?private-query");
    Get("/no-such-private-name.js");
    // Waits for the line of the second request, because a reply can reach the client before its
    // log line can be read here.
    ASSERT_TRUE(server->WaitForErr("(web) 404"));
    const std::string log = server->Err();
    EXPECT_NE(log.find("GET (web) 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("private"), std::string::npos) << log;
    EXPECT_EQ(log.find("skyturret.js"), std::string::npos) << log;
}

TEST_F(HttpWeb, TheServerSaysWhereAPhoneOpensTheGame) {
    EXPECT_EQ(server->FirstLine().rfind("listening on 127.0.0.1:", 0), 0u) << server->FirstLine();
    // The leading newline means the address must start a line of its own after the first one. The
    // text stops inside the bracket, so the rest of the remark is free to change.
    const std::string expected = "\nweb: http://127.0.0.1:" + std::to_string(Port()) + "/ (this machine only";
    EXPECT_NE(server->StartOutput().find(expected), std::string::npos) << server->StartOutput();
}

TEST(HttpWebStart, AMissingOrWrongWebFolderIsRefusedAtStart) {
    TempDir dir;
    WriteFile(dir / "a-file", "x");
    // A path that does not exist, a path that is a file, and an empty value: each is given as the
    // folder, and none may start a server.
    const std::vector<std::string> folders = {(dir / "missing").string(), (dir / "a-file").string(), ""};
    for (const std::string& folder : folders) {
        // RunProgram returns the exit code, so the server has to end by itself here. Port 0 leaves
        // the choice of a port to the system, which avoids a clash with another server.
        const ProgramResult result = RunProgram(
            SKYTURRET_SERVER_BINARY, {"--db", (dir / "server.sqlite").string(), "--port", "0", "--web", folder});
        EXPECT_EQ(result.exitCode, 2) << folder << result.err;
        EXPECT_NE(result.err.find("--web"), std::string::npos) << result.err;
        // Nothing on standard output means the server did not get as far as its listening line.
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

TEST(HttpWebStart, WithoutAWebFolderAPathOutsideTheApiIsStillA404) {
    ServerProcess server;
    ASSERT_TRUE(server.Listening()) << server.Err();
    // Without the option there is no page to open, so the start output must not offer an address
    // for one.
    EXPECT_EQ(server.StartOutput().find("web:"), std::string::npos);
    const auto reply = Fetch(server.Port(), "GET", "/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    // The refusal has the API's type, so a client gets JSON for an unknown path with or without a
    // web folder.
    EXPECT_EQ(reply->Header("content-type"), "application/json");
}

}  // namespace
}  // namespace sky::test
