#include "module_mode.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace zq::render {
namespace {

int64_t Request(ZelkavHost& host, void* graph, int32_t type, const uint8_t* input, int32_t inputSize,
                uint8_t* output) {
  return host.ReadWriteData(graph, 0, type, input, inputSize, output);
}

template <typename T>
T ReadOne(ZelkavHost& host, void* graph, int32_t type) {
  uint8_t bytes[sizeof(T)] = {};
  Request(host, graph, type, nullptr, 0, bytes);
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Bytes received by the module: waits (up to 2 s) for the queue to drain first.
int32_t BytesReceived(ZelkavHost& host, void* graph, int32_t clocks[2]) {
  uint8_t bytes[12] = {};
  Request(host, graph, ZQ_DATA_BYTES_RECEIVED_STATS, nullptr, 0, bytes);
  int32_t words[3];
  std::memcpy(words, bytes, sizeof words);
  if (clocks) {
    clocks[0] = words[1];
    clocks[1] = words[2];
  }
  return words[0];
}

}  // namespace

std::optional<uint32_t> ParameterBytesQueued(ZelkavHost& host, void* graph) {
  uint8_t bytes[4] = {};
  if (!host.ReadWriteData || Request(host, graph, ZQ_DATA_BYTES_SENT_COUNTER, nullptr, 0, bytes) != 4) return std::nullopt;
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The Linux build's seam takes the vendor from ZQ_CPU_VENDOR; the Windows library
// reads the processor alone, so there the simulation needs an Intel machine.
void ForceIntelProcessor() {
#ifndef _WIN32
  setenv("ZQ_CPU_VENDOR", "GenuineIntel", 1);
#endif
}

uint32_t GraphFlags(RenderMode mode) {
  if (mode == RenderMode::Simulation) return ZQDSPAPI_FLAG_HARDWARE | ZQDSPAPI_FLAG_SIMULATION;
  return mode == RenderMode::Offload || mode == RenderMode::Board ? ZQDSPAPI_FLAG_HARDWARE : 0;
}

const char* PlatformName(RenderMode mode) { return mode == RenderMode::Board ? "RTKUSB" : "iSST"; }

// The board's platform makes no module transport: the host type that reports its errors.
int32_t HostType(RenderMode mode) {
  return mode == RenderMode::Host || mode == RenderMode::Board ? ZQDSPAPI_HOST_STANDALONE : ZQDSPAPI_HOST_APO;
}

void PrepareModule(ZelkavHost& host, void* graph) {
  // The module starts disabled while the graph starts enabled, and the graph forwards
  // its switch only when it is set: send it as a host does.
  const uint8_t on = 1;
  host.SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);
  // The host path ends with an exact x 4; the module's output level word closest to it
  // (its default is 4 x (1 - 2^-15)).
  const float level = 1.0f;
  host.SetParameter(graph, 0, ZQ_PARAM_OUTPUT_LEVEL, 0, reinterpret_cast<const uint8_t*>(&level), sizeof level);
  if (host.ReadWriteData) Request(host, graph, ZQ_DATA_CAPTURE_LEVEL_METERS, &on, 1, nullptr);
}

void ShortenParameterBatching(const std::string& file) {
#ifdef _WIN32
  // On Windows the library reads the real registry, which a render does not change.
  (void)file;
#else
  if (std::getenv("ZQ_REGISTRY_FILE")) return;
  std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO]\n\"DSPSetParameterDelayMs\"=dword:00000000\n";
  setenv("ZQ_REGISTRY_FILE", file.c_str(), 1);
#endif
}

bool WaitForModule(ZelkavHost& host, void* graph, ModuleLinkTally& tally, std::string& error) {
  if (!host.ReadWriteData) return true;
  // The marker goes into the module's count of bytes it sent (data type -42), which it
  // raises by 4 for every read, ours among them: a value half the counter's range away
  // from the count now is the marker, whatever reads follow it.
  uint8_t words[12] = {};
  Request(host, graph, ZQ_DATA_BYTES_SENT_STATS, nullptr, 0, words);  // also waits until the queue drained
  uint32_t sent = 0;
  std::memcpy(&sent, words, sizeof sent);
  const uint32_t marker = sent + 0x80000000u;
  const std::optional<uint32_t> queuedBefore = ParameterBytesQueued(host, graph);
  Request(host, graph, ZQ_DATA_SEND_BYTES_SENT, reinterpret_cast<const uint8_t*>(&marker), sizeof marker, nullptr);
  const uint32_t queued = ParameterBytesQueued(host, graph).value_or(0);
  if (queuedBefore && queued != *queuedBefore) tally.markerBytes += queued - *queuedBefore;
  constexpr uint32_t kLanded = 0x10000000u;  // reads after the marker raise it by far less
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    Request(host, graph, ZQ_DATA_BYTES_SENT_STATS, nullptr, 0, words);
    std::memcpy(&sent, words, sizeof sent);
    if (sent - marker < kLanded) break;
    if (std::chrono::steady_clock::now() > deadline) {
      error = "the DSP module took none of the parameter writes the library queued within 3 s, so the audio would "
              "not be this preset's render";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const auto received = static_cast<uint32_t>(BytesReceived(host, graph, nullptr));
  if (uint64_t{received} + tally.supersededBytes < queued) {
    error = "the DSP module received " + std::to_string(received) + " of the " + std::to_string(queued) +
            " parameter bytes the library queued" +
            (tally.supersededBytes ? " (" + std::to_string(tally.supersededBytes) + " of them replaced before they were sent)"
                                   : std::string()) +
            ": the link dropped the rest, so the audio would not be this preset's render";
    return false;
  }
  return true;
}

std::optional<ModuleCounters> ReadModuleCounters(ZelkavHost& host, void* graph) {
  if (!host.ReadWriteData) return std::nullopt;
  ModuleCounters c;
  c.moduleVersion = ReadOne<uint32_t>(host, graph, ZQ_DATA_MODULE_VERSION);
  c.cycleCount = ReadOne<int32_t>(host, graph, ZQ_DATA_DSP_CYCLE_COUNT);
  c.frameCount = ReadOne<int32_t>(host, graph, ZQ_DATA_DSP_FRAME_COUNT);
  int32_t clocks[2];
  c.bytesReceived = BytesReceived(host, graph, clocks);
  c.receivedClockStart = clocks[0];
  c.receivedClockEnd = clocks[1];
  uint8_t meters[8];
  Request(host, graph, ZQ_DATA_INPUT_LEVEL_METERS, nullptr, 0, meters);
  std::memcpy(c.inputMeters, meters, sizeof meters);
  Request(host, graph, ZQ_DATA_OUTPUT_LEVEL_METERS, nullptr, 0, meters);
  std::memcpy(c.outputMeters, meters, sizeof meters);
  return c;
}

std::string FormatModuleCounters(const ModuleCounters& c) {
  const uint32_t v = c.moduleVersion;
  char text[512];
  // The meters hold the last peak as a fraction of full scale.
  const auto db = [](float m) { return m > 0 ? 20.0 * std::log10(static_cast<double>(m)) : -INFINITY; };
  // The clock is a free-running 32-bit counter: read unsigned, it never shows negative.
  std::snprintf(text, sizeof text,
                "module:     version %u.%u.%u.%u\n"
                "module:     last buffer %d frames, %d counter ticks\n"
                "module:     %d parameter bytes received (clock %u .. %u)\n"
                "meters:     in %.2f, %.2f dBFS peak; out %.2f, %.2f dBFS peak\n",
                v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24, c.frameCount, c.cycleCount, c.bytesReceived,
                static_cast<uint32_t>(c.receivedClockStart), static_cast<uint32_t>(c.receivedClockEnd),
                db(c.inputMeters[0]), db(c.inputMeters[1]), db(c.outputMeters[0]), db(c.outputMeters[1]));
  return text;
}

void PrintModuleCounters(const ModuleCounters& counters) { std::fputs(FormatModuleCounters(counters).c_str(), stdout); }

}  // namespace zq::render
