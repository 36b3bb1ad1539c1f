/*
 * Forwards process attach and detach to the platform layer and reports success for every reason.
 */
#include <windows.h>

#include "platform/module_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) zq::platform::OnLibraryAttach(instance);
  if (reason == DLL_PROCESS_DETACH) zq::platform::OnLibraryDetach();
  return TRUE;
}
