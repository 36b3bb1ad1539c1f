#pragma once
// The part of the DSP transports that both platforms share: the logger they own, the
// creator's trace, and SetParameters/GetParameters on top of the platform operations.
// A transport takes no lock: a read from the control thread may overlap a send of the
// parameterization thread on the same object; each message is one property request,
// which the driver handles whole, and the logger is written only by sends.
#include <cstdint>
#include <memory>

#include "transport/audio_dsp_comm.h"

namespace zq {

class AudioDspCommLogger;

constexpr int32_t kStatusFail = static_cast<int32_t>(0x80004005);         // E_FAIL
constexpr int32_t kStatusInvalidArgument = static_cast<int32_t>(0x80070057);  // E_INVALIDARG
constexpr int32_t kStatusPointer = static_cast<int32_t>(0x80004003);          // E_POINTER
constexpr int32_t kStatusOutOfMemory = static_cast<int32_t>(0x8007000E);      // E_OUTOFMEMORY

// The texts a transport fails its construction with.
inline constexpr char kLoadingErrorText[] = "Loading error!";
inline constexpr char kModuleNotFoundText[] = "Loading done, failed to find PP module!";
inline constexpr char kAcpNotFoundText[] = "ACP was not found!";

// The parameter block of the iSST module messages: a size, then up to 64000 bytes.
constexpr uint32_t kParameterBlockDataBytes = 64000;
struct PPParameterBlock {
  uint32_t size;
  uint8_t data[kParameterBlockDataBytes];
};
static_assert(sizeof(PPParameterBlock) == 64004);

class AudioDspCommEx : public IAudioDspCommEx {
 public:
  ~AudioDspCommEx() override;
  AudioDspCommEx(const AudioDspCommEx&) = delete;
  AudioDspCommEx& operator=(const AudioDspCommEx&) = delete;

  // Points the logger's internal stream at another trace (no effect for a file stream).
  void SetLogTarget(DBG_TRACE* trace) override;
  // Passes the call to SetModuleParameter unchanged.
  int32_t SetParameters(uint32_t paramId, const void* data, uint32_t size) override;
  // Reads `size` bytes of a parameter through GetModuleParameter. A missing output is
  // refused with E_POINTER before anything is asked; sizes the platform cannot carry
  // are refused by GetModuleParameter with its status (ACP 111, iSST E_INVALIDARG);
  // on a failed read the output stays untouched.
  int32_t GetParameters(uint32_t paramId, void* output, uint32_t size) override;

  virtual int32_t SetModuleParameter(uint32_t paramId, const void* data, uint32_t size) = 0;
  virtual int32_t GetModuleParameter(PPParameterBlock* block, uint32_t paramId, uint8_t flag) = 0;

 protected:
  // Takes the logger (also when the derived construction then fails).
  AudioDspCommEx(DBG_TRACE* trace, std::unique_ptr<AudioDspCommLogger> logger);
  AudioDspCommLogger& Logger() { return *logger_; }
  DBG_TRACE* Trace() const { return trace_; }
  // Writes the text to the logger's stream and throws it as a runtime error.
  [[noreturn]] void FailConstruction(const char* text);
  // Fails for a module search that did not end with a module (-1 error, 1 not found).
  void FailUnlessFound(int searchResult);

 private:
  std::unique_ptr<AudioDspCommLogger> logger_;
  DBG_TRACE* trace_;  // not owned, may be null
};

}  // namespace zq
