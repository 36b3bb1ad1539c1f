#pragma once
// The renderer's `sim` mode: the graph is created with Hardware and Simulation on the
// iSST platform, so parameters reach the in-process DSP module through the
// parameterization thread and the audio runs through the module. Its counters are
// read back through ZQDSPAPI_ReadWriteData.
#include <cstdint>
#include <optional>
#include <string>

#include "zelkav_host.h"

namespace zq::render {

// Offload: Hardware alone, the audio played through the emulated driver (offload_mode.h).
// Board: Hardware on the Realtek platform, the audio run by the emulated board (board_mode.h).
enum class RenderMode { Host, Simulation, Offload, Board };

struct ModuleCounters {
  uint32_t moduleVersion = 0;
  int32_t cycleCount = 0;
  int32_t frameCount = 0;
  int32_t bytesReceived = 0;
  int32_t receivedClockStart = 0, receivedClockEnd = 0;
  float inputMeters[2] = {}, outputMeters[2] = {};
};

// The board link picks the Intel module only on an Intel processor; the CPU-vendor
// override makes it do so on any machine. Call before the library is loaded.
void ForceIntelProcessor();

uint32_t GraphFlags(RenderMode mode);
const char* PlatformName(RenderMode mode);  // "RTKUSB" for the board, else "iSST"
int32_t HostType(RenderMode mode);  // 3 with a module: the board link creates its transport

// After the preset: enables the module and turns the meter capture on (the calls are
// queued; the caller waits for their arrival).
void PrepareModule(ZelkavHost& host, void* graph);

// The parameterization thread gathers parameter calls for DSPSetParameterDelayMs (20 ms
// by default) before it sends them. The renderer waits for every call's arrival before
// the next block anyway, so the gathering only costs time: without a registry of the
// caller's (ZQ_REGISTRY_FILE), one of the renderer's own, written as `file` (in the
// render's private folder, which removes it), sets the delay to 0. Call before the
// library is loaded.
void ShortenParameterBatching(const std::string& file);

// The graph's count of parameter bytes queued for the DSP (data type -39); nothing when
// the library has no ZQDSPAPI_ReadWriteData or the request gives no count.
std::optional<uint32_t> ParameterBytesQueued(ZelkavHost& host, void* graph);

// What the waits for a module learn about its link over a render.
struct ModuleLinkTally {
  // Bytes the library counted for values that a later call of the same code replaced
  // before the link sent them: its queue keeps only the newest value of a parameter, so
  // they never reach the module, and that is no loss.
  uint64_t supersededBytes = 0;
  uint32_t markerBytes = 0;  // the waits' own marker writes, counted by both ends
};

// Waits until every parameter write queued so far has reached the module. The byte
// counts cannot tell that (the library counts every queued write, the module only what
// was sent), so the wait queues a marker once the library's queue has drained, into a
// field of the module that nothing else writes and that only our reads count into, and
// waits until the module holds it: the link sends in order, so all before it has landed.
// Then the module's count must make up the library's but for the superseded values;
// false with `error` when the marker did not land within 3 s, or when less arrived
// (the link dropped what it could not send).
bool WaitForModule(ZelkavHost& host, void* graph, ModuleLinkTally& tally, std::string& error);

// Empty when the library has no ZQDSPAPI_ReadWriteData.
std::optional<ModuleCounters> ReadModuleCounters(ZelkavHost& host, void* graph);

// The summary's lines of the counters; Print writes them to standard output.
std::string FormatModuleCounters(const ModuleCounters& counters);
void PrintModuleCounters(const ModuleCounters& counters);

}  // namespace zq::render
