// zelkav-live: plays a file (looping) or the built-in demo through Zelkav64 in real
// time, as a host does, and takes control lines on standard input while it plays.
// Standard output carries the blocks (live_block.h); standard error the engine's text:
// "ready", one "ok BLOCK" or "error: ..." per control line, and the end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "demo_signal.h"
#include "live_engine.h"
#include "offload_mode.h"
#include "preset.h"
#include "wav_io.h"

namespace {

using namespace zq;

constexpr char kUsage[] =
    "usage: zelkav-live [INPUT] [--preset FILE] [--preset-b FILE] [--mode host|sim|offload]\n"
    "                   [--platform isst|acp] [--blocks N] [--wait] [--library PATH]\n"
    "Plays INPUT (any rate, looping; the front pair) or the built-in demo through the library in\n"
    "10 ms blocks paced by the clock. Standard input takes control lines:\n"
    "  [a.|b.]KEY = VALUE   a preset key or a parameter code (docs/tuning.md), to A or B\n"
    "  [a.|b.]load = FILE   a whole preset\n"
    "  listen = a|b         which graph is heard (--preset-b runs B beside A, host mode only)\n"
    "  quit\n"
    "--wait: after \"ready\" the engine waits for the line \"go\" before its clock starts (engines\n"
    "started together begin together).\n"
    "Standard output carries each block: a 48-byte header (index, timing, CPU time, dropouts)\n"
    "and 480 stereo frames of little-endian floats.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "zelkav-live: %s\n", message.c_str());
  return 2;
}

// The built-in demo as interleaved stereo words at 48 kHz; a file is streamed instead.
std::vector<int32_t> DemoLoop() {
  const render::Audio audio = render::AudioFromFloats(render::DemoSignal(8.0), 2, live::kSampleRate);
  return audio.samples;
}

bool WriteAll(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, presetA, presetB, library, modeName = "host", platformName;
  uint64_t blockLimit = 0;
  bool wait = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--wait") {
      wait = true;
      continue;
    }
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return Fail(arg + " needs a value\n" + kUsage);
      const std::string value = argv[++i];
      if (arg == "--preset") {
        presetA = value;
      } else if (arg == "--preset-b") {
        presetB = value;
      } else if (arg == "--mode") {
        modeName = value;
      } else if (arg == "--platform") {
        platformName = value;
      } else if (arg == "--library") {
        library = value;
      } else if (arg == "--blocks") {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || *end || value[0] == '-' || n == 0 || n > 1'000'000'000ULL) {
          return Fail("--blocks takes a whole number from 1 to 1000000000, not \"" + value + "\"");
        }
        blockLimit = n;
      } else {
        return Fail("unknown option " + arg + "\n" + kUsage);
      }
    } else if (input.empty()) {
      input = arg;
    } else {
      return Fail(std::string("one input at most\n") + kUsage);
    }
  }

  live::EngineOptions options;
  if (modeName == "host") {
    options.mode = render::RenderMode::Host;
  } else if (modeName == "sim") {
    options.mode = render::RenderMode::Simulation;
    render::ForceIntelProcessor();
  } else if (modeName == "offload") {
    options.mode = render::RenderMode::Offload;
  } else {
    return Fail("--mode takes host, sim or offload, not \"" + modeName + "\"");
  }
  std::optional<render::OffloadPlatform> platform = render::OffloadPlatform::Machine;
  if (!platformName.empty()) {
    platform = render::ParseOffloadPlatform(platformName);
    if (!platform) return Fail("--platform takes isst or acp, not \"" + platformName + "\"");
    if (options.mode != render::RenderMode::Offload) return Fail("--platform applies to --mode offload only");
  }
  std::string error;
  if (options.mode == render::RenderMode::Offload && !render::PrepareOffload(*platform, argv[0], error)) {
    return Fail(error);
  }
  if (!live::ReadPresetFile(presetA, options.presets[0], error)) return Fail(error);
  options.twoGraphs = !presetB.empty();
  if (options.twoGraphs && !live::ReadPresetFile(presetB, options.presets[1], error)) return Fail(error);
  if (input.empty()) {
    options.loop = DemoLoop();
  } else {
    options.inputPath = input;
  }
  options.blockLimit = blockLimit;

  render::ZelkavHost host(library);
  if (!host.error().empty()) return Fail(host.error());
  live::LiveEngine engine(host);
  if (!engine.Prepare(std::move(options), error)) return Fail(error);
  if (engine.reader().fileChannels() > 2) {
    std::fprintf(stderr, "note: the input has %d channels; live listening plays the front pair only\n",
                 engine.reader().fileChannels());
  }
  std::fprintf(stderr, "ready\n");
  if (wait) {
    std::string line;
    while (std::getline(std::cin, line) && line != "go") {
      std::fprintf(stderr, "error: the engine waits for \"go\" before it takes changes\n");
    }
    if (line != "go") {
      engine.Stop();
      std::fprintf(stderr, "stopped\n");
      return 0;
    }
  }
  engine.StartAudioThread();

  // The control thread: a change is applied when its line arrives. The end of standard
  // input (the controller went away) ends a run without a block limit.
  std::mutex control;
  bool quit = false;
  std::thread([&] {
    for (std::string line; std::getline(std::cin, line);) {
      const std::lock_guard<std::mutex> hold(control);
      if (quit) return;
      live::ControlCommand command;
      if (!live::ParseControlLine(line, engine.presets(), command, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        continue;
      }
      if (command.kind == live::ControlCommand::Kind::Nothing) continue;
      if (command.kind == live::ControlCommand::Kind::Quit) break;
      const int64_t block = engine.Apply(command, error);
      if (block < 0) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
      } else {
        std::fprintf(stderr, "ok %lld\n", static_cast<long long>(block));
      }
    }
    const std::lock_guard<std::mutex> hold(control);
    if (!quit && blockLimit == 0) quit = true;
  }).detach();

  // The writer: blocks from the ring to standard output, as they come. A reader that
  // stops supplying the input (the file went away) is said once; the blocks go on.
  bool written = true, inputReported = false;
  for (;;) {
    if (!inputReported) {
      if (const std::string problem = engine.reader().problem(); !problem.empty()) {
        const std::lock_guard<std::mutex> hold(control);
        std::fprintf(stderr, "error: the input stopped: %s\n", problem.c_str());
        inputReported = true;
      }
    }
    if (const live::LiveBlock* block = engine.ring().Peek()) {
      written = WriteAll(block, sizeof *block);
      engine.ring().Release();
      if (!written) break;
      continue;
    }
    {
      const std::lock_guard<std::mutex> hold(control);
      if (quit || engine.finished()) {
        if (!engine.ring().Peek()) break;
        continue;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    const std::lock_guard<std::mutex> hold(control);
    quit = true;
    engine.Stop();
  }
  std::fprintf(stderr, "stopped\n");
  std::fflush(stderr);
  // The control thread may still wait for a line; the process ends without it.
  std::_Exit(written ? 0 : 1);
}
