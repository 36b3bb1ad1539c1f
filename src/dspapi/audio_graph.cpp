#include "dspapi/audio_graph.h"

#include <zqdspapi.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "boardlink/param_table.h"
#include "diag/trace_scope.h"
#include "boardlink/command_line.h"
#include "dspapi/components.h"
#include "dspapi/module_identifiers.h"
#include "dspapi/sibling_library.h"
#include "platform/text.h"
#include "transport/audio_dsp_comm.h"

namespace zq {
namespace {

// Stands in for a host that passes no notification routine, so the board link can
// always call one.
void IgnoreHostNotification(void*, int32_t, int32_t, const char*) {}

void LogArguments(AudioGraph* graph, const char* platformName, const char* commandLine, int32_t hostType) {
  if (!LoggingOn(graph)) return;
  const std::wstring platform = platform::Utf8ToWide(platformName ? platformName : "");
  const std::wstring line = platform::Utf8ToWide(commandLine ? commandLine : "");
  DBG_TRACE_Print(graph->Trace, L"Hardware = %i, PlatformName = %s, CommandLine = %s, HostType = %i.\n",
                  static_cast<int32_t>(graph->Hardware), platform.c_str(), line.c_str(), hostType);
}

void ChoosePlatform(AudioGraph* graph, const char* platformName) {
  if (platformName && std::strcmp(platformName, "iSST") == 0) {
    ZQ_TRACE(graph->Trace, L"HiFi2Platform_iSST selected.\n");
    graph->Board.platform = kPlatformIsst;
    graph->Board.paramTable = new ParamTable();
  } else {
    ZQ_TRACE(graph->Trace, L"HiFi2Platform_RTKUSB selected.\n");
    graph->Board.platform = kPlatformRtkUsb;
    graph->Board.paramTable = &LibraryParamTable();
  }
}

// The graph's trace target at the end of its last holder (the graph, or a
// parameterization thread that release gave up).
void CloseAndDeleteTrace(void* target) {
  auto* trace = static_cast<CTraceFuncCallTarget*>(target);
  DBG_TRACE_CloseLogSink(trace);
  delete trace;
}

// What the graph holds besides its own records: the board link, the transport and the
// sibling library.
void ReleaseGraphLinks(AudioGraph* graph) {
  HiFi2Board& board = graph->Board;
  HiFi2_Board_Free(&board, board.platform, graph->HostCallback, graph->HostContext, graph->HostType);
  delete board.transport;
  board.transport = nullptr;
  ReleaseSiblingLibrary(board);
}

// The log sink, the graph's parameter table, its trace target and the graph itself.
void ReleaseGraphRecords(AudioGraph* graph) {
  HiFi2Board& board = graph->Board;
  if (board.paramTable != &LibraryParamTable()) delete board.paramTable;
  board.paramTable = nullptr;
  // Closes the log sink and deletes the trace target, unless a parameterization thread
  // that release gave up still holds it; that thread does so when it ends.
  board.logTargetKeeper.reset();
  delete graph;
}

void BuildGraph(AudioGraph* graph, uint32_t flags, const char* platformName, const char* commandLine,
                HostCallbackRoutine hostCallback, void* hostContext, int32_t hostType) {
  HiFi2Board& board = graph->Board;
  board.logTarget = graph->Trace;

  graph->Hardware = (flags & ZQDSPAPI_FLAG_HARDWARE) ? 1 : 0;
  graph->Simulation = (flags & ZQDSPAPI_FLAG_SIMULATION) ? 1 : 0;
  board.hardware = graph->Hardware != 0;
  board.simulation = graph->Simulation != 0;
  std::wcsncpy(board.isstModuleId, kDefaultIsstModuleId, kModuleIdCapacity - 1);
  std::wcsncpy(board.acpModuleId, kDefaultAcpModuleId, kModuleIdCapacity - 1);

  // Logging: only the effect host may turn it on.
  graph->Trace->hostContext = hostContext;
  graph->Trace->hostRoutine = hostCallback;
  graph->Trace->enabled = hostType == ZQDSPAPI_HOST_APO && DBG_TRACE_ConnectLogSink(graph->Trace, L"APO", L"ZELKAV");
  DBG_TRACE_SetName(graph->Trace, L"ZELKAV");
  {
    CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_Initialize");
    LogArguments(graph, platformName, commandLine, hostType);
    ApplyModuleIdOverrides(board, graph->Trace);
    graph->HostType = hostType;

    const std::string presetVersion = CommandLineValue(commandLine, "presetver:");
    if (!presetVersion.empty()) graph->PresetVersion = ParseDecimal(presetVersion);

    graph->HostCallback = hostCallback ? hostCallback : IgnoreHostNotification;
    graph->HostContext = hostContext;

    ChoosePlatform(graph, platformName);

    graph->DSPComponentMaxId = -1;
    graph->IsEnabled = 1;
    graph->InputGain = kInitialInputGain;
    graph->OutputLevel = kInitialOutputLevel;
    graph->OutputGain = kInitialOutputGain;
    graph->BulkCut = kInitialBulkCut;
    InitSoftMute(graph->SoftMute);
    board.ready = false;
    board.hostType = hostType;

    BindSiblingLibrary(board, graph->Trace);

    // The board link reports its own failures through the host routine.
    if (graph->Hardware) {
      HiFi2_Board_Initialize(&board, commandLine, graph->HostCallback, graph->HostContext, hostType, LoggingOn(graph));
    }
  }
}

}  // namespace

AudioGraph* InitializeGraph(uint32_t flags, const char* platformName, const char* commandLine,
                            HostCallbackRoutine hostCallback, void* hostContext, int32_t hostType) {
  // Without memory for the graph or its trace target there is no graph.
  auto* graph = new (std::nothrow) AudioGraph();
  if (!graph) return nullptr;
  graph->Trace = new (std::nothrow) CTraceFuncCallTarget();
  if (!graph->Trace) {
    delete graph;
    return nullptr;
  }
  try {
    graph->Board.logTargetKeeper = std::shared_ptr<void>(graph->Trace, CloseAndDeleteTrace);
  } catch (...) {  // the target was released by the failed keeper
    delete graph;
    return nullptr;
  }
  // Building allocates (texts, the parameter table, the board link): when memory runs
  // out on the way, everything built so far is released and there is no graph.
  try {
    BuildGraph(graph, flags, platformName, commandLine, hostCallback, hostContext, hostType);
  } catch (...) {
    ReleaseGraphLinks(graph);
    ReleaseGraphRecords(graph);
    return nullptr;
  }
  return graph;
}

void FreeGraph(AudioGraph* graph) {
  if (!graph) return;
  {
    CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_Free");
    // The host disposes its components before it frees the graph; any it left behind
    // are disposed here, while the board link still runs, instead of leaking.
    DisposeRemainingComponents(graph);
    ReleaseGraphLinks(graph);
  }
  ReleaseGraphRecords(graph);
}

}  // namespace zq
