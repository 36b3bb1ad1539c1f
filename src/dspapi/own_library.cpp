/*
 * Keeps the library's handle in one function-local static, which the platform's attach hook fills
 * before building the security attributes; the detach hook only releases those attributes.
 */
#include "dspapi/own_library.h"

#include "platform/module_entry.h"
#include "platform/security_attributes.h"

namespace zq {

platform::LibraryHandle& OwnLibraryHandle() {
  static platform::LibraryHandle handle = nullptr;
  return handle;
}

void AttachOwnLibrary(platform::LibraryHandle loaderHandle) {
  // The function's own address lies inside this library, so it identifies the module.
  platform::LibraryHandle self = platform::ModuleOfAddress(reinterpret_cast<const void*>(&OwnLibraryHandle));
  OwnLibraryHandle() = self ? self : loaderHandle;
  platform::BuildSecurityAttributes();
}

void DetachOwnLibrary() { platform::ReleaseSecurityAttributes(); }

}  // namespace zq

namespace zq::platform {
void OnLibraryAttach(void* loaderHandle) { AttachOwnLibrary(loaderHandle); }
void OnLibraryDetach() { DetachOwnLibrary(); }
}  // namespace zq::platform
