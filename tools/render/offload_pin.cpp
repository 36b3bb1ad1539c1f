// The parts of offload mode that do not depend on how the emulated driver is reached:
// the platform option, the audio through the offload pin and the driver's statistics.
// The Linux renderer and the Windows host demo both build it.
#include <cstdio>
#include <vector>

#include "emulated_dsp_client.h"
#include "offload_mode.h"

namespace zq::render {
namespace {

const emulator::EmulatedDspClient* Dsp() { return emulator::EmulatedDspLibrary(); }

}  // namespace

std::optional<OffloadPlatform> ParseOffloadPlatform(const std::string& name) {
  if (name == "isst") return OffloadPlatform::Isst;
  if (name == "acp") return OffloadPlatform::Acp;
  return std::nullopt;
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

std::string FormatOffloadStatistics(const OffloadStatistics& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "driver:     %u parameter blocks (%llu bytes) received, %u reads answered\n"
                "driver:     %llu frames played on the offload pin\n",
                s.parameterBlocks, static_cast<unsigned long long>(s.parameterBytes), s.parameterReads,
                static_cast<unsigned long long>(s.offloadFrames));
  return text;
}

void PrintOffloadStatistics(const OffloadStatistics& s) { std::fputs(FormatOffloadStatistics(s).c_str(), stdout); }

}  // namespace zq::render
