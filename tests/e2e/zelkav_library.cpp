#include "zelkav_library.h"

#include <string>
#include <type_traits>

#include "platform/dynamic_library.h"
#include "platform/text.h"
#include "support/test_environment.h"

namespace zq::test {

// Loaded by its full path from the build folder ("Zelkav64.dll" is "Zelkav64.so" on
// POSIX), with the exports looked up by name as a host looks them up.
ZelkavLibrary::ZelkavLibrary(const std::string& folder) {
  const std::wstring path = platform::Utf8ToWide((folder.empty() ? BinDir() : folder) + "/Zelkav64.dll");
  handle = platform::LoadLibraryByName(path.c_str());
  if (!handle) return;
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::FindSymbol(handle, name));
  };
  find(Initialize, "ZQDSPAPI_Initialize");
  find(Free, "ZQDSPAPI_Free");
  find(IsInputFormatSupported, "ZQDSPAPI_IsInputFormatSupported");
  find(IsOutputFormatSupported, "ZQDSPAPI_IsOutputFormatSupported");
  find(SetIOFormat, "ZQDSPAPI_SetIOFormat");
  find(Process, "ZQDSPAPI_Process");
  find(CreateComponent, "ZQDSPAPI_CreateComponent");
  find(DisposeComponent, "ZQDSPAPI_DisposeComponent");
  find(SetParameter, "ZQDSPAPI_SetParameter");
  find(ReadWriteData, "ZQDSPAPI_ReadWriteData");
  find(OnIdle, "ZQDSPAPI_OnIdle");
  find(Clear, "ZQDSPAPI_Clear");
  find(SetInputGain, "ZQDSPAPI_SetInputGain");
  find(SendParameterData, "DSPUAPI_SendParameterData");
  find(ReceiveParameterData, "DSPUAPI_ReceiveParameterData");
}

ZelkavLibrary::~ZelkavLibrary() { platform::UnloadLibrary(handle); }

}  // namespace zq::test
