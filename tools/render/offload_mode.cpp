#include "offload_mode.h"

#include <cstdlib>
#include <filesystem>

#include "platform/cpu_vendor.h"

namespace zq::render {
namespace {

constexpr char kTopologyFile[] = "offload_topology.json";

}  // namespace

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

}  // namespace zq::render
