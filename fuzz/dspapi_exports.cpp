// Parameters, read/write requests, formats and Process through the library's exports,
// as a host (or a tool that got hold of the graph) may call them with any bytes.
//
// Two graphs live for the whole run: a host-path graph (no board link) and a
// preset-capture graph (host type 4 on iSST, whose board link keeps what is sent).
// Each input picks one, gets a fresh component 0, and runs a stream of calls.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dspapi/zqdspapi.h"
#include "fuzz_input.h"

namespace {

using zq::fuzz::FuzzInput;

constexpr int32_t kMaxFrames = 1200;  // above 512, so Process cuts buffers in pieces
constexpr int32_t kMaxChannels = 8;
constexpr size_t kOutputBytes = 64 * 1024;  // no output size is passed: the host's buffer is large

struct Graphs {
  Graphs() {
    if (!host || !capture) std::fprintf(stderr, "fuzz_dspapi_exports: a graph could not be made\n");
  }
  void* host = ZQDSPAPI_Initialize(0, "iSST", "", nullptr, nullptr, 2);
  void* capture = ZQDSPAPI_Initialize(ZQDSPAPI_FLAG_HARDWARE, "iSST", "presetver:3", nullptr, nullptr, 4);
};

int32_t ComponentId(FuzzInput& in) {
  const uint8_t pick = in.Byte();
  if (pick < 200) return 0;
  if (pick < 230) return pick % 4 == 0 ? -1 : pick % 4 == 1 ? 99 : pick % 4 == 2 ? 100 : 1;
  return in.Word();
}

// Graph-level codes are negative and small; the component's are small positive ones.
int32_t Code(FuzzInput& in, int32_t lowest) {
  const uint8_t pick = in.Byte();
  if (pick < 100) return -static_cast<int32_t>(pick % (1 - lowest));
  if (pick < 200) return pick % 16;
  return in.Word();
}

ZQStreamFormat Format(FuzzInput& in) {
  ZQStreamFormat f{};
  f.ChannelCount = in.Flag() ? 2 + in.Byte() % 7 : in.Word();
  f.ChannelMask = static_cast<uint32_t>(in.Word());
  f.FrameCount = in.Flag() ? in.Byte() * 8 : in.Word();
  f.SampleRate = in.Flag() ? 48000 : in.Word();
  for (auto& s : f.ChannelSlots) s = in.Byte();
  for (auto& s : f.SlotSpeakers) s = in.Byte();
  return f;
}

void Process(void* graph, FuzzInput& in) {
  static std::vector<int32_t> samples(static_cast<size_t>(kMaxFrames) * kMaxChannels);
  int32_t* channels[kMaxChannels];
  const uint8_t missing = in.Byte();  // a clear bit drops that channel's pointer
  for (int32_t c = 0; c < kMaxChannels; ++c) {
    channels[c] = (missing & (1u << c)) || in.Flag() ? samples.data() + c * kMaxFrames : nullptr;
  }
  const int32_t seed = in.Word();
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(seed * (i + 1) * 2654435761u) & ~0xff;
  ZQStreamFormat input = Format(in), output = Format(in);
  // The host's contract: every pointer it passes holds the output's frame count.
  const int32_t frames = in.Flag() ? in.Word() % (kMaxFrames + 1) : in.Byte() * 5;
  output.FrameCount = frames > kMaxFrames ? kMaxFrames : frames;
  if (in.Flag()) input.FrameCount = output.FrameCount;
  ZQBufferList buffers{in.Byte() == 0xff ? nullptr : channels};
  ZQDSPAPI_Process(graph, &buffers, &input, &output);
}

void Call(void* graph, FuzzInput& in) {
  static std::vector<uint8_t> output(kOutputBytes);
  switch (in.Byte() % 9) {
    case 0:
    case 1: {
      const int32_t component = ComponentId(in);
      const int32_t code = Code(in, -40);
      const int32_t channel = in.Flag() ? 0 : in.Word();
      const auto payload = in.Bytes(in.Byte());
      const bool null = in.Byte() == 0xff;
      // The size may claim less than the payload, never more than the caller holds.
      const int32_t size = static_cast<int32_t>(payload.size()) - (in.Flag() ? in.Byte() % 5 : 0);
      ZQDSPAPI_SetParameter(graph, component, code, channel, null ? nullptr : payload.data(), size);
      break;
    }
    case 2:
    case 3: {
      const int32_t component = ComponentId(in);
      const int32_t type = Code(in, -50);
      const auto payload = in.Bytes(in.Byte() % 64);
      const bool null = in.Byte() == 0xff;
      ZQDSPAPI_ReadWriteData(graph, component, type, null ? nullptr : payload.data(),
                             static_cast<int32_t>(payload.size()), output.data());
      break;
    }
    case 4:
    case 5: Process(graph, in); break;
    case 6: {
      ZQStreamFormat input = Format(in), out = Format(in);
      switch (in.Byte() % 3) {
        case 0: ZQDSPAPI_IsInputFormatSupported(graph, &input); break;
        case 1: ZQDSPAPI_IsOutputFormatSupported(graph, &out); break;
        default: ZQDSPAPI_SetIOFormat(graph, &input, &out); break;
      }
      break;
    }
    case 7: ZQDSPAPI_SetInputGain(graph, in.Float()); break;
    default:
      if (in.Flag()) {
        ZQDSPAPI_Clear(graph, ComponentId(in));
      } else {
        ZQDSPAPI_OnIdle(graph);
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Graphs graphs;
  FuzzInput in(data, size);
  void* graph = in.Flag() ? graphs.capture : graphs.host;
  if (!graph) return 0;
  // A fresh component each input; graph-level settings carry over, as they would
  // for a host that keeps calling.
  ZQDSPAPI_DisposeComponent(graph, 0, 0);
  ZQDSPAPI_CreateComponent(graph, 0, 0, 48000, 48000);
  for (int calls = 0; calls < 64 && !in.Empty(); ++calls) Call(graph, in);
  return 0;
}
