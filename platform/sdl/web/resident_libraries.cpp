// A page loads no library at run time: nothing to keep resident.
#include "platform/sdl/resident_libraries.h"

namespace sky::gl {

void KeepLoadedLibrariesResident() {}

}  // namespace sky::gl
