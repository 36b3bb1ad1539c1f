#pragma once
// The emulated DSP library loaded by name, as the emulated driver, the renderer and the
// tests reach it: every user of a process talks to the same DSP.
#include "emulated_dsp_api.h"

namespace zq::emulator {

struct EmulatedDspClient {
  decltype(&EmulatedDsp_PPParameter) PPParameter = nullptr;
  decltype(&EmulatedDsp_ACPParameter) ACPParameter = nullptr;
  decltype(&EmulatedDsp_ProcessOffload) ProcessOffload = nullptr;
  decltype(&EmulatedDsp_GetStatistics) GetStatistics = nullptr;
  decltype(&EmulatedDsp_ReadField) ReadField = nullptr;
  decltype(&EmulatedDsp_ReadRunningField) ReadRunningField = nullptr;
  decltype(&EmulatedDsp_Reset) Reset = nullptr;
};

// Loads "EmulatedDsp.dll" once (kept loaded for the process); null when it is missing
// or lacks an entry point.
const EmulatedDspClient* EmulatedDspLibrary();

}  // namespace zq::emulator
