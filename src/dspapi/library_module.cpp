#include "dspapi/library_module.h"

#include "platform/module_entry.h"
#include "platform/security_attributes.h"

namespace zq {

platform::LibraryHandle& ModuleHandle() {
  static platform::LibraryHandle handle = nullptr;
  return handle;
}

void AttachLibraryModule(platform::LibraryHandle loaderHandle) {
  platform::LibraryHandle self = platform::ModuleOfAddress(reinterpret_cast<const void*>(&ModuleHandle));
  ModuleHandle() = self ? self : loaderHandle;
  platform::BuildSecurityAttributes();
}

void DetachLibraryModule() { platform::ReleaseSecurityAttributes(); }

}  // namespace zq

namespace zq::platform {
void OnLibraryAttach(void* loaderHandle) { AttachLibraryModule(loaderHandle); }
void OnLibraryDetach() { DetachLibraryModule(); }
}  // namespace zq::platform
