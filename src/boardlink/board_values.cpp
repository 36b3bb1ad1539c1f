#include "boardlink/board_values.h"

#include <zqdspapi.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "boardlink/board_runtime.h"
#include "boardlink/dsp_version.h"
#include "boardlink/hifi2_board.h"
#include "boardlink/param_table.h"
#include "diag/trace_scope.h"
#include "platform/text.h"
#include "transport/audio_dsp_comm.h"

namespace zq {
namespace {

// The thread's transfer buffer holds 32768 words; an entry needs two header words.
constexpr int32_t kMaxValuesPerWrite = 32768 - 2;

// While the fallback version is in force the module may simply not have answered
// yet: ask again. Only the iSST platform's addresses come from the module.
void RetryVersionQuery(HiFi2Board* board) {
  if (board->platform == kPlatformIsst && board->paramTable && board->paramTable->version == kVersionFallback &&
      board->transport) {
    ReadISSTVersion(board);
  }
}

}  // namespace

int32_t ReadISSTVersion(HiFi2Board* board) {
  DBG_TRACE* trace = board->logTarget;
  CTraceFuncCall scope(trace, L"ReadISSTVersion");
  ZQ_TRACE(trace, L"Reading iSST parameter addresses...\n");
  ZQ_TRACE(trace, L"Reading iSST module version using ParamId = %i ...\n", kParamModuleVersion);
  uint8_t bytes[4] = {};
  const int32_t result = board->transport->GetParameters(kParamModuleVersion, bytes, sizeof bytes);
  ParamTable& table = *board->paramTable;
  BoardRuntime* runtime = board->runtime;
  {
    // The thread reads the version under the same lock.
    platform::LockGuard guard(runtime->lock);
    if (result == 0) {
      table.SetVersion(bytes[0], bytes[1], bytes[2], bytes[3]);
    } else {
      table.SetVersion(1, 1, 16, 0);
    }
  }
  if (result == 0) {
    ZQ_TRACE(trace, L"The reported DSP module version: %i.%i.%i.%i\n", bytes[0], bytes[1], bytes[2], bytes[3]);
  } else {
    ZQ_TRACE(trace, L"Failed to read DSP module version with code 0x%X, using version %i.%i.%i.%i.\n",
             static_cast<uint32_t>(result), 1, 1, 16, 0);
  }
  if (IsCompatibleVersion(table.version)) {
    ZQ_TRACE(trace, L"Generating addresses for %i parameters...\n", kParamCount);
    int32_t generated = 0;
    {
      platform::LockGuard guard(runtime->lock);
      generated = GenerateModuleAddresses(table, trace);
    }
    ZQ_TRACE(trace, L"Done. %i addresses generated.\n", generated);
  }
  return result;
}

void HiFi2_Board_WriteValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name, int32_t value,
                            int32_t priority) {
  HiFi2_Board_WriteValues(board, index, address, name, &value, 1, priority);
}

void HiFi2_Board_WriteValues(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t* name,
                             const int32_t* values, int32_t count, int32_t priority) {
  if (!board || !board->ready) return;
  BoardRuntime* runtime = board->runtime;
  // Nothing sensible can be queued without values, and an entry must fit the
  // thread's transfer buffer.
  if (count <= 0 || count > kMaxValuesPerWrite || !values) return;
  if (board->hostType == ZQDSPAPI_HOST_PRESET_CAPTURE) {
    const std::string text = platform::WideToUtf8(name ? name : L"");
    CaptureValues(runtime->presetCapture, index, address, text.c_str(), values, count);
    return;
  }
  if (address == 0) {
    RetryVersionQuery(board);
    return;
  }
  if (!runtime->setParamEvent) return;

  // The copy is made before taking the lock so the lock stays short.
  std::shared_ptr<const std::vector<int32_t>> copy;
  if (board->platform == kPlatformIsst) copy = std::make_shared<const std::vector<int32_t>>(values, values + count);
  {
    platform::LockGuard guard(runtime->lock);
    if (board->platform == kPlatformRtkUsb) {
      QueueRegisterWrites(runtime->registerQueue, address, values, count);
    } else if (board->platform == kPlatformIsst) {
      QueueModuleParam(runtime->moduleQueue, index, priority, std::move(copy));
    }
    runtime->drainedEvent->Reset();
    runtime->setParamEvent->Set();
  }
  board->bytesSent += 4u * static_cast<uint32_t>(count);
}

int32_t HiFi2_Board_ReadValue(HiFi2Board* board, int32_t index, uint32_t address, const wchar_t*) {
  if (!board || !board->ready) return 0;
  if (address == 0) {
    RetryVersionQuery(board);
    return 0;
  }
  if (board->platform != kPlatformIsst || !board->transport) return 0;
  int32_t value = 0;
  if (board->transport->GetParameters(static_cast<uint32_t>(index), &value, sizeof value) != 0) return 0;
  board->bytesReceived += 4;
  return value;
}

bool HiFi2_Board_WaitSent(HiFi2Board* board, float seconds) {
  if (!board || !board->ready || !board->runtime || !board->runtime->drainedEvent) return false;
  // Truncated to whole milliseconds; NaN and negative times wait not at all, and an
  // absurdly long wait is bounded instead of overflowing the conversion.
  const double ms = static_cast<double>(seconds) * 1000.0;
  if (!(ms >= 1.0)) return false;
  const auto wait = std::chrono::milliseconds(static_cast<int64_t>(std::fmin(ms, 2147483647.0)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  platform::Event& drained = *board->runtime->drainedEvent;
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::WaitForEvent(drained, 10) == platform::kWaitObject0) return true;
  }
  return false;
}

int32_t HiFi2_Board_GetPresetList(HiFi2Board* board, PresetEntry* entries, int32_t) {
  if (entries) ListPresets(board && board->runtime ? &board->runtime->presetCapture : nullptr, entries);
  return kParamCount;
}

int32_t HiFi2_Board_GetPresetValues(HiFi2Board* board, int32_t index, int32_t* destination, int32_t count) {
  return CopyPresetValues(board && board->runtime ? &board->runtime->presetCapture : nullptr, index, destination,
                          count);
}

}  // namespace zq
