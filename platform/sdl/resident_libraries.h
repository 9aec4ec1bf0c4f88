// Keeps the shared libraries loaded so far resident for the rest of the
// process.
//
// The GL drivers (Mesa's) are loaded by EGL or SDL at context creation and
// unloaded again when the display is terminated. Code that was unloaded can
// no longer be named in a report, so the leak checker of the sanitizer
// builds would report the drivers' own lifetime allocations as leaks of an
// unknown module, which no suppression can match. Pinning the libraries
// costs nothing at run time (a driver is loaded once per process anyway).
//
// Threading: any thread; call it after a GL context exists.
#pragma once

namespace sky::gl {

void KeepLoadedLibrariesResident();

}  // namespace sky::gl
