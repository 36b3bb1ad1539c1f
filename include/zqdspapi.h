/* Zelkav64: the C interface a host uses to drive the immersive speaker virtualiser.
 *
 * Self-contained: needs only the compiler's own headers and compiles as C99 or later
 * and as C++. Every export, record and code below is described in docs/api.md (the
 * section is named in each comment); read its "First sound" section before the first
 * call. All integers are little-endian; parameter payloads are unaligned byte strings.
 */
#ifndef ZQDSPAPI_H
#define ZQDSPAPI_H

#include <stddef.h>
#include <stdint.h>

/* The library defines ZQDSPAPI_BUILDING_LIBRARY while it builds itself; a host does
   not, and so imports the functions. */
#if defined(_WIN32)
#if defined(ZQDSPAPI_BUILDING_LIBRARY)
#define ZQDSPAPI_EXPORT __declspec(dllexport)
#else
#define ZQDSPAPI_EXPORT __declspec(dllimport)
#endif
#elif defined(ZQDSPAPI_BUILDING_LIBRARY)
#define ZQDSPAPI_EXPORT __attribute__((visibility("default")))
#else
#define ZQDSPAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records the host fills (docs/api.md, "Stream format" and "Samples") ---- */

/* The 32-byte stream format record. The format queries may rewrite it; Process
   reads FrameCount, SampleRate and ChannelCount from it. */
typedef struct ZQStreamFormat {
  int32_t ChannelCount;    /* channels in the buffer list; Process uses up to 8 */
  uint32_t ChannelMask;    /* speaker position bits, bit 0 front left */
  int32_t FrameCount;      /* frames in each channel buffer of this call */
  int32_t SampleRate;      /* Hz; the effect runs only at 48000 */
  uint8_t ChannelSlots[8]; /* filled by the format queries: slot of each channel */
  uint8_t SlotSpeakers[8]; /* filled by the format queries: position bit + 1 of each slot */
} ZQStreamFormat;

/* The buffer descriptor: one pointer per channel, each to FrameCount samples. A
   sample is a 24-bit value in the top 24 bits of a 32-bit word; processing is in place. */
typedef struct ZQBufferList {
  int32_t** Channels;
} ZQBufferList;

/* The host's notification routine (docs/api.md, "Notification routine"): called
   with (context, 0, -1, text) for a failure of the DSP link and (context, -1, -1,
   NULL) when no DSP transport could be created. Only graphs with
   ZQDSPAPI_FLAG_HARDWARE call it. */
typedef void (*ZQHostCallback)(void* context, int32_t first, int32_t second, const char* text);

/* ---- ZQDSPAPI_Initialize: flags and host types (docs/api.md, "Initialize") ---- */

#define ZQDSPAPI_FLAG_HARDWARE 0x1u   /* the DSP renders: Process leaves the audio alone */
#define ZQDSPAPI_FLAG_SIMULATION 0x2u /* with HARDWARE on "iSST": the DSP module runs in process */

#define ZQDSPAPI_HOST_STANDALONE 2     /* any host but the two below */
#define ZQDSPAPI_HOST_APO 3            /* the system audio engine's effect host; may log */
#define ZQDSPAPI_HOST_PRESET_CAPTURE 4 /* captures parameter values instead of sending them */

/* ---- Graph-level parameter codes of ZQDSPAPI_SetParameter (any component id) ---- */

#define ZQ_PARAM_IS_ENABLED (-2)          /* 1 byte bool, default 1 */
#define ZQ_PARAM_OUTPUT_LEVEL (-4)        /* float, sent to the DSP only */
#define ZQ_PARAM_OUTPUT_GAIN (-5)         /* float linear gain, default 1.0 */
#define ZQ_PARAM_BYPASS_ALL (-18)         /* 1 byte bool, default 0 */
#define ZQ_PARAM_NO_BULK_CUT (-19)        /* 1 byte bool, default 0 */
#define ZQ_PARAM_INPUT_GAIN (-22)         /* float, as ZQDSPAPI_SetInputGain, default 0.5 */
#define ZQ_PARAM_BULK_CUT (-24)           /* float dB, default -4.8 */
#define ZQ_PARAM_SOFT_MUTE_TIME_MS (-27)  /* float ms, default 50 */
#define ZQ_PARAM_SOFT_MUTE_MIN_GAIN (-28) /* float, default 0.707 */
#define ZQ_PARAM_DISABLE_INPUT_GAIN (-29) /* 1 byte bool, sent to the DSP only */
#define ZQ_PARAM_SOFT_MUTE_MAX_GAIN (-31) /* float, default 1.0 */
#define ZQ_PARAM_SOFT_MUTE_TYPE (-32)     /* int32, default 0 */
#define ZQ_PARAM_CLEAN_BUFFERS (-33)      /* int32 (ignored): asks the DSP to clear */

/* ---- Codes of component type 0, the immersive component ---- */

#define ZQ_COMPONENT_IMMERSIVE 0 /* the only component type */

#define ZQ_IMMERSIVE_ENABLE (-6)         /* 1 byte bool, default 0: a new component is off */
#define ZQ_IMMERSIVE_LOCK (-9)           /* 1 byte bool, sent to the DSP only */
#define ZQ_IMMERSIVE_LEVEL (-12)         /* float, sent to the DSP only; same as code 1 */
#define ZQ_IMMERSIVE_LEVEL_ALT 1         /* float, same as code -12 */
#define ZQ_IMMERSIVE_IGNORED_FLOAT 2     /* float, consumed and ignored */
#define ZQ_IMMERSIVE_SPATIAL_GAINS 3     /* 11 floats g0..g10: needed for a sane level */
#define ZQ_IMMERSIVE_STORED_FLOAT 4      /* float, stored only */
#define ZQ_IMMERSIVE_STORED_FLOATS 5     /* 12 floats, stored only */
#define ZQ_IMMERSIVE_LIMITER 6           /* 3 floats: threshold dB, ratio, makeup dB: needed for sound */
#define ZQ_IMMERSIVE_EQUALISER 7         /* 6 x 4 floats: type, frequency Hz, Q, gain dB */
#define ZQ_IMMERSIVE_FLAG_8 8            /* 1 byte bool, stored only */

/* ---- Graph-level types of ZQDSPAPI_ReadWriteData (any component id) ---- */

#define ZQ_DATA_TRANSFER_RATE (-16)           /* out: double */
#define ZQ_DATA_PRESET_LIST (-24)             /* in: nothing or int32 n; out: int32 count or n entries */
#define ZQ_DATA_PRESET_VALUES (-25)           /* in: int32 index, int32 count; out: int32 values */
#define ZQ_DATA_SOFT_MUTE (-30)               /* in: 1 byte bool (1 mute, 0 unmute) */
#define ZQ_DATA_SOFT_MUTE_IS_MUTED (-31)      /* out: 1 byte bool */
#define ZQ_DATA_MODULE_VERSION (-32)          /* out: int32 */
#define ZQ_DATA_DSP_CYCLE_COUNT (-33)         /* out: int32 */
#define ZQ_DATA_DSP_FRAME_COUNT (-34)         /* out: int32 */
#define ZQ_DATA_PROCESSED_FIRST_BUFFER (-35)  /* out: 1 byte bool */
#define ZQ_DATA_INPUT_LEVEL_METERS (-36)      /* out: 2 floats, left and right */
#define ZQ_DATA_OUTPUT_LEVEL_METERS (-37)     /* out: 2 floats, left and right */
#define ZQ_DATA_CAPTURE_LEVEL_METERS (-38)    /* in: 1 byte bool */
#define ZQ_DATA_BYTES_SENT_COUNTER (-39)      /* in: int32 (set) or NULL input (read: out int32) */
#define ZQ_DATA_BYTES_RECEIVED_COUNTER (-40)  /* as -39 */
#define ZQ_DATA_SEND_BYTES_RECEIVED (-41)     /* in: int32 */
#define ZQ_DATA_SEND_BYTES_SENT (-42)         /* in: int32 */
#define ZQ_DATA_BYTES_RECEIVED_STATS (-43)    /* out: 3 int32 */
#define ZQ_DATA_BYTES_SENT_STATS (-44)        /* out: 3 int32 */

/* Size of one entry of ZQ_DATA_PRESET_LIST on a 64-bit host. */
#define ZQ_PRESET_ENTRY_SIZE 16

/* ---- The exports (docs/api.md, "The exports") ---- */

/* Returns the new graph, or NULL when memory runs out. Free it with ZQDSPAPI_Free. */
ZQDSPAPI_EXPORT void* ZQDSPAPI_Initialize(uint32_t flags, const char* platformName, const char* commandLine,
                                          ZQHostCallback hostCallback, void* hostContext, int32_t hostType);
ZQDSPAPI_EXPORT void ZQDSPAPI_Free(void* graph);

/* No result: an unknown type or an id outside 0..99 creates nothing, silently. */
ZQDSPAPI_EXPORT void ZQDSPAPI_CreateComponent(void* graph, int32_t componentType, int32_t componentId,
                                              int32_t sampleRate, int32_t recordSampleRate);
ZQDSPAPI_EXPORT void ZQDSPAPI_DisposeComponent(void* graph, int32_t componentType, int32_t componentId);
ZQDSPAPI_EXPORT void ZQDSPAPI_Clear(void* graph, int32_t componentId);
ZQDSPAPI_EXPORT void ZQDSPAPI_OnIdle(void* graph);
/* Audio thread only. In place: the channel buffers are read and overwritten. */
ZQDSPAPI_EXPORT void ZQDSPAPI_Process(void* graph, ZQBufferList* buffers, ZQStreamFormat* inputFormat,
                                      ZQStreamFormat* outputFormat);

/* Returns the bytes of data consumed; 0 for a short payload, an unknown code or a
   missing component. */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetParameter(void* graph, int32_t componentId, int32_t paramId, int32_t channel,
                                              const uint8_t* data, int32_t dataSize);
/* Gain on the front pair ahead of the effect; the default is 0.5. */
ZQDSPAPI_EXPORT void ZQDSPAPI_SetInputGain(void* graph, float gain);
/* Returns the bytes written to output, or 0 when refused. */
ZQDSPAPI_EXPORT int64_t ZQDSPAPI_ReadWriteData(void* graph, int32_t componentId, int32_t type, const uint8_t* input,
                                               int32_t inputSize, uint8_t* output);

/* 0: accepted as it is (or a NULL format); 1 (input) or 2 (output): rewritten to
   stereo, front left + front right. The sample rate is never checked. */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsInputFormatSupported(void* graph, ZQStreamFormat* format);
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsOutputFormatSupported(void* graph, ZQStreamFormat* format);
/* Always returns 0. */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetIOFormat(void* graph, ZQStreamFormat* inputFormat, ZQStreamFormat* outputFormat);

/* One raw parameter block to or from the DSP module, without a graph (docs/api.md,
   "Raw parameter data"). Platform selector 0: iSST, any other value: ACP. GUID
   strings in the braced registry form; a NULL endpoint stands for any endpoint.
   Returns 0, -1 when no transport could be built, or the transfer's status. */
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
