// The C face of the emulated DSP library.
#include "emulated_dsp.h"
#include "emulated_dsp_api.h"

using zq::emulator::TheEmulatedDsp;

extern "C" {

EMULATED_DSP_EXPORT int32_t EmulatedDsp_PPParameter(const void* property, uint32_t propertyLength, void* data,
                                                    uint32_t dataLength, uint32_t* bytesReturned) {
  return TheEmulatedDsp().PPParameter(property, propertyLength, data, dataLength, bytesReturned);
}

EMULATED_DSP_EXPORT int32_t EmulatedDsp_ACPParameter(const void* property, uint32_t propertyLength, void* data,
                                                     uint32_t dataLength, uint32_t* bytesReturned) {
  return TheEmulatedDsp().ACPParameter(property, propertyLength, data, dataLength, bytesReturned);
}

EMULATED_DSP_EXPORT int32_t EmulatedDsp_ProcessOffload(const int32_t* input, int32_t* output, uint32_t frameCount) {
  return TheEmulatedDsp().ProcessOffload(input, output, frameCount);
}

EMULATED_DSP_EXPORT void EmulatedDsp_GetStatistics(EmulatedDspStatistics* statistics) {
  if (!statistics) return;
  const zq::emulator::DspStatistics s = TheEmulatedDsp().Statistics();
  statistics->parameterBlocks = s.parameterBlocks;
  statistics->parameterReads = s.parameterReads;
  statistics->parameterBytes = s.parameterBytes;
  statistics->offloadFrames = s.offloadFrames;
}

EMULATED_DSP_EXPORT int32_t EmulatedDsp_ReadField(uint32_t paramId, uint32_t index, int32_t* value) {
  TheEmulatedDsp();  // the image holds the module's defaults from here on
  int32_t word = 0;
  if (!value || !zq::emulator::ReadModuleField(paramId, index, word)) return 0;
  *value = word;
  return 1;
}

EMULATED_DSP_EXPORT int32_t EmulatedDsp_ReadRunningField(uint32_t paramId, uint32_t index, int32_t* value) {
  int32_t word = 0;
  if (!value || !TheEmulatedDsp().ReadRunningField(paramId, index, word)) return 0;
  *value = word;
  return 1;
}

EMULATED_DSP_EXPORT void EmulatedDsp_Reset(void) { TheEmulatedDsp().Reset(); }

}  // extern "C"
