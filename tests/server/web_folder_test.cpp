// The web folder without HTTP: what a target may reach, which
// representation a request gets, and the cache's view of a file that
// changes under it.
#include "server/web_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <random>

#include "tests/common/temp_dir.h"
#include "tests/server/gunzip.h"

namespace sky::test {
namespace {

using server::Reply;
using server::WebFolder;
using server::WebFolderSettings;
using server::WebRequest;

// Sends hand-built requests straight to WebFolder::Serve and checks the replies, and covers the
// helper functions beside it with tables of cases. The fixture writes a small site into a
// temporary folder, with hidden entries in it and one file next to it that must stay out of reach.
// Requests go to whatever the `folder` member currently holds, so a test changes settings or site
// by assigning a new one. Served bytes arrive through a pointer in the reply, and comparing two
// such pointers is how the tests see whether the cache kept a file or read it again.
std::string Header(const Reply& reply, const std::string& name) {
    for (const auto& [key, value] : reply.headers)
        if (key == name) return value;
    return "";
}

// File bytes come through the pointer and other replies carry text in `body`; taking either lets
// the same check run on a served file and on a refusal.
std::string Body(const Reply& reply) { return reply.file ? *reply.file : reply.body; }

// The body as the browser sees it.
std::string Decoded(const Reply& reply) {
    return Header(reply, "Content-Encoding") == "gzip" ? Gunzip(Body(reply)) : Body(reply);
}

// Text that compresses well, of `bytes` bytes.
std::string Compressible(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "function fire(turret) { return turret.shells--; }\n";
    // The loop stops at or past the size, and this cuts the surplus. The text depends on the size
    // alone, so a test can call again with the same size to get the expected bytes.
    text.resize(bytes);
    return text;
}

std::string RandomBytes(std::size_t bytes) {
    // The fixed seed gives the same bytes in every run, and each call starts the generator anew:
    // two calls with the same size return equal data.
    std::mt19937 random(7);
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

void SetMtime(const std::filesystem::path& file, std::filesystem::file_time_type when) {
    // Tests set times outright because two writes in quick succession may get the same timestamp,
    // which would hide a change or leave the older file undecided.
    std::filesystem::last_write_time(file, when);
}

class WebFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "site/index.html", "<html>page</html>");
        // 20000 bytes lie above both the 10000-byte file bound and the 1000-byte cache that later
        // tests set.
        WriteFile(dir / "site/skyturret.js", Compressible(20000));
        WriteFile(dir / "site/sub/inner.txt", "inner");
        // Beside the site, not in it. The word "secret" is what the traversal test looks for in
        // its replies.
        WriteFile(dir / "outside.txt", "secret outside");
        WriteFile(dir / "site/.hidden", "hidden");
        WriteFile(dir / "site/.git/config", "hidden folder");
        folder = Open();
        // Get dereferences `folder`, so a failed open has to end the test here.
        ASSERT_TRUE(folder) << problem;
    }
    // Returns null on failure, with the reason in `problem`. It does not replace the member: the
    // caller assigns the result to `folder` for Get to use it.
    std::unique_ptr<WebFolder> Open(WebFolderSettings settings = {}) {
        return WebFolder::Open((dir / "site").string(), settings, problem);
    }
    Reply Get(const std::string& target, const std::string& acceptEncoding = "", const std::string& ifNoneMatch = "",
              const std::string& method = "GET") {
        return folder->Serve(WebRequest{method, target, acceptEncoding, ifNoneMatch});
    }

    // Declared first and so destroyed last: the WebFolder is gone before its directory object is.
    TempDir dir;
    std::string problem;
    std::unique_ptr<WebFolder> folder;
};

TEST(WebContentTypes, EachExtensionHasItsTypeAndOnlyCompressedOnesAreLeftUncompressed) {
    // Compressibility follows the extension, not the type: .data and .bin share
    // application/octet-stream, yet only .data is compressed. An unknown or absent extension gets
    // that type uncompressed, and the .CSS row shows that letter case does not matter.
    const struct {
        const char* name;
        const char* type;
        bool compressible;
    } cases[] = {
        {"skyturret.html", "text/html; charset=utf-8", true},
        {"skyturret.js", "text/javascript; charset=utf-8", true},
        {"skyturret.wasm", "application/wasm", true},
        {"skyturret.data", "application/octet-stream", true},
        {"manifest.json", "application/json", true},
        {"style.CSS", "text/css; charset=utf-8", true},
        {"icon.png", "image/png", false},
        {"logo.svg", "image/svg+xml", true},
        {"favicon.ico", "image/x-icon", true},
        {"notes.txt", "text/plain; charset=utf-8", true},
        {"app.webmanifest", "application/manifest+json", true},
        {"archive.bin", "application/octet-stream", false},
        {"no-extension", "application/octet-stream", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server::WebContentType(c.name), c.type) << c.name;
        EXPECT_EQ(server::WebCompressible(c.name), c.compressible) << c.name;
    }
}

TEST(WebAcceptEncoding, GzipIsTakenOnlyWhereTheHeaderAllowsIt) {
    // Coding names match whole and in any case: GZIP and the old alias x-gzip count, gzipped does
    // not. A qvalue lies between 0 and 1 with at most three decimals, so 0.001 still allows gzip
    // while 0.5000 is malformed and counts as a refusal.
    const struct {
        const char* header;
        bool gzip;
    } cases[] = {
        {"", false},
        {"gzip", true},
        {"gzip, deflate, br", true},
        {"br;q=1.0, GZIP;q=0.5", true},
        {"deflate, br", false},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzip;q=0, *", false},  // an explicit refusal outweighs the wildcard
        {"*", true},
        {"*;q=0", false},
        {"identity", false},
        {"x-gzip", true},
        {"gzip;q=0.001", true},
        {"gzip;q=2", false},  // not a qvalue: no guess
        {"gzip;q=abc", false},
        {"gzip;q=0.5000", false},
        {"gzipped", false},
    };
    for (const auto& c : cases) EXPECT_EQ(server::AcceptsGzip(c.header), c.gzip) << c.header;
}

TEST(WebEtags, IfNoneMatchComparesWeaklyAndAcceptsAList) {
    EXPECT_TRUE(server::EtagMatches("\"a-1\"", "\"a-1\""));
    EXPECT_TRUE(server::EtagMatches("W/\"a-1\"", "\"a-1\""));
    EXPECT_TRUE(server::EtagMatches("\"x\", \"a-1\"", "\"a-1\""));
    EXPECT_TRUE(server::EtagMatches("*", "\"a-1\""));
    EXPECT_FALSE(server::EtagMatches("\"a-2\"", "\"a-1\""));
    // The tags must be compared whole. If a shared beginning were enough, a browser holding the
    // gzip form would be told that the plain form is unchanged.
    EXPECT_FALSE(server::EtagMatches("\"a-1-gz\"", "\"a-1\""));
}

TEST(WebDates, AnHttpDateIsInGmtWithEnglishNames) {
    // The day is padded to two digits, which keeps every such date 29 characters long.
    EXPECT_EQ(server::HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(server::HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(WebAddresses, ThePrintedAddressesAreTheOnesAPhoneCanOpen) {
    // A wildcard bind cannot be opened as an address itself, so each network address of the
    // machine gets a line, in the order given.
    EXPECT_EQ(server::WebAddressLines("0.0.0.0", 8765, {"192.168.1.20", "10.0.0.5"}),
              (std::vector<std::string>{"web: http://192.168.1.20:8765/", "web: http://10.0.0.5:8765/"}));
    EXPECT_EQ(server::WebAddressLines("::", 80, {"192.168.1.20"}),
              (std::vector<std::string>{"web: http://192.168.1.20:80/"}));
    // A bind to one address is reachable there only, so the other address in the list is ignored.
    EXPECT_EQ(server::WebAddressLines("192.168.1.20", 8765, {"10.0.0.5"}),
              (std::vector<std::string>{"web: http://192.168.1.20:8765/"}));
    // A loopback bind still prints one line, which says how far it reaches and names the option
    // that opens it to the network.
    for (const char* loopback : {"127.0.0.1", "::1"}) {
        const std::vector<std::string> lines = server::WebAddressLines(loopback, 8765, {"192.168.1.20"});
        ASSERT_EQ(lines.size(), 1u) << loopback;
        EXPECT_TRUE(lines[0].starts_with("web: http://")) << lines[0];
        EXPECT_NE(lines[0].find("this machine only"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("--address 0.0.0.0"), std::string::npos) << lines[0];
    }
    // An IPv6 address needs brackets, or its colons would run into the one before the port. rfind
    // with position 0 tests for a prefix, since more text follows the address.
    EXPECT_EQ(server::WebAddressLines("::1", 8765, {})[0].rfind("web: http://[::1]:8765/", 0), 0u);
    // A wildcard bind with no network address gives one explaining line instead of an empty list.
    const std::vector<std::string> none = server::WebAddressLines("0.0.0.0", 8765, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].find("no network address"), std::string::npos) << none[0];
}

TEST_F(WebFolderTest, AFolderThatIsMissingOrAFileIsRefusedWithItsReason) {
    EXPECT_FALSE(WebFolder::Open((dir / "missing").string(), {}, problem));
    EXPECT_NE(problem.find("does not exist"), std::string::npos) << problem;
    EXPECT_FALSE(WebFolder::Open((dir / "outside.txt").string(), {}, problem));
    EXPECT_NE(problem.find("is not a folder"), std::string::npos) << problem;
}

TEST_F(WebFolderTest, TargetsOutsideTheFolderOrHiddenInItReachNoFile) {
    // Three links whose own names look harmless: to a file outside, to the folder above, and to a
    // hidden file inside. A check of the target's text alone would let them through; it has to
    // look at where the link leads.
    std::filesystem::create_symlink(dir / "outside.txt", dir / "site/link-out.txt");
    std::filesystem::create_directory_symlink(dir.path(), dir / "site/link-up");
    std::filesystem::create_symlink(dir / "site/.hidden", dir / "site/link-hidden.txt");
    // 404 is for a well-formed target that may not be served, 400 for one that is malformed: a
    // broken escape, a zero byte, a backslash or a full URL. The escaped dots and slash show that
    // the rules apply after decoding, as %2E%2E%2F is "../".
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"/../outside.txt", 404},
        {"/%2e%2e/outside.txt", 404},
        {"/%2E%2E%2Foutside.txt", 404},
        {"/sub/../../outside.txt", 404},
        {"/sub/%2e%2e/%2e%2e/outside.txt", 404},
        {"/./index.html", 404},
        {"/.hidden", 404},
        {"/%2ehidden", 404},
        {"/.git/config", 404},
        {"/link-out.txt", 404},
        {"/link-up/outside.txt", 404},
        {"/link-hidden.txt", 404},
        {"/sub", 404},
        {"/sub/", 404},
        {"//index.html", 404},
        {"/index.html%00.png", 400},
        {"/sub%5cinner.txt", 400},
        {"/sub\\inner.txt", 400},
        {"/bad%zzescape", 400},
        {"/trailing%2", 400},
        {"http://example.com/index.html", 400},
    };
    for (const auto& c : cases) {
        const Reply reply = Get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_FALSE(reply.file) << c.target;
        EXPECT_EQ(Body(reply).find("secret"), std::string::npos) << c.target;
    }
    // What is inside stays reachable, with a query and through a link that
    // stays in the folder.
    std::filesystem::create_symlink(dir / "site/sub/inner.txt", dir / "site/link-in.txt");
    // %69 decodes to "i", so the last target is the same inner.txt; in the second the query is
    // dropped before the lookup.
    for (const char* target : {"/sub/inner.txt", "/sub/inner.txt?v=3", "/link-in.txt", "/sub/%69nner.txt"}) {
        const Reply reply = Get(target);
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_EQ(Body(reply), "inner") << target;
    }
}

TEST_F(WebFolderTest, TheRootIsTheIndexElseTheOnePageElseNothing) {
    EXPECT_EQ(Body(Get("/")), "<html>page</html>");

    TempDir other;
    // No index.html here, so the one visible page stands in for it. The hidden draft also ends in
    // .html, and counting it would make the choice ambiguous.
    WriteFile(other / "skyturret.html", "<html>game</html>");
    WriteFile(other / "skyturret.js", "js");
    WriteFile(other / ".draft.html", "hidden pages do not count");
    folder = WebFolder::Open(other.path().string(), {}, problem);
    ASSERT_TRUE(folder) << problem;
    const Reply one = Get("/");
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(Body(one), "<html>game</html>");

    // Written while the folder is already open: the page is chosen at request time, and with two
    // candidates none is guessed.
    WriteFile(other / "second.html", "<html>another</html>");
    EXPECT_EQ(Get("/").status, 404);
}

TEST_F(WebFolderTest, GzipIsMadeOnceAndDecompressesToTheFile) {
    const std::string file = Compressible(20000);
    const Reply plain = Get("/skyturret.js", "br");
    EXPECT_EQ(Body(plain), file);
    EXPECT_EQ(Header(plain, "Content-Encoding"), "");
    // Sent with the plain form as well, because the answer depends on Accept-Encoding and a cache
    // in between must not hand one form to every browser.
    EXPECT_EQ(Header(plain, "Vary"), "Accept-Encoding");

    const Reply packed = Get("/skyturret.js", "gzip, deflate");
    EXPECT_EQ(packed.status, 200);
    EXPECT_EQ(Header(packed, "Content-Encoding"), "gzip");
    EXPECT_EQ(Header(packed, "Vary"), "Accept-Encoding");
    // Under 20000 / 4 = 5000 bytes.
    EXPECT_LT(Body(packed).size(), file.size() / 4);
    EXPECT_EQ(Gunzip(Body(packed)), file);
    EXPECT_NE(Header(packed, "ETag"), Header(plain, "ETag"));  // one tag per representation

    // Kept: the second request shares the first one's bytes.
    EXPECT_EQ(Get("/skyturret.js", "gzip").file, packed.file);
}

TEST_F(WebFolderTest, APngIsNeverGzippedAndIncompressibleBytesGoAsTheyAre) {
    // The content would compress well, so only the extension can keep it plain. With a single form
    // there is nothing to vary on, hence no Vary header.
    WriteFile(dir / "site/icon.png", Compressible(5000));
    const Reply png = Get("/icon.png", "gzip");
    EXPECT_EQ(png.contentType, "image/png");
    EXPECT_EQ(Header(png, "Content-Encoding"), "");
    EXPECT_EQ(Header(png, "Vary"), "");
    EXPECT_EQ(Body(png), Compressible(5000));

    // The opposite case: .data is a type that gets compressed, but random bytes do not shrink, so
    // the plain file is sent.
    const std::string noise = RandomBytes(50000);
    WriteFile(dir / "site/skyturret.data", noise);
    const Reply data = Get("/skyturret.data", "gzip");
    EXPECT_EQ(Header(data, "Content-Encoding"), "");
    EXPECT_EQ(Body(data), noise);
}

TEST_F(WebFolderTest, APrecompressedFileIsPreferredUnlessItIsOlderThanTheFile) {
    const std::string file = Compressible(20000);
    // The marker at the end is not in skyturret.js, so a reply carrying it can only come from the
    // .gz beside it. The bytes still unpack like any other gzip data.
    const std::string marked = server::GzipBytes(file + "<from .gz>", 9).value();
    WriteFile(dir / "site/skyturret.js.gz", marked);
    const auto now = std::filesystem::file_time_type::clock::now();
    // The times are set apart by hand: the .gz is first an hour newer than the file, then, moved
    // to two hours ago, an hour older.
    SetMtime(dir / "site/skyturret.js", now - std::chrono::hours(1));
    SetMtime(dir / "site/skyturret.js.gz", now);
    const Reply fresh = Get("/skyturret.js", "gzip");
    EXPECT_EQ(Header(fresh, "Content-Encoding"), "gzip");
    EXPECT_EQ(Body(fresh), marked);
    EXPECT_EQ(Body(Get("/skyturret.js")), file);  // no gzip asked: the file itself

    // A rebuilt FILE with a stale FILE.gz beside it: FILE, compressed here.
    SetMtime(dir / "site/skyturret.js.gz", now - std::chrono::hours(2));
    // The same open folder has already served the .gz, so it must notice the new time rather than
    // repeat its earlier choice. The unpacked text lacks the marker.
    const Reply stale = Get("/skyturret.js", "gzip");
    EXPECT_EQ(Header(stale, "Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(Body(stale)), file);
}

TEST_F(WebFolderTest, IfNoneMatchGetsA304UntilTheFileChanges) {
    const Reply first = Get("/skyturret.js", "gzip");
    const std::string etag = Header(first, "ETag");
    ASSERT_FALSE(etag.empty());
    // no-cache lets the browser keep the file but makes it ask each time, which is what brings the
    // tag back in If-None-Match.
    EXPECT_EQ(Header(first, "Cache-Control"), "no-cache");
    EXPECT_EQ(Header(first, "Last-Modified").size(), 29u);
    EXPECT_EQ(Header(first, "X-Content-Type-Options"), "nosniff");

    const Reply again = Get("/skyturret.js", "gzip", etag);
    EXPECT_EQ(again.status, 304);
    // A 304 carries no bytes but repeats the tag, so the browser can tie it to the copy it holds.
    EXPECT_FALSE(again.file);
    EXPECT_EQ(Header(again, "ETag"), etag);
    // The other representation's tag does not stand for this one.
    EXPECT_EQ(Get("/skyturret.js", "", etag).status, 200);

    // A rebuild: new bytes, a new tag, and the cache does not serve the old.
    WriteFile(dir / "site/skyturret.js", "rebuilt();");
    // Five seconds ahead, so the change shows even if the write falls into the same timestamp step
    // as the first version.
    SetMtime(dir / "site/skyturret.js", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    const Reply rebuilt = Get("/skyturret.js", "gzip", etag);
    EXPECT_EQ(rebuilt.status, 200);
    EXPECT_NE(Header(rebuilt, "ETag"), etag);
    // Decoded, because the check is about the content: whether ten bytes are worth compressing is
    // left open.
    EXPECT_EQ(Decoded(rebuilt), "rebuilt();");
}

TEST_F(WebFolderTest, HeadGivesTheLengthWithoutTheBytesAndOtherMethodsAre405) {
    const Reply head = Get("/index.html", "", "", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.headOnly);
    // The reply to HEAD still holds the file, since its length is needed; headOnly marks that the
    // bytes are not to be sent. <html>page</html> is 6 + 4 + 7 = 17 bytes.
    ASSERT_TRUE(head.file);
    EXPECT_EQ(head.file->size(), 17u);
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        const Reply refused = Get("/index.html", "", "", method);
        EXPECT_EQ(refused.status, 405) << method;
        EXPECT_EQ(refused.allow, "GET, HEAD") << method;
        EXPECT_FALSE(refused.file) << method;
    }
}

TEST_F(WebFolderTest, AFileOverTheSizeBoundIsNotServedAndOneOverTheCacheIsReadEachTime) {
    WebFolderSettings small;
    // The bound lies between the 17-byte page, still served, and the 20000-byte script, which is
    // answered as if absent.
    small.maxFileBytes = 10000;
    folder = Open(small);
    EXPECT_EQ(Get("/skyturret.js").status, 404);
    EXPECT_EQ(Get("/index.html").status, 200);

    WebFolderSettings tinyCache;
    // The script alone is larger than this whole cache, so it can never be kept. Compressing it
    // would then be repeated for each request, so it goes out plain.
    tinyCache.cacheBytes = 1000;
    folder = Open(tinyCache);
    const Reply first = Get("/skyturret.js", "gzip");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(Header(first, "Content-Encoding"), "");  // not compressed per request
    EXPECT_EQ(Body(first), Compressible(20000));
    EXPECT_NE(Get("/skyturret.js").file, first.file);  // read again, not kept
}

TEST_F(WebFolderTest, TheCacheStaysWithinItsBoundAndDropsTheLeastRecentlyUsed) {
    WebFolderSettings bounded;
    // Room for two files of 20000 bytes (40000) but not for three (60000).
    bounded.cacheBytes = 50000;
    folder = Open(bounded);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / "site" / name, RandomBytes(20000));
    // Both replies are held to the end of the test. Their bytes stay alive after being dropped
    // from the cache, so a fresh read cannot land on the same address and pass for a kept one.
    const Reply a = Get("/a.txt");
    const Reply b = Get("/b.txt");
    EXPECT_EQ(Get("/a.txt").file, a.file);  // a used after b
    Get("/c.txt");                          // 60000 bytes: b goes
    EXPECT_EQ(Get("/a.txt").file, a.file);
    EXPECT_NE(Get("/b.txt").file, b.file);
}

TEST_F(WebFolderTest, OnlyPathsOutsideTheApiNamespaceAreTheFolders) {
    EXPECT_TRUE(WebFolder::Claims("/"));
    EXPECT_TRUE(WebFolder::Claims("/skyturret.wasm"));
    // The API prefix counts only as a whole path segment, so a file whose name merely starts with
    // "api" belongs to the folder.
    EXPECT_TRUE(WebFolder::Claims("/apix.txt"));
    EXPECT_FALSE(WebFolder::Claims("/api/v1/unknown"));
    EXPECT_FALSE(WebFolder::Claims("/api"));
    EXPECT_FALSE(WebFolder::Claims("*"));
}

}  // namespace
}  // namespace sky::test
