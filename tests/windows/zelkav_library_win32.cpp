// Zelkav64.dll loaded from the test program's folder by its full path, with the
// exports looked up by name, as an APO host does.
#include <windows.h>

#include <filesystem>
#include <type_traits>

#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq::test {

ZelkavLibrary::ZelkavLibrary() {
  const std::wstring path = (std::filesystem::path(BinDir()) / "Zelkav64.dll").wstring();
  HMODULE module = LoadLibraryW(path.c_str());
  handle = module;
  if (!module) return;
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  };
  find(Initialize, "ZQDSPAPI_Initialize");
  find(Free, "ZQDSPAPI_Free");
  find(IsInputFormatSupported, "ZQDSPAPI_IsInputFormatSupported");
  find(IsOutputFormatSupported, "ZQDSPAPI_IsOutputFormatSupported");
  find(SetIOFormat, "ZQDSPAPI_SetIOFormat");
  find(Process, "ZQDSPAPI_Process");
  find(CreateComponent, "ZQDSPAPI_CreateComponent");
  find(DisposeComponent, "ZQDSPAPI_DisposeComponent");
}

ZelkavLibrary::~ZelkavLibrary() {
  if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

}  // namespace zq::test
