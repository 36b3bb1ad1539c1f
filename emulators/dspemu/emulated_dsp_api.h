/* The emulated DSP as a library of its own ("EmulatedDsp.dll", on POSIX
   "EmulatedDsp.so"): one DSP per process, shared by the emulated audio driver that
   hands it the parameter properties, by whoever plays audio on the offload pin, and
   by tests that look at the module's fields. */
#ifndef ZELKAV_EMULATED_DSP_API_H
#define ZELKAV_EMULATED_DSP_API_H

#include <stdint.h>

#if defined(_WIN32)
#define EMULATED_DSP_EXPORT __declspec(dllexport)
#else
#define EMULATED_DSP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EmulatedDspStatistics {
  uint32_t parameterBlocks; /* parameter writes taken */
  uint32_t parameterReads;
  uint64_t parameterBytes; /* data bytes of the writes */
  uint64_t offloadFrames;
} EmulatedDspStatistics;

/* KS property calls of the iSST parameter property (id 3) and the ACP parameter
   property (id 0): HRESULT-style results. */
EMULATED_DSP_EXPORT int32_t EmulatedDsp_PPParameter(const void* property, uint32_t propertyLength, void* data,
                                                    uint32_t dataLength, uint32_t* bytesReturned);
EMULATED_DSP_EXPORT int32_t EmulatedDsp_ACPParameter(const void* property, uint32_t propertyLength, void* data,
                                                     uint32_t dataLength, uint32_t* bytesReturned);
/* Interleaved stereo 32-bit frames through the module (the offload pin). */
EMULATED_DSP_EXPORT int32_t EmulatedDsp_ProcessOffload(const int32_t* input, int32_t* output, uint32_t frameCount);
EMULATED_DSP_EXPORT void EmulatedDsp_GetStatistics(EmulatedDspStatistics* statistics);
/* Word `index` of the field of ParamId `paramId`: 1 and the value, or 0. */
EMULATED_DSP_EXPORT int32_t EmulatedDsp_ReadField(uint32_t paramId, uint32_t index, int32_t* value);
/* Word `index` of the record of ParamId `paramId` as the module's audio side last ran
   it: 1 and the value, or 0 (no such record or word). Only the thread that plays the
   offload pin may ask, between its buffers. */
EMULATED_DSP_EXPORT int32_t EmulatedDsp_ReadRunningField(uint32_t paramId, uint32_t index, int32_t* value);
/* Every module field back to its default; statistics cleared. */
EMULATED_DSP_EXPORT void EmulatedDsp_Reset(void);

#ifdef __cplusplus
}
#endif

#endif
