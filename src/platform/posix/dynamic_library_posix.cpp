#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/text.h"

namespace zq::platform {
namespace {
thread_local uint32_t t_lastError = 0;
constexpr uint32_t kModuleNotFound = 126;  // ERROR_MOD_NOT_FOUND
constexpr uint32_t kProcNotFound = 127;    // ERROR_PROC_NOT_FOUND

// "ZQCOMN64.dll" -> "ZQCOMN64.so"; a name without ".dll" gets ".so" appended.
std::string PosixLibraryName(const wchar_t* name) {
  std::string n = WideToUtf8(name ? name : L"");
  const std::string dll = ".dll";
  if (n.size() >= dll.size()) {
    std::string tail = n.substr(n.size() - dll.size());
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == dll) n.erase(n.size() - dll.size());
  }
  return n + ".so";
}

// The folder of the module that holds this code (the library, or a test program).
std::string OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) || !info.dli_fname) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

LibraryHandle LoadLibraryByName(const wchar_t* name) {
  const std::string file = PosixLibraryName(name);
  // A bare name is looked for beside our own module first, where the siblings are
  // installed, then with the loader's default search. The folder is named explicitly
  // because the loader's own "beside the caller" rule does not hold when a sanitizer
  // intercepts dlopen.
  void* handle = nullptr;
  if (file.find('/') == std::string::npos) {
    const std::string folder = OwnFolder();
    if (!folder.empty()) handle = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle) handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) t_lastError = kModuleNotFound;
  return handle;
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (!library) return nullptr;
  void* symbol = dlsym(library, name);
  if (!symbol) t_lastError = kProcNotFound;
  return symbol;
}

void UnloadLibrary(LibraryHandle library) {
  if (library) dlclose(library);
}

LibraryHandle ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info)) return nullptr;
  return info.dli_fbase;  // the module's base address identifies it, as an HMODULE does
}

bool PinModuleOfAddress(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return false;
  // RTLD_NODELETE on an already loaded module keeps it until the process ends.
  if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) return true;
  // The main program cannot be re-opened by name, and is never unloaded anyway. It is
  // the first module the loader lists.
  struct Search {
    const void* base;
    bool isMain;
  } search{info.dli_fbase, false};
  dl_iterate_phdr(
      [](dl_phdr_info* module, size_t, void* out) {
        auto* s = static_cast<Search*>(out);
        for (int i = 0; i < module->dlpi_phnum; ++i) {
          const auto& header = module->dlpi_phdr[i];
          const auto start = module->dlpi_addr + header.p_vaddr;
          if (header.p_type == PT_LOAD && reinterpret_cast<uintptr_t>(s->base) >= start &&
              reinterpret_cast<uintptr_t>(s->base) < start + header.p_memsz) {
            s->isMain = module->dlpi_name == nullptr || module->dlpi_name[0] == '\0';
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.isMain;
}

uint32_t LastError() { return t_lastError; }
void SetLastError(uint32_t code) { t_lastError = code; }

}  // namespace zq::platform
