// The emulated driver's test interface (audio_driver.h) for a program that reaches the
// driver through real COM: the registered EmulatedAudioDriver.dll is the system's
// device enumerator, so "installing" the driver leaves the seam on the system's side
// (the Win32 wrappers over CoCreateInstance), and the records and counts are the
// server's own, read through its exports. Linked in place of zq_audiodriver, it lets
// the shared discovery table run over COM unchanged.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>
#include <type_traits>
#include <vector>

#include "audio_driver.h"
#include "support/test_environment.h"

namespace zq::audiodriver {

namespace {

struct Server {
  Server() {
    const std::string path = test::BinDir() + "/EmulatedAudioDriver.dll";
    module = LoadLibraryA(path.c_str());  // kept loaded: the counts outlive each apartment
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr);
    };
    find(comObjects, "ZqEmulatedDriverComObjects");
    find(ksCalls, "ZqEmulatedDriverKsCalls");
    find(selectorCalls, "ZqEmulatedDriverSelectorCalls");
    find(clearRecords, "ZqEmulatedDriverClearRecords");
  }
  HMODULE module = nullptr;
  int64_t (*comObjects)() = nullptr;
  void (*ksCalls)(std::vector<KsCall>*) = nullptr;
  void (*selectorCalls)(std::vector<SelectorCall>*) = nullptr;
  void (*clearRecords)() = nullptr;
};

const Server& TheServer() {
  static const Server server;
  if (!server.comObjects || !server.ksCalls || !server.selectorCalls || !server.clearRecords) {
    ADD_FAILURE() << "EmulatedAudioDriver.dll or its exports missing beside the test";
  }
  return server;
}

}  // namespace

// The system's enumerator is the registered server; the search's thread needs COM, in
// the apartment the library itself enters on a host's thread.
void InstallAsSystemDriver() {
  platform::SetAudioDeviceEnumeratorFactory(nullptr);
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)entered;  // S_FALSE after the first time: the thread stays in its apartment
}

// The COM objects the caller holds.
int64_t LiveObjects() { return TheServer().comObjects ? TheServer().comObjects() : -1; }

std::vector<KsCall> KsCalls() {
  std::vector<KsCall> calls;
  if (TheServer().ksCalls) TheServer().ksCalls(&calls);
  return calls;
}

std::vector<SelectorCall> SelectorCalls() {
  std::vector<SelectorCall> calls;
  if (TheServer().selectorCalls) TheServer().selectorCalls(&calls);
  return calls;
}

void ClearRecords() {
  if (TheServer().clearRecords) TheServer().clearRecords();
}

}  // namespace zq::audiodriver
