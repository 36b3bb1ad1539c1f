// A small host: creates a graph through the exports, negotiates stereo formats,
// processes a generated stereo buffer in the host path and reports what happened.
//
//   zq-hostdemo [--frames N]
//   zq-hostdemo --mode host|sim|offload [-o OUTPUT.wav] [--demo-seconds S]   (Windows build)
//
// With --mode or -o (the Windows build), it renders the renderer's built-in demo with
// the renderer's default preset, as `zelkav-render --mode ...` does on Linux, and
// writes a 24-bit WAV (out.wav unless -o names one). Offload needs the emulated driver
// registered as the system's (scripts/wine-render does that in a prefix of its own).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "dspapi/zqdspapi.h"
#ifdef ZQ_HOSTDEMO_RENDER
#include "demo_render.h"
#endif

namespace {

void Notify(void*, int32_t first, int32_t second, const char* text) {
  std::printf("host notification: %d, %d, %s\n", first, second, text ? text : "(none)");
}

double PeakDb(const std::vector<int32_t>& samples) {
  double peak = 0;
  for (int32_t s : samples) peak = std::fmax(peak, std::fabs(static_cast<double>(s)));
  return peak > 0 ? 20.0 * std::log10(peak / 2147483648.0) : -INFINITY;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 480;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mode") == 0 || std::strcmp(argv[i], "-o") == 0 ||
        std::strcmp(argv[i], "--demo-seconds") == 0) {
#ifdef ZQ_HOSTDEMO_RENDER
      return zq::hostdemo::RenderDemo(argc, argv);
#else
      std::fprintf(stderr, "%s is the Windows build's; zelkav-render renders here\n", argv[i]);
      return 2;
#endif
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
  }
  if (frames < 0 || frames > 48000 * 60) {
    std::fprintf(stderr, "--frames must be 0 .. 2880000\n");
    return 2;
  }

  void* graph = ZQDSPAPI_Initialize(0, "iSST", "presetver:1", Notify, nullptr, 2);
  if (!graph) {
    std::fprintf(stderr, "ZQDSPAPI_Initialize failed\n");
    return 1;
  }
  std::printf("graph created (host path, platform iSST)\n");

  ZQStreamFormat input{6, 0x3F, frames, 48000, {}, {}};
  ZQStreamFormat output = input;
  const int inResult = ZQDSPAPI_IsInputFormatSupported(graph, &input);
  const int outResult = ZQDSPAPI_IsOutputFormatSupported(graph, &output);
  std::printf("proposed 6 channels: input answer %d, output answer %d, now %d channels, mask 0x%X\n", inResult,
              outResult, output.ChannelCount, output.ChannelMask);
  ZQDSPAPI_SetIOFormat(graph, &input, &output);

  // 1 kHz on the left, 440 Hz on the right, at -6 dBFS, as 24-bit samples in 32-bit words.
  std::vector<int32_t> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = static_cast<int32_t>(std::lround(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0) * 8388607)) * 256;
    right[i] = static_cast<int32_t>(std::lround(0.5 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0) * 8388607)) * 256;
  }
  const double inLeft = PeakDb(left), inRight = PeakDb(right);
  int32_t* channels[2] = {left.data(), right.data()};
  ZQBufferList buffers{channels};
  ZQDSPAPI_Process(graph, &buffers, &input, &output);
  std::printf("processed %d frames: left peak %.2f -> %.2f dBFS, right peak %.2f -> %.2f dBFS\n", frames, inLeft,
              PeakDb(left), inRight, PeakDb(right));

  ZQDSPAPI_Free(graph);
  std::printf("graph released\n");
  return 0;
}
