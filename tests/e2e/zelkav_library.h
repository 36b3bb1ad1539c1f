#pragma once
// Zelkav64 loaded from the build folder, with its exports looked up by name as a
// host looks them up.
#include <string>

#include "dspapi/zqdspapi.h"

namespace zq::test {

struct ZelkavLibrary {
  // From the build folder, or from `folder` when given.
  explicit ZelkavLibrary(const std::string& folder = "");
  ~ZelkavLibrary();
  bool loaded() const { return handle != nullptr; }

  void* handle = nullptr;
  decltype(&ZQDSPAPI_Initialize) Initialize = nullptr;
  decltype(&ZQDSPAPI_Free) Free = nullptr;
  decltype(&ZQDSPAPI_IsInputFormatSupported) IsInputFormatSupported = nullptr;
  decltype(&ZQDSPAPI_IsOutputFormatSupported) IsOutputFormatSupported = nullptr;
  decltype(&ZQDSPAPI_SetIOFormat) SetIOFormat = nullptr;
  decltype(&ZQDSPAPI_Process) Process = nullptr;
  decltype(&ZQDSPAPI_CreateComponent) CreateComponent = nullptr;
  decltype(&ZQDSPAPI_DisposeComponent) DisposeComponent = nullptr;
  decltype(&ZQDSPAPI_SetParameter) SetParameter = nullptr;
  decltype(&ZQDSPAPI_ReadWriteData) ReadWriteData = nullptr;
  decltype(&ZQDSPAPI_OnIdle) OnIdle = nullptr;
  decltype(&ZQDSPAPI_Clear) Clear = nullptr;
  decltype(&ZQDSPAPI_SetInputGain) SetInputGain = nullptr;
  decltype(&DSPUAPI_SendParameterData) SendParameterData = nullptr;
  decltype(&DSPUAPI_ReceiveParameterData) ReceiveParameterData = nullptr;
};

}  // namespace zq::test
