#include "platform/curl_library.h"

#include <dlfcn.h>

#include "platform/log.h"

namespace sky {
namespace {

template <typename Function>
void Resolve(void* library, const char* name, Function& out, std::string& missing) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    if (!out && missing.empty()) missing = name;
}

struct Loaded {
    CurlLibrary library;
    bool ready = false;
    std::string failure;
};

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
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : file;
        return false;
    }
    // The handle is never closed: the entry points stay valid for the process.
    CurlLibrary* library = &out;
    std::string missing;
    Resolve(handle, "curl_global_init", library->GlobalInit, missing);
    Resolve(handle, "curl_free", library->Free, missing);
    Resolve(handle, "curl_url", library->Url, missing);
    Resolve(handle, "curl_url_cleanup", library->UrlCleanup, missing);
    Resolve(handle, "curl_url_set", library->UrlSet, missing);
    Resolve(handle, "curl_url_get", library->UrlGet, missing);
    Resolve(handle, "curl_easy_init", library->EasyInit, missing);
    Resolve(handle, "curl_easy_cleanup", library->EasyCleanup, missing);
    Resolve(handle, "curl_easy_setopt", library->EasySetopt, missing);
    Resolve(handle, "curl_easy_getinfo", library->EasyGetinfo, missing);
    Resolve(handle, "curl_easy_strerror", library->EasyStrerror, missing);
    Resolve(handle, "curl_slist_append", library->SlistAppend, missing);
    Resolve(handle, "curl_slist_free_all", library->SlistFreeAll, missing);
    Resolve(handle, "curl_multi_init", library->MultiInit, missing);
    Resolve(handle, "curl_multi_cleanup", library->MultiCleanup, missing);
    Resolve(handle, "curl_multi_add_handle", library->MultiAddHandle, missing);
    Resolve(handle, "curl_multi_remove_handle", library->MultiRemoveHandle, missing);
    Resolve(handle, "curl_multi_perform", library->MultiPerform, missing);
    Resolve(handle, "curl_multi_info_read", library->MultiInfoRead, missing);
    Resolve(handle, "curl_multi_poll", library->MultiPoll, missing);
    Resolve(handle, "curl_multi_wakeup", library->MultiWakeup, missing);
    if (!missing.empty()) {
        why = std::string(file) + " has no " + missing;
        out = CurlLibrary{};
        return false;
    }
    return true;
}

const CurlLibrary* LoadCurl(std::string& why) {
    // A function-local static: the first caller opens the library, a racing
    // one waits for its answer (curl_global_init must not race itself).
    static const Loaded loaded = LoadOnce();
    why = loaded.failure;
    return loaded.ready ? &loaded.library : nullptr;
}

const CurlLibrary& Curl() {
    std::string unused;
    return *LoadCurl(unused);
}

}  // namespace sky
