#include "zelkav_library.h"

#include <dlfcn.h>

#include <string>

#include "support/test_environment.h"

namespace zq::test {

ZelkavLibrary::ZelkavLibrary() {
  handle = dlopen((BinDir() + "/Zelkav64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return;
  auto find = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name)); };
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
  if (handle) dlclose(handle);
}

}  // namespace zq::test
