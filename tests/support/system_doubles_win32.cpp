// The Windows test programs answer the same environment variables as the POSIX seam,
// so that one test source runs on both: before main() the program's imports of a few
// system functions are pointed at doubles that consult the environment and otherwise
// call the system.
//   ZQ_PRODUCT_TYPE     GetProductInfo answers this number; "fail" makes it fail;
//                       "nortl" hides RtlGetVersion from GetProcAddress.
//   ZQ_WINDOWS_VERSION  "major.minor.build" reported by RtlGetVersion.
//   ZQ_CPU_VENDOR       the processor vendor the library's code sees (through the
//                       seam's test hook, since CPUID is no import).
//   ZQ_WINDOWS_DIR      the Windows directory SHGetSpecialFolderPathW answers for
//                       CSIDL_WINDOWS; unset, the call fails, so that no test ever
//                       writes into the prefix's real Windows directory.
// OutputDebugStringW also writes the text to standard error in UTF-8, which is how a
// test reads what a debugger would show (the POSIX seam's debugger output).
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cpu_vendor.h"
#include "platform/text.h"
#include "support/import_patch_win32.h"

namespace zq::test {
namespace {

using GetProductInfoRoutine = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
using GetProcAddressRoutine = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using OutputDebugStringWRoutine = void(WINAPI*)(LPCWSTR);
using RtlGetVersionRoutine = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using SpecialFolderPathRoutine = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);

GetProductInfoRoutine g_getProductInfo = nullptr;
GetProcAddressRoutine g_getProcAddress = nullptr;
OutputDebugStringWRoutine g_outputDebugString = nullptr;
RtlGetVersionRoutine g_rtlGetVersion = nullptr;
SpecialFolderPathRoutine g_specialFolderPath = nullptr;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

BOOL WINAPI ProductInfoDouble(DWORD major, DWORD minor, DWORD spMajor, DWORD spMinor, PDWORD type) {
  const char* product = Env("ZQ_PRODUCT_TYPE");
  if (!product || std::strcmp(product, "nortl") == 0) return g_getProductInfo(major, minor, spMajor, spMinor, type);
  if (std::strcmp(product, "fail") == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *type = static_cast<DWORD>(std::strtoul(product, nullptr, 0));
  return TRUE;
}

LONG WINAPI RtlGetVersionDouble(OSVERSIONINFOEXW* info) {
  const LONG status = g_rtlGetVersion(info);
  if (const char* version = Env("ZQ_WINDOWS_VERSION")) {
    unsigned major = 0, minor = 0, build = 0;
    if (std::sscanf(version, "%u.%u.%u", &major, &minor, &build) == 3) {
      info->dwMajorVersion = major;
      info->dwMinorVersion = minor;
      info->dwBuildNumber = build;
    }
  }
  return status;
}

FARPROC WINAPI ProcAddressDouble(HMODULE module, LPCSTR name) {
  FARPROC found = g_getProcAddress(module, name);
  if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) == 0 || std::strcmp(name, "RtlGetVersion") != 0) return found;
  const char* product = Env("ZQ_PRODUCT_TYPE");
  if (product && std::strcmp(product, "nortl") == 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!found) return nullptr;
  g_rtlGetVersion = reinterpret_cast<RtlGetVersionRoutine>(reinterpret_cast<void*>(found));
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RtlGetVersionDouble));
}

void WINAPI DebugStringDouble(LPCWSTR text) {
  g_outputDebugString(text);
  if (!text) return;
  const std::string utf8 = platform::WideToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

// `path` holds MAX_PATH characters, as the shell's own contract says.
BOOL WINAPI SpecialFolderPathDouble(HWND owner, LPWSTR path, int folder, BOOL create) {
  if ((folder & 0xFF) != CSIDL_WINDOWS) return g_specialFolderPath(owner, path, folder, create);
  const char* windows = Env("ZQ_WINDOWS_DIR");
  const std::wstring wide = windows ? platform::Utf8ToWide(windows) : std::wstring();
  if (wide.empty() || wide.size() >= MAX_PATH) return FALSE;
  wide.copy(path, wide.size());
  path[wide.size()] = L'\0';
  return TRUE;
}

// The environment's vendor, else the processor's own.
std::string VendorDouble() {
  if (const char* vendor = Env("ZQ_CPU_VENDOR")) return vendor;
  return platform::CpuidVendorText();
}

template <typename Routine>
void Install(const char* dll, const char* function, void* replacement, Routine* original) {
  // A program that does not import the function never calls it: nothing to replace.
  if (void* previous = PatchImport(dll, function, replacement)) *original = reinterpret_cast<Routine>(previous);
}

}  // namespace

// Referenced by the link options of zq_test_support, so that every test program has it.
extern "C" int ZqSystemDoublesInstalled() {
  static const int installed = [] {
    Install("kernel32.dll", "GetProductInfo", reinterpret_cast<void*>(&ProductInfoDouble), &g_getProductInfo);
    Install("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&ProcAddressDouble), &g_getProcAddress);
    Install("kernel32.dll", "OutputDebugStringW", reinterpret_cast<void*>(&DebugStringDouble), &g_outputDebugString);
    Install("shell32.dll", "SHGetSpecialFolderPathW", reinterpret_cast<void*>(&SpecialFolderPathDouble),
            &g_specialFolderPath);
    platform::SetProcessorVendorSource(&VendorDouble);
    return 1;
  }();
  return installed;
}

namespace {
const int g_installedAtStart = ZqSystemDoublesInstalled();
}

}  // namespace zq::test
