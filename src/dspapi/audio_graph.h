#pragma once
// The engine instance the host creates per effect instance.
#include <zqdspapi.h>
#include <atomic>
#include <cstdint>

#include "boardlink/hifi2_board.h"
#include "diag/trace_target.h"
#include "dspapi/component_types.h"
#include "dspapi/soft_mute.h"
#include "dspapi/stream_format.h"

namespace zq {

constexpr int32_t kMaxComponents = 100;

struct AudioGraph {
  std::atomic<uint8_t> ProcessBusy;
  std::atomic<uint8_t> GraphChangePending;
  Component* ComponentSlots[kMaxComponents];
  int32_t DSPComponentMaxId;
  StreamFormat InputFormat;
  StreamFormat OutputFormat;
  SoftMuteState SoftMute;
  uint8_t IsEnabled;  // flags and gain words below are shared with the audio thread
  uint8_t BypassAll;
  uint8_t NoBulkCut;
  int32_t InputGain;
  int32_t OutputLevel;
  int32_t OutputGain;
  int32_t BulkCut;
  uint8_t Hardware;
  uint8_t Simulation;
  int32_t PresetVersion;
  HostCallbackRoutine HostCallback;
  void* HostContext;
  int32_t HostType;
  HiFi2Board Board;
  CTraceFuncCallTarget* Trace;  // owned through Board.logTargetKeeper
  uint8_t DisableInputGain;
  // The type each slot's component was created with, so that Free can dispose what a
  // host left behind.
  int32_t ComponentTypes[kMaxComponents];
  // Interleaved (L, R) frames of the simulation path.
  int32_t StagingIn[2 * kBlockFrames];
  int32_t StagingOut[2 * kBlockFrames];
};

// The initial gain words: GainToFixed of 0.125, 4.0, 1.0 and 0.57543993 (-4.8 dB).
constexpr int32_t kInitialInputGain = 0x04000000;  // 0.5 x the headroom's 0.25, in Q2.29
constexpr int32_t kInitialOutputLevel = 0x7FFFFF00;
constexpr int32_t kInitialOutputGain = 0x20000000;
constexpr int32_t kInitialBulkCut = 0x126A0100;

constexpr wchar_t kDefaultIsstModuleId[] = L"{87D8A092-047A-4409-8255-F0890CF2E8DB}";
constexpr wchar_t kDefaultAcpModuleId[] = L"{B6298073-3207-4D27-9E24-7F02F14B0D70}";

// Null only when the graph or its trace target cannot be allocated.
AudioGraph* InitializeGraph(uint32_t flags, const char* platformName, const char* commandLine,
                            HostCallbackRoutine hostCallback, void* hostContext, int32_t hostType);
void FreeGraph(AudioGraph* graph);

// True when logging is on for the graph.
inline bool LoggingOn(const AudioGraph* graph) { return DBG_TRACE_IsOn(graph->Trace); }

}  // namespace zq
