#pragma once
// The run-time record of an initialised board link: lock, events, thread, queues and
// the preset capture. Created by HiFi2_Board_Initialize, destroyed by HiFi2_Board_Free
// (or, after an abandoned thread, by that thread when it ends).
#include <atomic>
#include <cstdint>
#include <memory>

#include "boardlink/param_queues.h"
#include "boardlink/preset_capture.h"
#include "platform/cursors.h"
#include "platform/dynamic_library.h"
#include "platform/threading.h"

namespace zq {

class IAudioDspCommEx;

// The Realtek library's entry points; null until the Realtek board access resolves them.
using RtkUsbInitializeFn = int32_t (*)();
using RtkUsbFreeFn = void (*)();
using RtkUsbWriteUInt16Fn = void (*)(uint32_t address, uint16_t value);
using RtkUsbReadUInt16Fn = void (*)(uint32_t address, uint16_t* value);
using RtkUsbReadUInt32Fn = void (*)(uint32_t address, uint32_t* value);
using RtkUsbWriteUInt32Fn = void (*)(uint32_t address, uint32_t value);

struct BoardRuntime {
  ~BoardRuntime();

  bool lockReady = false;
  platform::Lock lock;  // the queues, the writers' event pairs, address generation
  std::unique_ptr<platform::Thread> thread;
  std::atomic<uint32_t> threadId{0};
  std::unique_ptr<platform::Event> exitEvent;      // HiFi2HardwareThread_Exit
  std::unique_ptr<platform::Event> setParamEvent;  // HiFi2HardwareThread_SetParam
  std::atomic<bool> busy{false};  // the thread is processing queued values
  platform::CursorHandle waitCursor = nullptr;
  platform::CursorHandle arrowCursor = nullptr;
  bool waitCursorShown = false;

  platform::LibraryHandle rtkUsbLibrary = nullptr;
  RtkUsbInitializeFn rtkUsbInitialize = nullptr;
  RtkUsbFreeFn rtkUsbFree = nullptr;
  RtkUsbWriteUInt16Fn rtkUsbWriteUInt16 = nullptr;
  RtkUsbReadUInt16Fn rtkUsbReadUInt16 = nullptr;
  RtkUsbReadUInt32Fn rtkUsbReadUInt32 = nullptr;
  RtkUsbWriteUInt32Fn rtkUsbWriteUInt32 = nullptr;

  std::unique_ptr<platform::Event> drainedEvent;  // signalled while the queue is empty
  ModuleParamQueue moduleQueue;                    // platform 1
  RegisterWriteQueue registerQueue;                // platform 0
  PresetCapture presetCapture;

  // Set under the lock when release gave up waiting for the thread: from then on the
  // thread owns this record and `orphanedTransport`, touches the board no more and
  // deletes both when it ends. The transport logs through the board's log target, so
  // the thread holds that too (`orphanedLogTarget`, the board's keeper), until the
  // transport is gone.
  std::atomic<bool> abandoned{false};
  IAudioDspCommEx* orphanedTransport = nullptr;
  std::shared_ptr<void> orphanedLogTarget;
  bool threadFinished = false;  // under the lock: the thread touches nothing more
};

}  // namespace zq
