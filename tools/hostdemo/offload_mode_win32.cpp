// The renderer's offload mode for the Windows build. The emulated driver is the
// prefix's registered Core Audio (scripts/wine-render registers it), and it reads the
// topology named in ZQ_AUDIO_TOPOLOGY: the file shipped beside the program unless the
// variable is set. The library picks its platform by the processor alone here, so a
// platform cannot be forced. The audio is played on the offload pin through the same
// emulated DSP library the driver hosts, loaded by name in this process (offload_pin.cpp).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "offload_mode.h"

namespace zq::render {
namespace {

constexpr wchar_t kTopologyFile[] = L"offload_topology.json";

}  // namespace

bool PrepareOffload(OffloadPlatform platform, const std::string&, std::string& error) {
  if (platform != OffloadPlatform::Machine) {
    error = "the Windows library picks its DSP platform by the processor; --platform is not available here";
    return false;
  }
  if (std::getenv("ZQ_AUDIO_TOPOLOGY")) return true;
  std::vector<wchar_t> program(32768);
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  if (length == 0 || length >= program.size()) {
    error = "cannot find the program's folder";
    return false;
  }
  const std::filesystem::path topology = std::filesystem::path(program.data()).parent_path() / kTopologyFile;
  std::error_code ignored;
  if (!std::filesystem::exists(topology, ignored)) {
    error = "the emulated driver's topology file " + topology.string() + " is missing";
    return false;
  }
  // Both the CRT's copy (getenv in the driver) and the process environment.
  _wputenv_s(L"ZQ_AUDIO_TOPOLOGY", topology.c_str());
  SetEnvironmentVariableW(L"ZQ_AUDIO_TOPOLOGY", topology.c_str());
  return true;
}

}  // namespace zq::render
