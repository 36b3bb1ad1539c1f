// The renderer's offload mode for the Windows build. The emulated driver is the
// prefix's registered Core Audio (scripts/wine-render registers it), and it reads the
// topology named in ZQ_AUDIO_TOPOLOGY: the file shipped beside the program unless the
// variable is set. The library picks its platform by the processor alone here, so a
// platform cannot be forced. The audio is played on the offload pin through the same
// emulated DSP library the driver hosts, loaded by name in this process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "emulated_dsp_client.h"
#include "offload_mode.h"

namespace zq::render {
namespace {

constexpr wchar_t kTopologyFile[] = L"offload_topology.json";

const emulator::EmulatedDspClient* Dsp() { return emulator::EmulatedDspLibrary(); }

}  // namespace

std::optional<OffloadPlatform> ParseOffloadPlatform(const std::string& name) {
  if (name == "isst") return OffloadPlatform::Isst;
  if (name == "acp") return OffloadPlatform::Acp;
  return std::nullopt;
}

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

bool PlayOnOffloadPin(int32_t* left, int32_t* right, int32_t frames) {
  const emulator::EmulatedDspClient* dsp = Dsp();
  if (!dsp || frames <= 0) return dsp != nullptr;
  static std::vector<int32_t> in, out;  // the demo plays from one thread
  in.resize(2 * static_cast<size_t>(frames));
  out.resize(in.size());
  for (int32_t i = 0; i < frames; ++i) {
    in[2 * i] = left[i];
    in[2 * i + 1] = right[i];
  }
  dsp->ProcessOffload(in.data(), out.data(), static_cast<uint32_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = out[2 * i];
    right[i] = out[2 * i + 1];
  }
  return true;
}

std::optional<OffloadStatistics> ReadOffloadStatistics() {
  const emulator::EmulatedDspClient* dsp = Dsp();
  if (!dsp) return std::nullopt;
  EmulatedDspStatistics s{};
  dsp->GetStatistics(&s);
  return OffloadStatistics{s.parameterBlocks, s.parameterBytes, s.parameterReads, s.offloadFrames};
}

void PrintOffloadStatistics(const OffloadStatistics& s) {
  std::printf("driver:     %u parameter blocks (%llu bytes) received, %u reads answered\n", s.parameterBlocks,
              static_cast<unsigned long long>(s.parameterBytes), s.parameterReads);
  std::printf("driver:     %llu frames played on the offload pin\n", static_cast<unsigned long long>(s.offloadFrames));
}

}  // namespace zq::render
