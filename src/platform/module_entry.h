#pragma once
// The library's load and unload entry lives in the seam (entry/ folders, linked into
// the shared library only); it calls these two routines, which the library defines.
namespace zq::platform {
void OnLibraryAttach(void* loaderHandle);
void OnLibraryDetach();
}  // namespace zq::platform
