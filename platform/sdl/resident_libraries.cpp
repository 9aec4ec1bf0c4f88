#include "platform/sdl/resident_libraries.h"

#include <dlfcn.h>
#include <link.h>

namespace sky::gl {

void KeepLoadedLibrariesResident() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The main program and the vDSO have no file name to reopen.
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                // NOLOAD: only libraries already in the process; NODELETE
                // keeps them when their last user closes them. The handle
                // is deliberately never closed.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace sky::gl
