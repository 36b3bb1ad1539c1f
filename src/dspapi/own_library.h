#pragma once
// The library's own handle (its HMODULE on Windows) and its process attach and detach.
#include "platform/dynamic_library.h"

namespace zq {
// The handle of the library itself, set once at process attach.
platform::LibraryHandle& OwnLibraryHandle();
// Process attach: the module that contains our own code (reference count unchanged),
// or `loaderHandle` when that query fails; builds the security attributes.
void AttachOwnLibrary(platform::LibraryHandle loaderHandle);
// Process detach: releases the security attributes.
void DetachOwnLibrary();
}  // namespace zq
