#include "boardlink/board_tuning.h"

#include <algorithm>

#include "diag/apo_registry_root.h"
#include "boardlink/command_line.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace zq {
namespace {

// A 4-byte value of any type, as the board link has always read it; anything that
// does not fill the 4 bytes counts as missing rather than as a partial word.
bool ReadWord(platform::RegistryKey key, const wchar_t* name, int32_t& out) {
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (platform::QueryRegistryValue(key, name, nullptr, &value, &size) != platform::reg::kSuccess) return false;
  if (size != sizeof value) return false;
  out = value;
  return true;
}

}  // namespace

void ReadBoardTuning(const char* commandLine, DBG_TRACE* trace, BoardTuning& tuning) {
  namespace reg = platform::reg;
  platform::RegistryKey root = platform::LocalMachineKey();
  if (commandLine) {
    const std::wstring deviceId = platform::Utf8ToWide(CommandLineValue(commandLine, "ohid:"));
    root = DBG_TRACE_GetAPORootRegKeyHandle(trace, deviceId.c_str());
  }
  platform::RegistryKey key = nullptr;
  if (root && platform::OpenRegistryKey(root, L"Software\\Quillon\\APO", reg::kRead | reg::kWow64_64Key, &key) ==
                  reg::kSuccess) {
    int32_t value = 0;
    if (ReadWord(key, L"DSPSetParameterDelayMs", value)) {
      ZQ_TRACE(trace, L"DSPSetParameterDelayMs from the registry: %i\n", value);
      tuning.delayMs = std::max(value, 0);
    }
    if (ReadWord(key, L"DSPSetParameterMaxSize", value)) {
      ZQ_TRACE(trace, L"DSPSetParameterMaxSize from the registry: %i\n", value);
      tuning.maxBlockSize = std::clamp(value, kMinMaxBlockSize, kTransferBufferBytes);
    }
    platform::CloseRegistryKey(key);
  }
  if (root && root != platform::LocalMachineKey()) platform::CloseRegistryKey(root);
}

}  // namespace zq
