// libcurl, opened at run time on first use: a game that never talks to a
// server (--server none, the headless benchmarks and bots) does not load
// it, nor the TLS, Kerberos, LDAP and other libraries it pulls in, and its
// start does not pay for mapping and relocating them.
//
// Provides: CurlLibrary, the entry points the HTTP layer uses; LoadCurl,
// which opens the library once for the process and sets it up
// (curl_global_init); Curl, the loaded entry points; OpenCurlLibrary, the
// same for a given file (tests name a missing one).
//
// Only platform/http.cpp and platform/http_worker.cpp call libcurl, and only
// through these pointers; curl's header is used for its types and constants.
//
// Threading: LoadCurl from any thread (the first answer stands for the
// process); Curl only after LoadCurl returned the library.
#pragma once

#include <curl/curl.h>

#include <string>

namespace sky {

struct CurlLibrary {
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_free) Free = nullptr;
    decltype(&curl_url) Url = nullptr;
    decltype(&curl_url_cleanup) UrlCleanup = nullptr;
    decltype(&curl_url_set) UrlSet = nullptr;
    decltype(&curl_url_get) UrlGet = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
    decltype(&curl_multi_init) MultiInit = nullptr;
    decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
    decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) MultiPerform = nullptr;
    decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
    decltype(&curl_multi_poll) MultiPoll = nullptr;
    decltype(&curl_multi_wakeup) MultiWakeup = nullptr;
};

// The file the game opens: the soname of libcurl's ABI, as the runtime
// package installs it.
inline constexpr const char* kCurlLibraryFile = "libcurl.so.4";

// The entry points of `file` into `out`; false (and `out` empty) with the
// reason in `why` when the file cannot be opened or lacks an entry point.
// The library stays loaded. Does not set libcurl up.
bool OpenCurlLibrary(const char* file, CurlLibrary& out, std::string& why);

// libcurl opened and set up, or null with the reason in `why`; the first
// answer stands for the process, and a failure is logged once as an error
// (the game then plays offline: every request fails).
const CurlLibrary* LoadCurl(std::string& why);

// The loaded library; only after LoadCurl returned it.
const CurlLibrary& Curl();

}  // namespace sky
