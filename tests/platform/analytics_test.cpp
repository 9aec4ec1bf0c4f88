// The analytics service's own side: the installation hash of a data folder
// (made once, stable, different per folder, never the kept identifier, a
// malformed identifier replaced, a folder where nothing can be kept sends
// nothing) and the desktop form's one start per process through the backend
// client, with a failure left to the debug log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/log.h"
#include "tests/common/scripted_backend.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Two layers are checked against real temporary folders. AnalyticsInstallationHash is called
// directly through HashOf, and ServerAnalytics is run against a backend that stores what it is
// sent. A service must be activated with a well-formed application id before ReportStart reaches
// the backend. HashOf then serves as the reference for the installation field of a sent start,
// because both read the identifier kept in the same folder. The backend answers inside the call,
// so no clock has to be stepped.
const std::string kAppId = "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c";

// Upper-case digits are refused on purpose: one malformed identifier below is 64 times 'A', and
// its replacement has to be told apart from it.
bool LowerHex64(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The problem is checked with EXPECT rather than ASSERT because ASSERT can only be used in
// functions that return void. A failure is recorded, and the caller still gets the hash to
// compare.
std::string HashOf(const std::filesystem::path& folder) {
    std::string problem;
    std::string hash = AnalyticsInstallationHash(folder, problem);
    EXPECT_TRUE(problem.empty()) << problem;
    return hash;
}

TEST(AnalyticsInstallation, TheHashIsMadeOnceStableInItsFolderAndAnotherFoldersDiffers) {
    TempDir first;
    TempDir second;
    const std::string hash = HashOf(first.path());
    EXPECT_TRUE(LowerHex64(hash)) << hash;
    const std::string kept = ReadFile(first / "analytics-id");
    EXPECT_EQ(kept.size(), 65u) << "64 hex digits and a line end";
    EXPECT_TRUE(LowerHex64(kept.substr(0, 64)));
    EXPECT_EQ(kept.find(hash), std::string::npos) << "the identifier never goes out as it is kept";

    // The second call finds the file from the first. Comparing both the hash and the file's bytes
    // shows that the identifier was read back rather than made again with an equal result.
    EXPECT_EQ(HashOf(first.path()), hash) << "the same installation";
    EXPECT_EQ(ReadFile(first / "analytics-id"), kept) << "made once";
    const std::string other = HashOf(second.path());
    EXPECT_TRUE(LowerHex64(other));
    EXPECT_NE(other, hash) << "another data folder is another installation";
}

TEST(AnalyticsInstallation, AMalformedIdentifierIsReplacedAndTheNewOneKept) {
    // The well-formed file is 64 lower-case hex digits and one line end. These entries are empty,
    // not hex, upper case, one digit short, one digit long, followed by a second line end, and
    // made of valid digits but far too long.
    const std::string malformed[] = {"",
                                     "not hex",
                                     std::string(64, 'A'),
                                     std::string(63, 'a'),
                                     std::string(65, 'a'),
                                     std::string(64, 'a') + "\n\n",
                                     std::string(4096, '0')};
    for (const std::string& bytes : malformed) {
        // A fresh folder for each case, so that the good identifier written for one cannot be what
        // the next one reads.
        TempDir folder;
        WriteFile(folder / "analytics-id", bytes);
        const std::string hash = HashOf(folder.path());
        EXPECT_TRUE(LowerHex64(hash)) << bytes.size();
        const std::string kept = ReadFile(folder / "analytics-id");
        EXPECT_NE(kept, bytes);
        EXPECT_TRUE(LowerHex64(kept.substr(0, 64))) << bytes.size();
        EXPECT_EQ(HashOf(folder.path()), hash) << bytes.size() << ": stable from then on";
    }
}

TEST(AnalyticsInstallation, AFolderWhereNothingCanBeKeptGivesNoHashAndIsLeftAsItIs) {
    TempDir root;
    // A directory where the identifier's file would go, and a file where the
    // data folder would be: neither is replaced.
    std::filesystem::create_directories(root / "taken" / "analytics-id");
    WriteFile(root / "plain", "a file");
    for (const std::filesystem::path& folder : {root / "taken", root / "plain"}) {
        std::string problem;
        EXPECT_EQ(AnalyticsInstallationHash(folder, problem), "") << folder;
        EXPECT_FALSE(problem.empty()) << folder;
    }
    // A refusal must not clear the obstacle out of the way: the directory is still a directory and
    // the file keeps its contents.
    EXPECT_TRUE(std::filesystem::is_directory(root / "taken" / "analytics-id"));
    EXPECT_EQ(ReadFile(root / "plain"), "a file");
}

TEST(AnalyticsAppId, OnlyThe8_4_4_4_12HexFormIsAnApplicationId) {
    EXPECT_TRUE(IsAnalyticsAppId(kAppId));
    EXPECT_TRUE(IsAnalyticsAppId("3F2B8C1E-7A4D-4E9B-B2C6-0D1E5F6A7B8C"));
    // In order: empty, no dashes, a last group of 11 digits, one of 13, a letter past 'f', and an
    // underscore in place of the first dash. Upper case passes above, unlike in the kept
    // identifier.
    for (const char* bad : {"", "3f2b8c1e7a4d4e9bb2c60d1e5f6a7b8c", "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8",
                            "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8cc", "3f2b8c1g-7a4d-4e9b-b2c6-0d1e5f6a7b8c",
                            "3f2b8c1e_7a4d-4e9b-b2c6-0d1e5f6a7b8c"})
        EXPECT_FALSE(IsAnalyticsAppId(bad)) << bad;
}

// A backend whose intake records each start and answers as told.
class IntakeBackend final : public ScriptedBackend {
public:
    // The start is stored before the answer is given, so a refused start is counted too. The
    // callback may be empty and is then skipped.
    void recordStart(const AnalyticsStart& start, ResultCallback done) override {
        starts.push_back(start);
        if (done) done(accept, accept ? "" : "no reply from the server: Connection refused");
    }
    std::vector<AnalyticsStart> starts;
    // Read at each request; set it to false before the report that should fail.
    bool accept = true;
};

TEST(ServerAnalytics, SendsOneStartPerProcessWithTheFourFieldsOnlyOnceActivated) {
    TempDir folder;
    IntakeBackend backend;
    ServerAnalytics analytics(backend, folder.path());
    // A report made too early is dropped, not queued, and does not use up the one start: the start
    // that arrives below carries "zh", not this "en".
    analytics.ReportStart("1.2.3", "en");
    EXPECT_TRUE(backend.starts.empty()) << "nothing before it is started";

    analytics.Activate("not-an-app-id");
    EXPECT_FALSE(analytics.Activated());
    analytics.ReportStart("1.2.3", "en");
    EXPECT_TRUE(backend.starts.empty()) << "nothing with a malformed application id";

    analytics.Activate(kAppId);
    ASSERT_TRUE(analytics.Activated());
    analytics.ReportStart("1.2.3", "zh");
    analytics.ReportStart("1.2.3", "zh");
    // Activating a second time must not allow a second start, so the "ja" report after it is
    // dropped as well.
    analytics.Activate(kAppId);
    analytics.ReportStart("1.2.3", "ja");
    ASSERT_EQ(backend.starts.size(), 1u) << "one per process";
    EXPECT_EQ(analytics.StartsSent(), 1);
    const AnalyticsStart& start = backend.starts[0];
    EXPECT_EQ(start.appId, kAppId);
    EXPECT_EQ(start.version, "1.2.3");
    EXPECT_EQ(start.language, "zh");
    // Computed after the send, so it reads the identifier the service has already kept in this
    // folder.
    EXPECT_EQ(start.installation, HashOf(folder.path()));
}

TEST(ServerAnalytics, AFailedStartIsOnlyADebugLineAndIsNotSentAgain) {
    TempDir folder;
    IntakeBackend backend;
    backend.accept = false;
    std::vector<LogCapture::Line> lines;
    {
        LogCapture capture;
        ServerAnalytics analytics(backend, folder.path());
        analytics.Activate(kAppId);
        analytics.ReportStart("1.2.3", "en");
        analytics.ReportStart("1.2.3", "en");
        // Copied out while the capture is still alive, since the checks come after its block has
        // ended.
        lines = capture.Lines();
    }
    EXPECT_EQ(backend.starts.size(), 1u) << "a retry could count the launch twice";
    // Two reports give one line, so the second one is silent as well as unsent. ASSERT guards the
    // indexing below.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_NE(lines[0].text.find("Connection refused"), std::string::npos) << lines[0].text;
}

TEST(ServerAnalytics, WithoutAFolderToKeepTheIdentifierNothingIsSent) {
    TempDir root;
    WriteFile(root / "plain", "a file");
    IntakeBackend backend;
    // The data folder's path names a plain file, so no identifier can be stored. Activation alone
    // is not enough to send, and the count stays at 0.
    ServerAnalytics analytics(backend, root / "plain");
    analytics.Activate(kAppId);
    analytics.ReportStart("1.2.3", "en");
    EXPECT_TRUE(backend.starts.empty());
    EXPECT_EQ(analytics.StartsSent(), 0);
}

TEST(ServerAnalytics, WithoutAnInstalledServiceTheGameSendsNothing) {
    // A service left installed by another test would receive the calls below, so the test stops
    // here if there is one. Current() must still be callable without an instance.
    ASSERT_EQ(Analytics::Instance(), nullptr);
    Analytics::Current().Activate(kAppId);
    Analytics::Current().ReportStart("1.2.3", "en");
    EXPECT_FALSE(Analytics::Current().Activated());
    EXPECT_EQ(Analytics::Current().StartsSent(), 0);
}

}  // namespace
}  // namespace sky::test
