#include "emulated_dsp_client.h"

#include <type_traits>

#include "platform/dynamic_library.h"

namespace zq::emulator {
namespace {

EmulatedDspClient* Load() {
  static EmulatedDspClient client;
  platform::LibraryHandle library = platform::LoadLibraryByName(L"EmulatedDsp.dll");
  if (!library) return nullptr;
  bool complete = true;
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::FindSymbol(library, name));
    complete = complete && fn;
  };
  find(client.PPParameter, "EmulatedDsp_PPParameter");
  find(client.ACPParameter, "EmulatedDsp_ACPParameter");
  find(client.ProcessOffload, "EmulatedDsp_ProcessOffload");
  find(client.GetStatistics, "EmulatedDsp_GetStatistics");
  find(client.ReadField, "EmulatedDsp_ReadField");
  find(client.ReadRunningField, "EmulatedDsp_ReadRunningField");
  find(client.Reset, "EmulatedDsp_Reset");
  if (!complete) {
    platform::UnloadLibrary(library);
    return nullptr;
  }
  return &client;
}

}  // namespace

const EmulatedDspClient* EmulatedDspLibrary() {
  static const EmulatedDspClient* client = Load();
  return client;
}

}  // namespace zq::emulator
