/*
 * Opens libcurl at run time and fills a table of its entry points. LoadCurl is the way in: its
 * first call runs LoadOnce, which resolves the table through OpenCurlLibrary and then runs curl's
 * global set-up, and that one stored result answers later calls. Curl reads the same result
 * without a check, so it needs an earlier LoadCurl that returned non-null.
 */
#include "platform/curl_library.h"

#include "platform/log.h"
#include "platform/shared_library.h"

namespace sky {
namespace {

struct Loaded {
    CurlLibrary library;
    bool ready = false;
    std::string failure;
};

// The order matters: GlobalInit is itself one of the resolved pointers, so it is called only when
// ready is true. A set-up that fails turns ready off again, and LoadCurl then hands out null
// although the table is filled.
Loaded LoadOnce() {
    Loaded loaded;
    loaded.ready = OpenCurlLibrary(kCurlLibraryFile, loaded.library, loaded.failure);
    if (loaded.ready && loaded.library.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.ready = false;
        loaded.failure = "libcurl could not start";
    }
    if (!loaded.ready)
        Debug::Diagnostic(LogLevel::Error, "online play is off: libcurl cannot be loaded (" + loaded.failure + ")");
    return loaded;
}

}  // namespace

bool OpenCurlLibrary(const char* file, CurlLibrary& out, std::string& why) {
    why.clear();
    out = CurlLibrary{};
    void* handle = OpenSharedLibrary(file, why);
    if (!handle) return false;
    // The handle is never closed: the entry points stay valid for the process.
    CurlLibrary* library = &out;
    // The lookups do not stop at a failure; missing is tested once after the last of them, and a
    // single absent name rejects the whole table.
    std::string missing;
    ResolveEntryPoint(handle, "curl_global_init", library->GlobalInit, missing);
    ResolveEntryPoint(handle, "curl_free", library->Free, missing);
    ResolveEntryPoint(handle, "curl_url", library->Url, missing);
    ResolveEntryPoint(handle, "curl_url_cleanup", library->UrlCleanup, missing);
    ResolveEntryPoint(handle, "curl_url_set", library->UrlSet, missing);
    ResolveEntryPoint(handle, "curl_url_get", library->UrlGet, missing);
    ResolveEntryPoint(handle, "curl_easy_init", library->EasyInit, missing);
    ResolveEntryPoint(handle, "curl_easy_cleanup", library->EasyCleanup, missing);
    ResolveEntryPoint(handle, "curl_easy_setopt", library->EasySetopt, missing);
    ResolveEntryPoint(handle, "curl_easy_getinfo", library->EasyGetinfo, missing);
    ResolveEntryPoint(handle, "curl_easy_strerror", library->EasyStrerror, missing);
    ResolveEntryPoint(handle, "curl_slist_append", library->SlistAppend, missing);
    ResolveEntryPoint(handle, "curl_slist_free_all", library->SlistFreeAll, missing);
    ResolveEntryPoint(handle, "curl_multi_init", library->MultiInit, missing);
    ResolveEntryPoint(handle, "curl_multi_cleanup", library->MultiCleanup, missing);
    ResolveEntryPoint(handle, "curl_multi_add_handle", library->MultiAddHandle, missing);
    ResolveEntryPoint(handle, "curl_multi_remove_handle", library->MultiRemoveHandle, missing);
    ResolveEntryPoint(handle, "curl_multi_perform", library->MultiPerform, missing);
    ResolveEntryPoint(handle, "curl_multi_info_read", library->MultiInfoRead, missing);
    ResolveEntryPoint(handle, "curl_multi_poll", library->MultiPoll, missing);
    ResolveEntryPoint(handle, "curl_multi_wakeup", library->MultiWakeup, missing);
    if (!missing.empty()) {
        why = std::string(file) + " has no " + missing;
        // Pointers resolved before the failure are dropped, so no caller is left with a
        // half-filled table.
        out = CurlLibrary{};
        return false;
    }
    return true;
}

const CurlLibrary* LoadCurl(std::string& why) {
    // A function-local static: the first caller opens the library, a racing
    // one waits for its answer (curl_global_init must not race itself).
    static const Loaded loaded = LoadOnce();
    // Set on each call, so a later caller learns the reason for a failure that happened in the
    // first.
    why = loaded.failure;
    return loaded.ready ? &loaded.library : nullptr;
}

const CurlLibrary& Curl() {
    std::string unused;
    return *LoadCurl(unused);
}

}  // namespace sky
