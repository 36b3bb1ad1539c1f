#include "zelkav_host.h"

#include <type_traits>

#include "platform/dynamic_library.h"
#include "platform/text.h"

namespace zq::render {

ZelkavHost::ZelkavHost(const std::string& path) {
  const std::wstring name = path.empty() ? std::wstring(L"Zelkav64.dll") : platform::Utf8ToWide(path);
  library_ = platform::LoadLibraryByName(name.c_str());
  if (!library_) {
    error_ = "cannot load the library " + (path.empty() ? std::string("Zelkav64") : path);
    return;
  }
  auto find = [&](auto& fn, const char* symbol, bool required) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::FindSymbol(library_, symbol));
    if (!fn && required && error_.empty()) error_ = std::string("the library has no export ") + symbol;
  };
  find(Initialize, "ZQDSPAPI_Initialize", true);
  find(Free, "ZQDSPAPI_Free", true);
  find(IsInputFormatSupported, "ZQDSPAPI_IsInputFormatSupported", true);
  find(IsOutputFormatSupported, "ZQDSPAPI_IsOutputFormatSupported", true);
  find(SetIOFormat, "ZQDSPAPI_SetIOFormat", true);
  find(CreateComponent, "ZQDSPAPI_CreateComponent", true);
  find(DisposeComponent, "ZQDSPAPI_DisposeComponent", true);
  find(setParameter_, "ZQDSPAPI_SetParameter", true);
  find(setInputGain_, "ZQDSPAPI_SetInputGain", true);
  find(Process, "ZQDSPAPI_Process", true);
  find(ReadWriteData, "ZQDSPAPI_ReadWriteData", false);
}

ZelkavHost::~ZelkavHost() {
  if (library_) platform::UnloadLibrary(library_);
}

}  // namespace zq::render
