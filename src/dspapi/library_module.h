#pragma once
// Process-wide state of the library's own module.
#include "platform/dynamic_library.h"

namespace zq {
// The handle of the library's own module, set once at process attach.
platform::LibraryHandle& ModuleHandle();
// Process attach: the module that contains our own code (reference count unchanged),
// or `loaderHandle` when that query fails; builds the security attributes.
void AttachLibraryModule(platform::LibraryHandle loaderHandle);
// Process detach: releases the security attributes.
void DetachLibraryModule();
}  // namespace zq
