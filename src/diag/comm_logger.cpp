#include "diag/comm_logger.h"

#include <zqdspapi.h>

#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace zq {

int InternalLoggerBuffer::sync() {
  if (DBG_TRACE_IsOn(trace_)) {
    const std::wstring text = platform::Utf8ToWide(str());
    DBG_TRACE_Print(trace_, L"%s", text.c_str());
  }
  str(std::string());
  return 0;
}

AudioDspCommLogger::AudioDspCommLogger(DBG_TRACE* trace, int32_t hostType) {
  if (hostType == ZQDSPAPI_HOST_APO) {
    auto internal = std::make_unique<InternalLogger>(trace);
    internal_ = internal.get();
    stream_ = std::move(internal);
    return;
  }
  stream_ = std::make_unique<std::ostream>(nullptr);
  std::FILE* nameFile = std::fopen("iSST_log_file_name.txt", "r");
  if (!nameFile) return;
  char name[512] = {};
  const bool read = std::fgets(name, sizeof name, nameFile) != nullptr;
  std::fclose(nameFile);
  if (!read) return;
  // The line read keeps the line break; it is not part of the file name.
  name[std::strcspn(name, "\r\n")] = '\0';
  auto file = std::make_unique<std::filebuf>();
  if (file->open(name, std::ios::out | std::ios::trunc | std::ios::binary)) {
    file_ = std::move(file);
    stream_->rdbuf(file_.get());
  }
}

AudioDspCommLogger::~AudioDspCommLogger() {
  stream_.reset();  // an InternalLogger flushes to its current trace here
  file_.reset();
}

void AudioDspCommLogger::Log(int32_t, const wchar_t* text) {
  // Neither a wide log file nor a forward logger is attached in this system.
  if (forward_) forward_->Log(0, text);
}

void AudioDspCommLogger::SetTrace(DBG_TRACE* trace) {
  if (internal_) internal_->Buffer().SetTrace(trace);
}

}  // namespace zq
