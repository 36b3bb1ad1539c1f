#pragma once
// Zelkav64 loaded by name and driven only through its exports, as an audio host does.
#include <cstdint>
#include <string>

#include "dspapi/zqdspapi.h"

namespace zq::render {

class ZelkavHost {
 public:
  // Loads "Zelkav64.dll" ("Zelkav64.so" here, found beside the program) or `path`.
  explicit ZelkavHost(const std::string& path = "");
  ~ZelkavHost();
  ZelkavHost(const ZelkavHost&) = delete;
  ZelkavHost& operator=(const ZelkavHost&) = delete;

  // Empty when every export the renderer needs was found.
  const std::string& error() const { return error_; }

  decltype(&ZQDSPAPI_Initialize) Initialize = nullptr;
  decltype(&ZQDSPAPI_Free) Free = nullptr;
  decltype(&ZQDSPAPI_IsInputFormatSupported) IsInputFormatSupported = nullptr;
  decltype(&ZQDSPAPI_IsOutputFormatSupported) IsOutputFormatSupported = nullptr;
  decltype(&ZQDSPAPI_SetIOFormat) SetIOFormat = nullptr;
  decltype(&ZQDSPAPI_CreateComponent) CreateComponent = nullptr;
  decltype(&ZQDSPAPI_DisposeComponent) DisposeComponent = nullptr;
  decltype(&ZQDSPAPI_Process) Process = nullptr;
  // The parameter exports, counted: the summary tells how many calls a render made.
  int32_t SetParameter(void* graph, int32_t componentId, int32_t code, int32_t channel, const uint8_t* data,
                       int32_t size) {
    ++parameterCalls_;
    return setParameter_(graph, componentId, code, channel, data, size);
  }
  void SetInputGain(void* graph, float gain) {
    ++parameterCalls_;
    setInputGain_(graph, gain);
  }
  int64_t parameterCalls() const { return parameterCalls_; }

  // Optional: a library without it still renders.
  int64_t (*ReadWriteData)(void* graph, int32_t componentId, int32_t type, const uint8_t* input, int32_t inputSize,
                           uint8_t* output) = nullptr;

 private:
  decltype(&ZQDSPAPI_SetParameter) setParameter_ = nullptr;
  decltype(&ZQDSPAPI_SetInputGain) setInputGain_ = nullptr;
  int64_t parameterCalls_ = 0;
  void* library_ = nullptr;
  std::string error_;
};

}  // namespace zq::render
