#include "offload_mode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "emulated_dsp_client.h"
#include "platform/cpu_vendor.h"

namespace zq::render {
namespace {

constexpr char kTopologyFile[] = "offload_topology.json";

const emulator::EmulatedDspClient* Dsp() { return emulator::EmulatedDspLibrary(); }

}  // namespace

std::optional<OffloadPlatform> ParseOffloadPlatform(const std::string& name) {
  if (name == "isst") return OffloadPlatform::Isst;
  if (name == "acp") return OffloadPlatform::Acp;
  return std::nullopt;
}

std::string OffloadPlatformName() {
  return platform::ProcessorVendorText() == "AuthenticAMD" ? "ACP" : "iSST";
}

bool PrepareOffload(OffloadPlatform platform, const std::string& programPath, std::string& error) {
  if (!std::getenv("ZQ_AUDIO_TOPOLOGY")) {
    std::error_code ignored;
    std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", ignored);
    if (program.empty()) program = std::filesystem::absolute(programPath, ignored);
    const std::filesystem::path topology = program.parent_path() / kTopologyFile;
    if (!std::filesystem::exists(topology, ignored)) {
      error = "the emulated driver's topology file " + topology.string() + " is missing";
      return false;
    }
    setenv("ZQ_AUDIO_TOPOLOGY", topology.c_str(), 1);
  }
  // The board link picks the module by the processor's vendor.
  if (platform == OffloadPlatform::Isst) setenv("ZQ_CPU_VENDOR", "GenuineIntel", 1);
  if (platform == OffloadPlatform::Acp) setenv("ZQ_CPU_VENDOR", "AuthenticAMD", 1);
  return true;
}

bool PlayOnOffloadPin(int32_t* left, int32_t* right, int32_t frames) {
  const emulator::EmulatedDspClient* dsp = Dsp();
  if (!dsp || frames <= 0) return dsp != nullptr;
  static std::vector<int32_t> in, out;  // the renderer plays from one thread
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
