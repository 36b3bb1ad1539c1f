#pragma once
// The board link context held inside every AudioGraph.
#include <atomic>
#include <cstdint>

#include "diag/host_notification.h"
#include "platform/dynamic_library.h"

namespace zq {

struct DBG_TRACE;
struct ParamTable;
struct BoardRuntime;
class IAudioDspCommEx;

constexpr int32_t kPlatformRtkUsb = 0;  // HiFi2Platform_RTKUSB
constexpr int32_t kPlatformIsst = 1;    // HiFi2Platform_iSST
constexpr int kModuleIdCapacity = 128;

// The sibling library's entry points.
using ZqApoInitializeFn = void* (*)(void*);
using ZqApoInitializeExFn = void* (*)(void*, void*);
using ZqApoFreeFn = void (*)(void*);
using ZqApoSetApoTypeFn = void (*)(void*, const char*);
using ZqApoSetUserParameterFn = int32_t (*)(void*, int32_t, const void*, int32_t);

struct HiFi2Board {
  int32_t hostType;
  int32_t platform;
  bool hardware;
  bool simulation;
  platform::LibraryHandle siblingLibrary;
  void* siblingInstance;
  wchar_t isstModuleId[kModuleIdCapacity];
  wchar_t acpModuleId[kModuleIdCapacity];
  ZqApoInitializeFn siblingInitialize;
  ZqApoInitializeExFn siblingInitializeEx;
  ZqApoFreeFn siblingFree;
  ZqApoSetApoTypeFn siblingSetApoType;
  ZqApoSetUserParameterFn siblingSetUserParameter;
  IAudioDspCommEx* transport;  // owned
  ParamTable* paramTable;
  bool ready;
  double lastTransferTime;
  double transferRate;
  double smoothedTransferRate;
  uint32_t bytesSent;
  uint32_t bytesReceived;
  BoardRuntime* runtime;  // owned
  DBG_TRACE* logTarget;
};

void HiFi2_Board_Initialize(HiFi2Board* board, const char* commandLine, HostCallbackRoutine hostCallback,
                            void* hostContext, int32_t hostType, bool loggingEnabled);
void HiFi2_Board_Free(HiFi2Board* board, int32_t platform, HostCallbackRoutine hostCallback, void* hostContext,
                      int32_t hostType);
void HiFi2_Board_OnIdle(HiFi2Board* board);

// Queue values for the DSP; they do nothing while the board link is not running.
void HiFi2_Board_WriteValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name, int32_t value,
                            int32_t priority);
void HiFi2_Board_WriteValues(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name,
                             const int32_t* values, int32_t count, int32_t priority);

}  // namespace zq
