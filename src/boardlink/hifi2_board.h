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

// Queue values for the DSP (or capture them for host type 4); they do nothing while
// the board link is not running. `address` and `priority` come from the board's
// ParamTable (AddressOf, PriorityOf).
void HiFi2_Board_WriteValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name, int32_t value,
                            int32_t priority);
void HiFi2_Board_WriteValues(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name,
                             const int32_t* values, int32_t count, int32_t priority);
// One value read straight from the DSP module; 0 when it cannot be read.
int32_t HiFi2_Board_ReadValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name);
// True when the queue is (or becomes) empty within `seconds`; 0 seconds is always false.
bool HiFi2_Board_WaitSent(HiFi2Board* board, float seconds);

// Reads the module version and regenerates the addresses when it is compatible.
// 0 when the module answered, else the transport's code.
int32_t ReadISSTVersion(HiFi2Board* board);

// Always 69; fills 69 entries when `entries` is not null.
int32_t HiFi2_Board_GetPresetList(HiFi2Board* board, PresetEntry* entries, int32_t fill);
// Copies the first `count` captured values (clamped to what was captured); returns
// the number of values copied.
int32_t HiFi2_Board_GetPresetValues(HiFi2Board* board, int32_t index, int32_t* destination, int32_t count);

}  // namespace zq
