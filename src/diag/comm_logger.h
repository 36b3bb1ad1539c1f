#pragma once
// The logger of the DSP communication layer: a narrow output stream that the
// transports and the endpoint discovery write their messages into.
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "diag/trace_target.h"

namespace zq {

class ILogger {
 public:
  virtual void Log(int32_t level, const wchar_t* text) = 0;
  virtual ~ILogger() = default;
};

// Collects the bytes of one message; every flush prints them as one trace line.
class InternalLoggerBuffer : public std::stringbuf {
 public:
  explicit InternalLoggerBuffer(DBG_TRACE* trace) : trace_(trace) {}
  void SetTrace(DBG_TRACE* trace) { trace_ = trace; }

 protected:
  int sync() override;

 private:
  DBG_TRACE* trace_;
};

class InternalLogger : public std::ostream {
 public:
  explicit InternalLogger(DBG_TRACE* trace) : std::ostream(&buffer_), buffer_(trace) {}
  ~InternalLogger() override { flush(); }
  InternalLoggerBuffer& Buffer() { return buffer_; }

 private:
  InternalLoggerBuffer buffer_;
};

class AudioDspCommLogger : public ILogger {
 public:
  // Host type 3 logs through `trace`; other host types write to the file named by
  // the first line of "iSST_log_file_name.txt" in the current directory, or nowhere.
  AudioDspCommLogger(DBG_TRACE* trace, int32_t hostType);
  ~AudioDspCommLogger() override;

  void Log(int32_t level, const wchar_t* text) override;
  std::ostream& Stream() { return *stream_; }
  // Replaces the trace of the internal logger; no effect for the file stream.
  void SetTrace(DBG_TRACE* trace);

 private:
  std::unique_ptr<std::filebuf> file_;
  std::unique_ptr<std::ostream> stream_;
  InternalLogger* internal_ = nullptr;
  ILogger* forward_ = nullptr;  // never attached in this system
};

}  // namespace zq
