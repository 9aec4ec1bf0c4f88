// Libraries opened at run time instead of linked: what the sound mixer and
// libcurl share. A library is opened once for the process and never closed,
// so the entry points found in it stay valid until the process ends.
//
// Threading: any thread; the callers open each library once.
#pragma once

#include <dlfcn.h>

#include <string>

namespace sky {

// The library's handle, or null with `why` saying what the loader refused.
inline void* OpenSharedLibrary(const char* file, std::string& why) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : file;
    }
    return handle;
}

// `out` set to the entry point `name`; when it is missing, `out` is null and
// `missing` names the first entry point missing so far.
template <typename Function>
bool ResolveEntryPoint(void* library, const char* name, Function& out, std::string& missing) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    if (!out && missing.empty()) missing = name;
    return out != nullptr;
}

}  // namespace sky
