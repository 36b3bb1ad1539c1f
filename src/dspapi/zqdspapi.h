/* The C interface of Zelkav64 as a host sees it. */
#ifndef ZELKAV_ZQDSPAPI_H
#define ZELKAV_ZQDSPAPI_H

#include <stddef.h>
#include <stdint.h>

#include "chain/stream_records.h"

#if defined(_WIN32)
#define ZQDSPAPI_EXPORT __declspec(dllexport)
#else
#define ZQDSPAPI_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZQHostCallback)(void* context, int32_t first, int32_t second, const char* text);

#define ZQDSPAPI_FLAG_HARDWARE 0x1u
#define ZQDSPAPI_FLAG_SIMULATION 0x2u

ZQDSPAPI_EXPORT void* ZQDSPAPI_Initialize(uint32_t flags, const char* platformName, const char* commandLine,
                                          ZQHostCallback hostCallback, void* hostContext, int32_t hostType);
ZQDSPAPI_EXPORT void ZQDSPAPI_Free(void* graph);

ZQDSPAPI_EXPORT void ZQDSPAPI_CreateComponent(void* graph, int32_t componentType, int32_t componentId,
                                              int32_t sampleRate, int32_t recordSampleRate);
ZQDSPAPI_EXPORT void ZQDSPAPI_DisposeComponent(void* graph, int32_t componentType, int32_t componentId);
ZQDSPAPI_EXPORT void ZQDSPAPI_Clear(void* graph, int32_t componentId);
ZQDSPAPI_EXPORT void ZQDSPAPI_OnIdle(void* graph);
ZQDSPAPI_EXPORT void ZQDSPAPI_Process(void* graph, ZQBufferList* buffers, ZQStreamFormat* inputFormat,
                                      ZQStreamFormat* outputFormat);

ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetParameter(void* graph, int32_t componentId, int32_t paramId, int32_t channel,
                                              const uint8_t* data, int32_t dataSize);
ZQDSPAPI_EXPORT void ZQDSPAPI_SetInputGain(void* graph, float gain);
ZQDSPAPI_EXPORT int64_t ZQDSPAPI_ReadWriteData(void* graph, int32_t componentId, int32_t type, const uint8_t* input,
                                               int32_t inputSize, uint8_t* output);

ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsInputFormatSupported(void* graph, ZQStreamFormat* format);
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsOutputFormatSupported(void* graph, ZQStreamFormat* format);
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetIOFormat(void* graph, ZQStreamFormat* inputFormat, ZQStreamFormat* outputFormat);

/* One raw parameter block to or from the DSP module, without a graph. Platform
   selector 0: iSST, any other value: ACP. GUID strings in the braced registry form;
   a null endpoint string stands for any endpoint. Returns 0, -1 when no transport
   could be built, or the transfer's status. */
ZQDSPAPI_EXPORT int32_t DSPUAPI_SendParameterData(int32_t platformSelector, const wchar_t* moduleGuid,
                                                  const wchar_t* endpointGuid, uint32_t parameterId, const void* data,
                                                  uint32_t size);
ZQDSPAPI_EXPORT int32_t DSPUAPI_ReceiveParameterData(int32_t platformSelector, const wchar_t* moduleGuid,
                                                     const wchar_t* endpointGuid, uint32_t parameterId, void* output,
                                                     uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
