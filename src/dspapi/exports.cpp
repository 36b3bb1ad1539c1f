// The exported C functions: each hands over to the graph's objects; nothing is thrown
// across this boundary.
#include "dspapi/audio_graph.h"
#include "dspapi/components.h"
#include "dspapi/own_library.h"
#include "dspapi/parameters.h"
#include "dspapi/process.h"
#include "dspapi/read_write_data.h"
#include "dspapi/stream_format.h"
#include "dspapi/zqdspapi.h"

namespace {
zq::AudioGraph* Graph(void* graph) { return static_cast<zq::AudioGraph*>(graph); }
}  // namespace

extern "C" {

ZQDSPAPI_EXPORT void* ZQDSPAPI_Initialize(uint32_t flags, const char* platformName, const char* commandLine,
                                          ZQHostCallback hostCallback, void* hostContext, int32_t hostType) {
  try {
    return zq::InitializeGraph(flags, platformName, commandLine, hostCallback, hostContext, hostType);
  } catch (...) {
    return nullptr;
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_Free(void* graph) {
  try {
    zq::FreeGraph(Graph(graph));
  } catch (...) {
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_CreateComponent(void* graph, int32_t componentType, int32_t componentId,
                                              int32_t sampleRate, int32_t recordSampleRate) {
  if (!graph) return;
  try {
    zq::CreateComponent(Graph(graph), componentType, componentId, sampleRate, recordSampleRate);
  } catch (...) {
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_DisposeComponent(void* graph, int32_t componentType, int32_t componentId) {
  if (!graph) return;
  try {
    zq::DisposeComponent(Graph(graph), componentType, componentId);
  } catch (...) {
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_Clear(void* graph, int32_t componentId) {
  if (!graph) return;
  try {
    zq::ClearComponents(Graph(graph), componentId);
  } catch (...) {
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_OnIdle(void* graph) {
  if (!graph) return;
  try {
    zq::IdleComponents(Graph(graph));
  } catch (...) {
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_Process(void* graph, ZQBufferList* buffers, ZQStreamFormat* inputFormat,
                                      ZQStreamFormat* outputFormat) {
  zq::ProcessGraph(Graph(graph), buffers, inputFormat, outputFormat);
}

ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetParameter(void* graph, int32_t componentId, int32_t paramId, int32_t channel,
                                              const uint8_t* data, int32_t dataSize) {
  if (!graph) return 0;
  try {
    return zq::SetParameter(Graph(graph), componentId, paramId, channel, data, dataSize);
  } catch (...) {
    return 0;
  }
}

ZQDSPAPI_EXPORT void ZQDSPAPI_SetInputGain(void* graph, float gain) {
  if (!graph) return;
  try {
    zq::SetInputGain(Graph(graph), gain);
  } catch (...) {
  }
}

ZQDSPAPI_EXPORT int64_t ZQDSPAPI_ReadWriteData(void* graph, int32_t componentId, int32_t type, const uint8_t* input,
                                               int32_t inputSize, uint8_t* output) {
  if (!graph) return 0;
  try {
    return zq::ReadWriteData(Graph(graph), componentId, type, input, inputSize, output);
  } catch (...) {
    return 0;
  }
}

ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsInputFormatSupported(void* graph, ZQStreamFormat* format) {
  if (!graph) return 0;
  try {
    return zq::IsInputFormatSupported(Graph(graph), format);
  } catch (...) {
    return 0;
  }
}

ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsOutputFormatSupported(void* graph, ZQStreamFormat* format) {
  if (!graph) return 0;
  try {
    return zq::IsOutputFormatSupported(Graph(graph), format);
  } catch (...) {
    return 0;
  }
}

ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetIOFormat(void* graph, ZQStreamFormat* inputFormat, ZQStreamFormat* outputFormat) {
  if (!graph) return 0;
  try {
    return zq::SetIOFormat(Graph(graph), inputFormat, outputFormat);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
