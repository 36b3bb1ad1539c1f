// Setting up and releasing a board link, and its idle-time bookkeeping.
#include "boardlink/hifi2_board.h"

#include <zqdspapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "boardlink/board_runtime.h"
#include "boardlink/board_values.h"
#include "boardlink/board_tuning.h"
#include "boardlink/dsp_version.h"
#include "boardlink/hardware_thread.h"
#include "boardlink/hardware_thread_param.h"
#include "boardlink/host_report.h"
#include "boardlink/param_table.h"
#include "boardlink/realtek_board_link.h"
#include "diag/comm_logger.h"
#include "diag/trace_scope.h"
#include "platform/com_apartment.h"
#include "platform/cpu_vendor.h"
#include "platform/text.h"
#include "transport/audio_dsp_comm.h"
#include "transport/transport_factory.h"

namespace zq {
namespace {

// Limits only the first join in HiFi2_Board_Free; once it runs out, threadFinished decides whether
// the runtime is handed to the thread or the thread is joined after all.
constexpr uint32_t kFreeWaitMs = 4000;
constexpr int32_t kKblDspPlatform = 0;

// Process-wide, written without a lock: graphs are initialised one at a time.
char g_cpuVendor[13];

// Copies at most 12 characters of the vendor text into the zeroed 13-byte buffer, so a terminator
// always remains, then searches a lower-case copy. "AuthenticAMD" just fits and becomes
// "authenticamd", which contains "amd". The result picks the ACP or iSST transport and the
// starting block size.
bool ReadProcessorIsAmd(DBG_TRACE* trace) {
  const std::string vendor = platform::ProcessorVendorText();
  std::memset(g_cpuVendor, 0, sizeof g_cpuVendor);
  std::memcpy(g_cpuVendor, vendor.data(), std::min(vendor.size(), sizeof g_cpuVendor - 1));
  std::string lower(g_cpuVendor);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool amd = lower.find("amd") != std::string::npos;
  ZQ_TRACE(trace, L"CPU vendor id = %s, IsAMD = %i\n", platform::Utf8ToWide(g_cpuVendor).c_str(), amd ? 1 : 0);
  return amd;
}

// Has to run before the thread starts, because HiFi2_Board_Free stops the thread through
// exitEvent. Only the queue belonging to the board's platform is emptied, with the lock held.
void CreateSynchronisation(HiFi2Board& board, BoardRuntime& runtime) {
  runtime.lockReady = true;
  runtime.exitEvent = std::make_unique<platform::Event>(true, false);
  runtime.setParamEvent = std::make_unique<platform::Event>(true, false);
  runtime.drainedEvent = std::make_unique<platform::Event>(true, true);
  platform::LockGuard guard(runtime.lock);
  if (board.platform == kPlatformRtkUsb) runtime.registerQueue.clear();
  if (board.platform == kPlatformIsst) runtime.moduleQueue.clear();
}

// Leaves board.transport null when the factory throws a runtime_error; the caller carries on and
// sends its no-transport notice at the end. A transport from an earlier setup is kept, since
// HiFi2_Board_Free does not release it, so a second setup can end at the first test.
void CreateTransport(HiFi2Board& board, const platform::Guid& endpoint, int32_t hostType, bool amd, DBG_TRACE* trace,
                     const HostReporter& reporter) {
  if (board.transport) {
    ZQ_TRACE(trace, L"DSP module is already loaded.\n");
    return;
  }
  platform::InitializeComApartment();
  const wchar_t* moduleText = amd ? board.acpModuleId : board.isstModuleId;
  ZQ_TRACE(trace, amd ? L"Loading ACP module with ID = %s ...\n" : L"Loading iSST module with ID = %s ...\n", moduleText);
  // An id that does not parse names no module; the search then fails with its own text.
  const platform::Guid module = platform::ParseGuid(moduleText).value_or(platform::Guid{});
  try {
    auto logger = std::make_unique<AudioDspCommLogger>(board.logTarget, hostType);
    std::unique_ptr<IAudioDspCommEx> transport =
        amd ? CreateAcpTransport(board.logTarget, board.simulation, module, endpoint, 0, std::move(logger))
            : CreateIsstTransport(board.logTarget, board.simulation, module, endpoint, 0, std::move(logger));
    // From here the board holds the transport as a raw owning pointer; HiFi2_Board_Free clears it
    // only when it passes the transport to an abandoned thread.
    board.transport = transport.release();
    ZQ_TRACE(trace, L"Done.\n");
  } catch (const std::runtime_error& error) {
    ZQ_TRACE(trace, L"Failed.\n");
    reporter.Report(amd ? "Failed to communicate with ACP module.%s" : "Failed to communicate with iSST module.%s",
                    error.what());
  }
}

// Addresses from the module's version; on a KBL DSP the block size shrinks.
void MakeModuleAddresses(HiFi2Board& board, HiFi2HardwareThreadProcParam& record, DBG_TRACE* trace,
                         const HostReporter& reporter) {
  ParamTable& table = *board.paramTable;
  // The platform parameter is asked for only when the version read succeeded and the module is new
  // enough to have it. A failed query is just traced, and the block size stays as the record was
  // made with.
  if (ReadISSTVersion(&board) == 0 && table.version >= kVersionDspPlatform) {
    int32_t dspPlatform = 0;
    const int32_t result = board.transport->GetParameters(kParamDspPlatform, &dspPlatform, sizeof dspPlatform);
    if (result == 0) {
      ZQ_TRACE(trace, L"The reported DSP platform: %i\n", dspPlatform);
      if (dspPlatform == kKblDspPlatform) {
        record.maxBlockSize = kSmallMaxBlockSize;
        ZQ_TRACE(trace, L"Decrease parameter buffer size for KBL down to %i\n", kSmallMaxBlockSize);
      }
    } else {
      ZQ_TRACE(trace, L"Failed to read DSP platform with code 0x%X\n", static_cast<uint32_t>(result));
    }
  }
  // An incompatible version is reported but does not stop the setup: tuning and the thread start
  // still follow.
  if (!IsCompatibleVersion(table.version)) {
    const uint8_t* v = table.versionBytes;
    reporter.Report("Incompatible version of DSP module %i.%i.%i.%i. Must be less or equal %i.%i.%i.%i.", v[0], v[1],
                    v[2], v[3], 1, 1, 19, 255);
  }
}

void MakeAddresses(HiFi2Board& board, BoardRuntime& runtime, HiFi2HardwareThreadProcParam& record, int32_t hostType,
                   DBG_TRACE* trace, const HostReporter& reporter) {
  // Must come before ClearAddresses: a Realtek board that was already checked keeps its addresses,
  // which would otherwise be wiped without being read again.
  if (board.platform == kPlatformRtkUsb && RealtekBoardChecked()) return;
  board.paramTable->ClearAddresses();
  if (board.platform == kPlatformIsst) {
    board.paramTable->SetVersion(1, 1, 9, 0);
    if (board.transport) {
      MakeModuleAddresses(board, record, trace, reporter);
    } else if (hostType == ZQDSPAPI_HOST_PRESET_CAPTURE) {
      GeneratePresetManagerAddresses(*board.paramTable, trace);
    }
  } else {
    ReadRealtekBoardAddresses(board, runtime, trace, reporter);
  }
}

}  // namespace

BoardRuntime::~BoardRuntime() {
  // Anyone still waiting for the queue to drain is released.
  if (drainedEvent) drainedEvent->Set();
  platform::ReleaseSystemCursor(waitCursor);
  platform::ReleaseSystemCursor(arrowCursor);
}

// Each step feeds the next: the record supplies the endpoint for the transport, the transport
// supplies the version for the addresses, and the block size is settled before the thread gets the
// record. A failed step is not rolled back; the runtime stays in place until HiFi2_Board_Free.
void HiFi2_Board_Initialize(HiFi2Board* board, const char* commandLine, HostCallbackRoutine hostCallback,
                            void* hostContext, int32_t hostType, bool loggingEnabled) {
  DBG_TRACE* trace = loggingEnabled ? board->logTarget : nullptr;
  CTraceFuncCall scope(trace, L"HiFi2_Board_Initialize");
  if (DBG_TRACE_IsOn(trace)) {
    const std::wstring line = platform::Utf8ToWide(commandLine ? commandLine : "");
    DBG_TRACE_Print(trace, L"Platform = %i, CommandLine = %s, HostType = %i\n", board->platform,
                    commandLine ? line.c_str() : L"(null)", hostType);
  }
  // A runtime left by a setup that failed halfway also counts, so HiFi2_Board_Free has to run
  // before another attempt can do anything.
  if (board->runtime) {
    ZQ_TRACE(trace, L"Already initialized!\n");
    return;
  }
  const HostReporter reporter = HostReporter::For(hostCallback, hostContext, hostType, loggingEnabled);
  const bool amd = ReadProcessorIsAmd(trace);

  auto* runtime = new BoardRuntime();
  board->runtime = runtime;
  runtime->waitCursor = platform::LoadSystemCursor(platform::SystemCursor::Wait);
  runtime->arrowCursor = platform::LoadSystemCursor(platform::SystemCursor::Arrow);
  runtime->waitCursorShown = false;

  const bool supported = board->platform == kPlatformIsst || board->platform == kPlatformRtkUsb;
  // OpenRealtekBoard is called only for the Realtek platform. If it fails, or the platform is
  // unknown, no thread is made and control drops to the transport check at the end.
  if (supported && (board->platform != kPlatformRtkUsb || OpenRealtekBoard(*board, *runtime, trace, reporter))) {
    CreateSynchronisation(*board, *runtime);
    auto record = std::make_unique<HiFi2HardwareThreadProcParam>(
        board->platform, commandLine, hostCallback, hostContext, hostType, loggingEnabled, board,
        kDefaultBatchingDelayMs, amd ? kSmallMaxBlockSize : kDefaultMaxBlockSize);
    ZQ_TRACE(trace, L"HostType = %i, OutDeviceID = %s\n", hostType,
             platform::GuidToText(record->outEndpointId).c_str());
    // The effect host always tries to load a module; other hosts do so only when the record holds
    // a nonzero output endpoint.
    if (hostType == ZQDSPAPI_HOST_APO || !record->outEndpointId.IsZero()) {
      CreateTransport(*board, record->outEndpointId, hostType, amd, trace, reporter);
    }
    MakeAddresses(*board, *runtime, *record, hostType, trace, reporter);

    // Tuning starts from the record's values after MakeAddresses, so a size lowered to 2048 for a
    // KBL DSP is the one ReadBoardTuning receives. It must be written back before Start, after
    // which the record belongs to the thread.
    BoardTuning tuning{record->delayMs, record->maxBlockSize};
    ReadBoardTuning(commandLine, trace, tuning);
    record->delayMs = tuning.delayMs;
    record->maxBlockSize = tuning.maxBlockSize;

    ZQ_TRACE(trace, L"Creating parameterization thread...\n");
    runtime->thread = std::make_unique<platform::Thread>();
    // The record is released only after a successful start; if Start fails, the unique_ptr still
    // deletes it.
    if (runtime->thread->Start(HiFi2HardwareThreadProc, record.get())) {
      (void)record.release();  // the thread owns it now
      ZQ_TRACE(trace, L"Done.\n");
      board->ready = true;
    } else {
      // With no thread object left, HiFi2_Board_Free skips the signal and the join.
      runtime->thread.reset();
    }
  }
  if (!board->transport) reporter.NoTransport();
}

// Clears ready first so that writers and readers stop, then signals the thread and waits for it.
// The runtime is deleted here only if the thread has ended; otherwise it goes to the thread
// together with the transport.
void HiFi2_Board_Free(HiFi2Board* board, int32_t platformId, HostCallbackRoutine hostCallback, void* hostContext,
                      int32_t hostType) {
  DBG_TRACE* trace = board->logTarget;
  CTraceFuncCall scope(trace, L"HiFi2_Board_Free");
  ZQ_TRACE(trace, L"Platform = %i, HostType = %i\n", platformId, hostType);
  BoardRuntime* runtime = board->runtime;
  if (!runtime) {
    ZQ_TRACE(trace, L"Not initialized!\n");
    return;
  }
  board->ready = false;
  // Copied now because the runtime may no longer be touched once it has been handed to the thread,
  // while this function is still needed below.
  const RtkUsbFreeFn rtkUsbFree = runtime->rtkUsbFree;

  bool handedOff = false;
  if (runtime->exitEvent && runtime->thread) {
    runtime->exitEvent->Set();
    ZQ_TRACE(trace, L"Exiting parameterization thread (Thread ID = %i)...\n",
             static_cast<int32_t>(runtime->threadId.load()));
    // The thread object moves out of the runtime so that it can still be joined or abandoned here
    // after the runtime has changed owner.
    std::unique_ptr<platform::Thread> thread = std::move(runtime->thread);
    if (thread->Join(kFreeWaitMs) != platform::kWaitObject0) {
      {
        // From here the thread owns the runtime and the transport and never touches
        // the board again; unless it has just finished, then it is simply joined.
        platform::LockGuard guard(runtime->lock);
        // The flag is read and the handover made under one hold of the lock, so the thread cannot
        // be marked finished under that lock in between and leave the runtime without an owner.
        handedOff = !runtime->threadFinished;
        if (handedOff) {
          runtime->abandoned = true;
          runtime->orphanedTransport = board->transport;
          runtime->orphanedLogTarget = board->logTargetKeeper;
          board->transport = nullptr;
        }
      }
      if (handedOff) {
        // Windows terminates the thread; POSIX cannot stop a thread safely and
        // detaches it: it ends by itself once its blocking call returns.
        thread->Abandon();
        HostReporter::For(hostCallback, hostContext, hostType, DBG_TRACE_IsOn(trace))
            .Report("Failed to gracefully exit the HiFi2 hardware parameterization thread (current error code: %i). "
                    "Thread was terminated.",
                    static_cast<int32_t>(platform::LastError()));
      } else {
        // The thread has already marked itself finished, so this wait covers only the rest of its
        // exit.
        thread->Join(platform::kInfinite);
        ZQ_TRACE(trace, L"Done.\n");
      }
    } else {
      ZQ_TRACE(trace, L"Done.\n");
    }
  }

  if (platformId == kPlatformRtkUsb) {
    ZQ_TRACE(trace, L"Calling _RTKUSB_Free()...\n");
    if (rtkUsbFree) {
      rtkUsbFree();
    } else {
      ZQ_TRACE(trace, L"_RTKUSB_Free == NULL\n");
    }
    ZQ_TRACE(trace, L"Done.\n");
  }
  // After a handover the thread still uses the runtime and its lock, so the board only forgets the
  // pointer.
  if (!handedOff) delete runtime;
  board->runtime = nullptr;
}

// A transfer time of 0 gives rate 0 instead of a division by zero. The smoothed rate moves 30% of
// the way to the new rate per call: with a time of 0.5 the rate is 2, and a smoothed value of 0
// becomes 0.6, then 1.02.
void HiFi2_Board_OnIdle(HiFi2Board* board) {
  BoardRuntime* runtime = board->runtime;
  if (!runtime) return;
  const double time = std::atomic_ref<double>(board->lastTransferTime).load();
  board->transferRate = time != 0.0 ? 1.0 / time : 0.0;
  board->smoothedTransferRate += (board->transferRate - board->smoothedTransferRate) * 0.3;
  // The wait cursor is set again on every idle call while busy, but the arrow only once
  // afterwards, so the cursor is otherwise left alone.
  if (runtime->busy.load()) {
    platform::SetCurrentCursor(runtime->waitCursor);
    runtime->waitCursorShown = true;
  } else if (runtime->waitCursorShown) {
    platform::SetCurrentCursor(runtime->arrowCursor);
    runtime->waitCursorShown = false;
  }
}

}  // namespace zq
