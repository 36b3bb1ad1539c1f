#pragma once
// The board link context held inside every AudioGraph, and its operations.
#include <atomic>
#include <cstdint>
#include <memory>

#include "boardlink/preset_capture.h"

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
  bool ready;  // writers and readers do nothing while false
  double lastTransferTime;  // seconds / 4; the thread stores it atomically (std::atomic_ref)
  double transferRate;
  double smoothedTransferRate;
  uint32_t bytesSent;      // 4 per value queued
  uint32_t bytesReceived;  // 4 per value read back
  BoardRuntime* runtime;  // owned
  DBG_TRACE* logTarget;
  // Owns logTarget for whoever made it (the graph), and lends it to a thread that
  // release gives up: the transport it took over logs through that target when its
  // blocked call returns, which may be after the graph is gone. The last holder closes
  // and deletes the target. Empty: logTarget is kept alive by other means.
  std::shared_ptr<void> logTargetKeeper;
};

// Sets up the link (runtime, transport, addresses, tuning, thread); failures reach the
// host through `hostCallback`, never as a result.
void HiFi2_Board_Initialize(HiFi2Board* board, const char* commandLine, HostCallbackRoutine hostCallback,
                            void* hostContext, int32_t hostType, bool loggingEnabled);
// Stops the thread (it sends what is queued; 4000 ms at most) and releases all but
// the transport.
void HiFi2_Board_Free(HiFi2Board* board, int32_t platform, HostCallbackRoutine hostCallback, void* hostContext,
                      int32_t hostType);
// Turns the last transfer time into a rate and shows the wait cursor while busy.
void HiFi2_Board_OnIdle(HiFi2Board* board);

}  // namespace zq
