/*
 * Asks the running system for its version and its product type; the two queries share no state and
 * report failure as false.
 */
#include <windows.h>

#include "platform/system_version.h"

namespace zq::platform {

static_assert(sizeof(WindowsVersionInfo) == sizeof(OSVERSIONINFOEXW), "the record is the system's own");
static_assert(sizeof(WindowsVersionInfo) == 284);

// The record goes to the system as an OSVERSIONINFOEXW, so the caller must put 284 in its leading
// size field before the call.
bool QueryWindowsVersion(WindowsVersionInfo* info) {
  using RtlGetVersionRoutine = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll");
  auto routine = ntdll ? reinterpret_cast<RtlGetVersionRoutine>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                       : nullptr;
  if (!routine) return false;
  routine(reinterpret_cast<OSVERSIONINFOEXW*>(info));  // its status tells nothing more
  return true;
}

bool QueryProductType(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor, uint32_t* productType) {
  DWORD type = 0;
  if (!GetProductInfo(major, minor, spMajor, spMinor, &type)) return false;
  *productType = type;
  return true;
}

}  // namespace zq::platform
