// libcurl opened at run time: every entry point the HTTP layer calls is
// found in the installed library, and a library that cannot be opened is
// refused with its reason instead of failing later.
#include <gtest/gtest.h>

#include <string>

#include "platform/curl_library.h"
#include "platform/http.h"

namespace sky::test {
namespace {

TEST(CurlLibrary, TheInstalledLibraryHasEveryEntryPointAndSetsUpOnce) {
    CurlLibrary opened;
    std::string why;
    ASSERT_TRUE(OpenCurlLibrary(kCurlLibraryFile, opened, why)) << why;
    EXPECT_EQ(why, "");
    EXPECT_NE(opened.EasySetopt, nullptr);
    EXPECT_NE(opened.MultiWakeup, nullptr);

    const CurlLibrary* loaded = LoadCurl(why);
    ASSERT_NE(loaded, nullptr) << why;
    EXPECT_EQ(LoadCurl(why), loaded) << "one library for the process";
    EXPECT_TRUE(HttpAvailable());
}

TEST(CurlLibrary, AFileThatCannotBeOpenedIsRefusedWithItsReason) {
    const char* missing = "libskyturret-missing-curl.so.4";
    CurlLibrary opened;
    opened.Free = reinterpret_cast<decltype(opened.Free)>(1);  // left over from before: cleared
    std::string why;
    EXPECT_FALSE(OpenCurlLibrary(missing, opened, why));
    EXPECT_NE(why.find(missing), std::string::npos) << why;
    EXPECT_EQ(opened.Free, nullptr);
}

}  // namespace
}  // namespace sky::test
