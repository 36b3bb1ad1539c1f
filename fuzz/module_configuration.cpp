// The DSP module's configuration writes and reads, with process calls between them:
// what a tool's raw parameter block reaches. Every ParamId, multi-parameter blocks,
// fragments in any order and extreme words.
//
// One module lives for the whole run; every input starts from its reset.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "module/qnaudio_module.h"
#include "transport/simulated_module.h"

namespace {

using zq::fuzz::FuzzInput;
namespace adsp = intel_adsp;

constexpr int32_t kMaxFrames = 1100;  // above 512: process works in pieces

uint32_t ConfigId(FuzzInput& in) {
  const uint8_t pick = in.Byte();
  if (pick < 120) return zq::kMultiParameterId;
  if (pick < 240) return pick % 72;  // every ParamId and a few without an address
  return static_cast<uint32_t>(in.Word());
}

// A fragment of words; multi-parameter blocks get plausible entry headers now and then.
std::vector<int32_t> Words(FuzzInput& in, uint32_t configId) {
  std::vector<int32_t> words;
  const size_t count = in.Byte() % 160;
  for (size_t i = 0; i < count; ++i) {
    if (configId == zq::kMultiParameterId && in.Byte() < 24) {
      const int32_t entries = in.Byte() % 4;
      words.push_back((entries << 16) | (in.Byte() % 72));
      words.push_back(in.Byte() < 200 ? in.Byte() % 130 : in.Word());
    } else {
      words.push_back(in.EdgyWord());
    }
  }
  return words;
}

void Write(adsp::qnaudio::QNAudioModule& module, FuzzInput& in) {
  const uint32_t configId = ConfigId(in);
  const auto position = static_cast<adsp::FragmentPosition>(in.Flag() ? 3 : in.Byte() % 4);
  const std::vector<int32_t> words = Words(in, configId);
  const size_t bytes = words.size() * 4 - (words.empty() || in.Byte() < 200 ? 0 : in.Byte() % 4);
  const uint32_t total = in.Flag() ? static_cast<uint32_t>(bytes) : static_cast<uint32_t>(in.Word());
  size_t responseSize = 0;
  module.SetConfiguration(configId, position, total, reinterpret_cast<const uint8_t*>(words.data()), bytes, nullptr,
                          responseSize);
}

void Read(adsp::qnaudio::QNAudioModule& module, FuzzInput& in) {
  uint8_t buffer[8] = {};
  const uint32_t configId = ConfigId(in);
  const auto position = static_cast<adsp::FragmentPosition>(in.Byte() % 4);
  uint32_t total = static_cast<uint32_t>(in.Word());
  size_t size = in.Byte() % (sizeof buffer + 1);
  module.GetConfiguration(configId, position, total, in.Byte() == 0xff ? nullptr : buffer, size);
}

void Process(adsp::qnaudio::QNAudioModule& module, FuzzInput& in) {
  static std::vector<int32_t> input(2 * kMaxFrames), output(2 * kMaxFrames);
  const int32_t seed = in.Word();
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int32_t>((seed + i) * 2654435761u);
  // Sizes need not be whole frames; neither exceeds its buffer. Mostly short buffers
  // (speed), now and then the largest, which process cuts in pieces.
  const size_t inBytes = in.Byte() < 16 ? input.size() * 4 : in.Byte() * 5u;
  const size_t outBytes = in.Byte() < 16 ? (in.Byte() * 9u) % (output.size() * 4 + 1) : output.size() * 4;
  const adsp::InputStreamBuffer source{in.Byte() == 0xff ? nullptr : reinterpret_cast<const uint8_t*>(input.data()),
                                       inBytes, false};
  adsp::OutputStreamBuffer sink{reinterpret_cast<uint8_t*>(output.data()), outBytes};
  module.Process(&source, &sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zq::SimulatedModule storage = [] {
    zq::SimulatedModule s;
    s.Create();
    return s;
  }();
  adsp::qnaudio::QNAudioModule* module = storage.Module();
  if (!module) return 0;
  module->Reset();
  FuzzInput in(data, size);
  for (int calls = 0; calls < 24 && !in.Empty(); ++calls) {
    switch (in.Byte() % 8) {
      case 0: case 1: case 2: Write(*module, in); break;
      case 3: Read(*module, in); break;
      case 4: case 5: Process(*module, in); break;
      case 6: module->SetProcessingMode(in.Flag() ? in.Byte() % 3 : in.Word()); break;
      default: module->Reset(); break;
    }
  }
  return 0;
}
