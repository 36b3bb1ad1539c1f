#include "platform/module_entry.h"

__attribute__((constructor)) static void ZqLibraryAttach() { zq::platform::OnLibraryAttach(nullptr); }
__attribute__((destructor)) static void ZqLibraryDetach() { zq::platform::OnLibraryDetach(); }
