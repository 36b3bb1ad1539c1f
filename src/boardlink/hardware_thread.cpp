#include "boardlink/hardware_thread.h"

#include <zqdspapi.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "boardlink/address_file.h"
#include "boardlink/board_runtime.h"
#include "boardlink/dsp_version.h"
#include "boardlink/hardware_thread_param.h"
#include "boardlink/hifi2_board.h"
#include "boardlink/param_table.h"
#include "diag/trace_scope.h"
#include "platform/clock.h"
#include "transport/audio_dsp_comm.h"

namespace zq {
namespace {


enum class PassResult { Collected, Empty, Abandoned };

class ParameterizationThread {
 public:
  explicit ParameterizationThread(HiFi2HardwareThreadProcParam& record)
      : record_(record), trace_(record.logTarget.get()), board_(record.board), runtime_(record.runtime) {}

  void Run() {
    CTraceFuncCall scope(trace_, L"HiFi2HardwareThreadProc");
    runtime_->threadId.store(platform::CurrentThreadId());
    if (!Snapshot()) return;
    if (transport_) transport_->SetLogTarget(trace_);
    buffer_ = std::make_unique<int32_t[]>(kTransferBufferWords);
    // The block size is bounded where it is read; the clamp keeps the buffer safe
    // whatever a caller passed.
    maxWords_ = std::clamp(record_.maxBlockSize / 4, 2, kTransferBufferWords);

    platform::Event* events[] = {runtime_->exitEvent.get(), runtime_->setParamEvent.get()};
    for (;;) {
      const uint32_t woken = platform::WaitForAnyEvent(events, 2, platform::kInfinite);
      if (woken == platform::kWaitObject0) {
        ZQ_TRACE(trace_, L"HiFi2HardwareThread_Exit received.\n");
        bool empty = true;
        {
          platform::LockGuard guard(runtime_->lock);
          if (runtime_->abandoned) return;
          empty = QueueEmpty();
        }
        if (empty) return;
        ZQ_TRACE(trace_, L"Flush parameters before exiting ...\n");
        ZQ_TRACE(trace_, L"HiFi2HardwareThread_SetParam received.\n");
      } else if (woken == platform::kWaitObject0 + 1) {
        ZQ_TRACE(trace_, L"HiFi2HardwareThread_SetParam received.\n");
      } else {
        ZQ_TRACE(trace_, L"HiFi2HardwareThread_Unknown received.\n");
        return;
      }
      if (!ProcessQueue()) return;
    }
  }

 private:
  // Copies what the thread reads from the board; false once release has abandoned
  // the thread, after which the board may be gone. Caller holds the lock.
  bool SnapshotLocked() {
    if (runtime_->abandoned) return false;
    transport_ = board_->transport;
    version_ = board_->paramTable ? board_->paramTable->version : 0;
    return true;
  }
  bool Snapshot() {
    platform::LockGuard guard(runtime_->lock);
    return SnapshotLocked();
  }

  bool QueueEmpty() const {
    if (record_.platform == kPlatformIsst) return runtime_->moduleQueue.empty();
    if (record_.platform == kPlatformRtkUsb) return runtime_->registerQueue.empty();
    return true;
  }

  // Nothing left: the set-parameter event is reset and the drained event signalled
  // together under the lock, so a write in between cannot lose its wake-up.
  void MarkDrainedLocked() {
    runtime_->setParamEvent->Reset();
    runtime_->drainedEvent->Set();
  }

  bool ProcessQueue() {
    runtime_->busy.store(true);
    bool changed = false;
    for (;;) {
      const PassResult pass = record_.platform == kPlatformIsst ? CollectModulePass() : CollectRegisterPass(changed);
      if (pass == PassResult::Abandoned) return false;
      if (pass == PassResult::Empty) break;
      if (!Transfer()) return false;
    }
    runtime_->busy.store(false);
    if (record_.hostType != ZQDSPAPI_HOST_APO && changed) UpdateAddressFile();
    return true;
  }

  PassResult CollectModulePass() {
    {
      platform::LockGuard guard(runtime_->lock);
      if (!SnapshotLocked()) return PassResult::Abandoned;
      if (record_.platform != kPlatformIsst || runtime_->moduleQueue.empty()) {
        MarkDrainedLocked();
        return PassResult::Empty;
      }
    }
    const bool batching = version_ >= kVersionMultiParameter;
    if (batching) {
      ZQ_TRACE(trace_, L"Waiting %i ms to collect more data.\n", record_.delayMs);
      platform::SleepMs(static_cast<uint32_t>(std::max(record_.delayMs, 0)));
    }
    platform::LockGuard guard(runtime_->lock);
    if (!SnapshotLocked()) return PassResult::Abandoned;
    used_ = CollectModuleBatch(runtime_->moduleQueue, batch_, maxWords_, !batching);
    if (runtime_->moduleQueue.empty()) runtime_->drainedEvent->Set();
    return PassResult::Collected;
  }

  PassResult CollectRegisterPass(bool& changed) {
    platform::LockGuard guard(runtime_->lock);
    if (!SnapshotLocked()) return PassResult::Abandoned;
    if (record_.platform != kPlatformRtkUsb || runtime_->registerQueue.empty()) {
      MarkDrainedLocked();
      return PassResult::Empty;
    }
    const RegisterRun run = CollectRegisterRun(runtime_->registerQueue, shadow_, buffer_.get(), maxWords_);
    if (runtime_->registerQueue.empty()) runtime_->drainedEvent->Set();
    runStart_ = run.startAddress;
    used_ = run.words;
    writeRegister_ = runtime_->rtkUsbWriteUInt32;
    changed = changed || run.changed;
    return PassResult::Collected;
  }

  // Sends what the pass collected and stores the transfer time; false when release
  // abandoned the thread meanwhile.
  bool Transfer() {
    const int64_t start = platform::PerformanceCounter();
    if (record_.platform == kPlatformIsst) {
      SendModuleBlock();
    } else {
      WriteRegisterRun();
    }
    const int64_t end = platform::PerformanceCounter();
    const double seconds = static_cast<double>(end - start) / static_cast<double>(platform::PerformanceFrequency()) / 4;
    platform::LockGuard guard(runtime_->lock);
    if (runtime_->abandoned) return false;
    std::atomic_ref<double>(board_->lastTransferTime).store(seconds);
    return true;
  }

  void SendModuleBlock() {
    if (batch_.empty()) return;
    int32_t* block = buffer_.get();
    const int32_t words = PackParameterBlock(batch_, block);
    batch_.clear();
    // Without a transport the values are dropped: the host was told at setup.
    if (!transport_) return;
    const int32_t bytes = words * 4;
    int32_t result = 0;
    if (version_ == kVersionMultiParameter || (version_ > kVersionMultiParameter && words <= maxWords_)) {
      const uint32_t id = version_ > kVersionMultiParameter ? kMultiParameterId : 0;
      ZQ_TRACE(trace_, L"Calling AudioDsp->SetParameters(ParamId = %i, Values = [0x%08X, 0x%08X, 0x%08X%s], ParamSize = %i).\n",
               id, block[0], block[1], block[2], words > 3 ? L", ..." : L"", bytes);
      result = transport_->SetParameters(id, block, static_cast<uint32_t>(bytes));
    } else {
      // Old modules take one parameter per call, under its own index, without the
      // two header words; so does an entry larger than the block size.
      const uint32_t id = static_cast<uint32_t>(ParseParamEntryHeader(block[0]).paramId);
      const auto* data = reinterpret_cast<const uint8_t*>(block + kParamEntryHeaderWords);
      const int32_t size = bytes - kParamEntryHeaderWords * 4;
      const wchar_t* more = size > 4 ? L", ..." : L"";
      // The four bytes are listed alike; a stray '%' before the fourth would be an
      // invalid conversion that the runtime may reject or print as garbage.
      if (size > maxWords_ * 4) {
        ZQ_TRACE(trace_, L"Failed to fit parameter data of size %i into buffer of size %i.\n", size, maxWords_ * 4);
        ZQ_TRACE(trace_, L"Skipping!!! AudioDsp->SetParameters(ParamId = %i, Values = [0x%02X, 0x%02X, 0x%02X, 0x%02X%s], ParamSize = %i).\n",
                 id, data[0], data[1], data[2], data[3], more, size);
        return;
      }
      ZQ_TRACE(trace_, L"Calling AudioDsp->SetParameters(ParamId = %i, Values = [0x%02X, 0x%02X, 0x%02X, 0x%02X%s], ParamSize = %i).\n",
               id, data[0], data[1], data[2], data[3], more, size);
      result = transport_->SetParameters(id, data, static_cast<uint32_t>(size));
    }
    if (result != 0) ZQ_TRACE(trace_, L"iSST SetModuleParameter failed with code 0x%X.\n", static_cast<uint32_t>(result));
  }

  // A module transport that also exists on this platform is not offered the register
  // words: they are no parameter block.
  void WriteRegisterRun() {
    ZQ_TRACE(trace_, L"%i value(s) received.\n", used_);
    for (int32_t i = 0; i < used_; ++i) {
      if (runtime_->abandoned.load(std::memory_order_relaxed)) return;
      const uint32_t address = runStart_ + 4u * static_cast<uint32_t>(i);
      const int32_t value = buffer_[i];
      ZQ_TRACE(trace_, L"_RTKUSB_WriteUInt32(0x%X, %i)\n", address, value);
      if (writeRegister_) writeRegister_(address, static_cast<uint32_t>(value));
    }
  }

  void UpdateAddressFile() {
    ZQ_TRACE(trace_, L"Updating _5677_addr_to_param.txt file...\n");
    WriteAddressFile(kAddressFileName, shadow_);  // a file that cannot be created is skipped silently
    ZQ_TRACE(trace_, L"Done.\n");
  }

  HiFi2HardwareThreadProcParam& record_;
  DBG_TRACE* trace_;
  HiFi2Board* board_;
  BoardRuntime* runtime_;
  IAudioDspCommEx* transport_ = nullptr;
  uint32_t version_ = 0;
  std::unique_ptr<int32_t[]> buffer_;
  int32_t maxWords_ = 0;
  int32_t used_ = 0;
  ModuleParamQueue batch_;
  RegisterShadow shadow_;
  uint32_t runStart_ = 0;
  RtkUsbWriteUInt32Fn writeRegister_ = nullptr;
};

}  // namespace

uint32_t HiFi2HardwareThreadProc(void* parameter) {
  std::unique_ptr<HiFi2HardwareThreadProcParam> record(static_cast<HiFi2HardwareThreadProcParam*>(parameter));
  BoardRuntime* runtime = record->runtime;
  ParameterizationThread(*record).Run();
  bool orphaned = false;
  {
    platform::LockGuard guard(runtime->lock);
    orphaned = runtime->abandoned;
    runtime->threadFinished = true;
  }
  // After an abandoned release the runtime and the transport were left to us.
  if (orphaned) {
    delete runtime->orphanedTransport;
    delete runtime;
  }
  return 0;
}

}  // namespace zq
