#include "transport/audio_dsp_comm_ex.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "diag/comm_logger.h"
#include "diag/trace_scope.h"

namespace zq {

AudioDspCommEx::AudioDspCommEx(DBG_TRACE* trace, std::unique_ptr<AudioDspCommLogger> logger)
    : logger_(std::move(logger)), trace_(trace) {
  CTraceFuncCall scope(trace_, L"AudioDspCommEx");  // entry and exit lines at once
}

AudioDspCommEx::~AudioDspCommEx() {
  // Detached first, so text still buffered in the logger is dropped, not printed.
  if (logger_) logger_->SetTrace(nullptr);
  logger_.reset();
}

void AudioDspCommEx::SetLogTarget(DBG_TRACE* trace) {
  if (logger_) logger_->SetTrace(trace);
}

int32_t AudioDspCommEx::SetParameters(uint32_t paramId, const void* data, uint32_t size) {
  return SetModuleParameter(paramId, data, size);
}

int32_t AudioDspCommEx::GetParameters(uint32_t paramId, void* output, uint32_t size) {
  if (!output && size) return kStatusPointer;
  PPParameterBlock block;
  // The platform sees the size as asked and refuses what it cannot carry before it
  // sends anything (ACP: 111 above 4092 bytes; iSST: E_INVALIDARG above the block).
  block.size = size;
  // The requested bytes start as zeros: a module that answers fewer bytes than asked
  // must not hand stack contents to the caller.
  std::memset(block.data, 0, std::min(size, kParameterBlockDataBytes));
  const int32_t status = GetModuleParameter(&block, paramId, 0);
  if (status != 0) return status;
  // An answer longer than the request is cut to the caller's buffer.
  if (output) std::memcpy(output, block.data, std::min({block.size, size, kParameterBlockDataBytes}));
  return 0;
}

void AudioDspCommEx::FailConstruction(const char* text) {
  logger_->Stream() << text << std::endl;
  throw std::runtime_error(text);
}

void AudioDspCommEx::FailUnlessFound(int searchResult) {
  if (searchResult < 0) FailConstruction(kLoadingErrorText);
  if (searchResult > 0) FailConstruction(kModuleNotFoundText);
}

}  // namespace zq
